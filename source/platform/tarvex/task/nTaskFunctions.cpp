// The task functions of the framework: create, add channels, control,
// destroy and list channels. While a capture log is replayed, the replay
// answers them for its own tasks and for null handles.
#include "qvsrvru/tarvex/tTask.h"

#include "platform/tarvex/replay/tReplaySession.h"
#include "platform/tarvex/store/tStoreBroker.h"
#include "platform/tarvex/task/nTaskAccess.h"
#include "platform/tarvex/testing/tJournal.h"

namespace nTarvex
{
   void MAPICreateTask(tTask** taskHandle, tCaseInsensitiveBasicString& taskName, const tCaseInsensitiveBasicString&,
                       const tCaseInsensitiveBasicString&, iTaskRegistrar*, const tCaseInsensitiveBasicString& projectURL,
                       tStatus2& status)
   {
      if (status.isFatal()) return;
      if (taskHandle == nullptr)
      {
         recordCode(status, kStatusInvalidArgument, "The place for the task handle is null.");
         return;
      }
      // No handle exists yet by which a replay could know its own task, so an active replay takes
      // the call outright, where the other functions ask answering(task).
      if (tReplaySession* replay = tReplaySession::active()) return replay->createTask(taskHandle, taskName, status);
      *taskHandle = nullptr;
      // The handle is null from here until the registry has answered, so a project store that
      // cannot be opened leaves the caller with null and not with an old pointer.
      if (!projectURL.empty())
      {
         // The project store must be readable for the task to find its channels.
         tURL url;
         if (!guardAllocation(status, [&] { url = tURL(projectURL); })) return;
         tStoreBroker& broker = tStoreBroker::instance();
         // The session is given back at once, because only the status of getting it counts here;
         // adding channels opens sessions of its own later.
         broker.releaseSession(broker.getSession(url, status));
         if (status.isFatal()) return;
      }
      tSimTask* task = tTaskRegistry::instance().createTask(taskName, projectURL, status);
      *taskHandle = task;
      if (tJournal::enabled())
      {
         tJournalLine line;
         line.setOperation("createTask");
         line.setTask(taskName.units());
         if (!projectURL.empty()) line.addValue("%s", tShortUTF8(projectURL.units()).c_str());
         line.code = status.getCode();
         tJournal::append(line);
      }
   }

   void MAPIAddChannelsToTask(tTask* task, const tCaseInsensitiveBasicString& channelNames, tStatus2& status)
   {
      // The replay comes before the status check, so it is handed calls whose status is fatal
      // already. A task outside the replay is found first and then locked, and its method runs
      // only if the guard owns the lock.
      if (tReplaySession* replay = tReplaySession::answering(task)) return replay->addChannels(task, channelNames, status);
      if (status.isFatal()) return;
      tSimTask* own = liveTask(task, status);
      if (own == nullptr) return;
      nPAL::tSyncGuard guard(own->lock(), status);
      if (guard.owns()) own->addChannels(channelNames.units(), status);
   }

   void MAPIControl(tTask* task, uint32_t action, tStatus2& status)
   {
      if (tReplaySession* replay = tReplaySession::answering(task)) return replay->control(task, action, status);
      if (status.isFatal()) return;
      tSimTask* own = liveTask(task, status);
      if (own == nullptr) return;
      nPAL::tSyncGuard guard(own->lock(), status);
      if (guard.owns()) own->control(action, status);
   }

   void MAPIDestroyTask(tTask* task, iTaskRegistrar*, tStatus2& status)
   {
      if (tReplaySession* replay = tReplaySession::answering(task)) return replay->destroyTask(task, status);
      // A null handle is quietly accepted here, while MAPIControl records an error for it through
      // liveTask.
      if (task == nullptr) return;
      tTaskRegistry& registry = tTaskRegistry::instance();
      tSimTask* own = registry.find(task);
      if (own == nullptr)
      {
         recordCode(status, kStatusInvalidTask, "The task handle is stale.");
         return;
      }
      {
         // The task is destroyed whatever the status holds, so the lock is
         // taken with a status of its own.
         tStatus2 local;
         // The inner block ends the guard before the delete below, since the destructor of the
         // task closes this very lock.
         nPAL::tSyncGuard guard(own->lock(), local);
         own->stopAndRelease();
      }
      // Deleting is left to the call that took the task out of the registry; one whose withdraw
      // returns false leaves without touching the task again.
      if (!registry.withdraw(own)) return;
      if (tJournal::enabled())
      {
         tJournalLine line;
         line.setOperation("destroyTask");
         // The line takes the task's name, so it has to be filled before the delete.
         own->journalLine(line);
         tJournal::append(line);
      }
      delete own;
   }

   void get1273(tTask* task, tStringList& channels, tStatus2& status)
   {
      if (tReplaySession* replay = tReplaySession::answering(task)) return replay->channelNames(task, channels, status);
      if (status.isFatal()) return;
      tSimTask* own = liveTask(task, status);
      if (own == nullptr) return;
      nPAL::tSyncGuard guard(own->lock(), status);
      if (guard.owns()) own->channelNames(channels, status);
   }
}
