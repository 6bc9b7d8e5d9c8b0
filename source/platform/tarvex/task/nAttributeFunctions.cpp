// The attribute functions of the framework: verification, per-channel and
// timing attribute lists, the read attribute and the not-verified mark.
// While a capture log is replayed, the replay answers the lists and the read
// attribute for its own tasks and for null handles; its tasks need no
// verification.
#include "qvsrvru/tarvex/tAttribute.h"

#include "platform/tarvex/replay/tReplaySession.h"
#include "platform/tarvex/task/nTaskAccess.h"
#include "platform/tarvex/testing/tFaultTable.h"
#include "platform/tarvex/testing/tJournal.h"

namespace nTarvex
{
   namespace
   {
      void recordUnsupported(tStatus2& status, uint32_t identifier, const char* where)
      {
         // The identifier is attached as a report item only if the error was recorded here, so it
         // is not added to a report about some other error.
         if (TARVEX_RECORDF(status, kStatusPropertyNotSupported, "The property 0x%X is not supported by %s.", identifier, where))
         {
            status.addReportItem(kStatusReportItemPropertyID, identifier);
         }
      }

      // Appends the attribute of every named channel (all, for an empty list).
      void appendAttributes(tSimTask& task, uint32_t identifier, const tStringList& channels,
                            nPAL::tVector<tAttributeBase*>& attributes, tStatus2& status)
      {
         // Callers may pass a vector that already has entries. The old size lets the end of the
         // function tell whether this call added anything.
         const size_t first = attributes.size();
         auto appendOf = [&](tTaskChannel& channel) {
            tAttributeBase* attribute = channel.findAttribute(identifier);
            if (attribute == nullptr)
            {
               char where[200];
               formatText(where, sizeof where, "the channel '%s'", tShortUTF8(channel.name().units()).c_str());
               recordUnsupported(status, identifier, where);
               return;
            }
            guardAllocation(status, [&] { attributes.push_back(attribute); });
         };
         if (channels.empty())
         {
            // The loop stops at the first channel that makes the status fatal; attributes appended
            // before it stay in the vector.
            for (uint32_t i = 0; i < task.channelCount() && status.isNotFatal(); ++i) appendOf(task.channel(i));
         }
         // An empty list gives this loop nothing to do, so the two loops never both append. Names
         // are taken in the caller's order, and a name listed twice has its attribute appended
         // twice.
         for (const tCaseInsensitiveBasicString& name : channels)
         {
            if (status.isFatal()) break;
            tTaskChannel* channel = task.findChannel(name.units());
            if (channel == nullptr)
            {
               TARVEX_RECORDF(status, kStatusChannelNotInTask, "The channel '%s' is not in the task '%s'.",
                              tShortUTF8(name.units()).c_str(), tShortUTF8(task.name().units()).c_str());
               break;
            }
            appendOf(*channel);
         }
         // When the fault table asks for disagreement on this identifier, a twin of the last
         // attribute is appended, so the caller sees one entry more than there are channels. With
         // 2 entries at the start and 3 channels, first is 2, the size reaches 5 and the twin
         // makes it 6. If nothing was appended there is no attribute of this call to pair it with,
         // hence the size test.
         if (status.isNotFatal() && attributes.size() > first && tFaultTable::disagrees(identifier))
         {
            tAttributeBase* twin = task.disagreeingTwin(*attributes.back(), status);
            if (twin != nullptr) guardAllocation(status, [&] { attributes.push_back(twin); });
         }
      }

      // Writes one journal line for a lookup, with the identifier in hexadecimal (26 becomes
      // "0x1A") and as many of the requested channel names as the line accepts. An empty list adds
      // no names, even though it stands for all channels.
      void journalGet(const tSimTask& task, uint32_t identifier, const tStringList& channels, int32_t code)
      {
         if (!tJournal::enabled()) return;
         tJournalLine line;
         task.journalLine(line);
         line.setOperation("getAttribute");
         // Sixteen characters are enough: "0x", at most eight digits for 32 bits and the
         // terminator take eleven.
         char action[16];
         formatText(action, sizeof action, "0x%X", identifier);
         line.setAction(action);
         for (const tCaseInsensitiveBasicString& name : channels)
         {
            if (!line.addChannel(name.units())) break;
         }
         line.code = code;
         tJournal::append(line);
      }
   }

   void verifyAttributes(tTask* task, tStatus2& status)
   {
      // The replay test comes before the status check and liveTask, so a replayed task is never
      // looked up as a simulated one.
      if (tReplaySession::answering(task) != nullptr) return;
      if (status.isFatal()) return;
      tSimTask* own = liveTask(task, status);
      if (own == nullptr) return;
      nPAL::tSyncGuard guard(own->lock(), status);
      if (guard.owns()) own->verifyAttributes(status);
   }

   void getChannelAttributeList(tTask* task, uint32_t identifier, const tStringList& channels,
                                nPAL::tVector<tAttributeBase*>& attributes, tStatus2& status)
   {
      // The replay is asked even when the status is already fatal; it receives that status as it
      // is.
      if (tReplaySession* replay = tReplaySession::answering(task))
      {
         return replay->channelAttributes(task, identifier, attributes, status);
      }
      if (status.isFatal()) return;
      tSimTask* own = liveTask(task, status);
      if (own == nullptr) return;
      // The guard holds the task's lock until the function returns, so the lookup and its journal
      // line belong to the same state of the task. If the lock is not obtained, nothing is read or
      // journaled.
      nPAL::tSyncGuard guard(own->lock(), status);
      if (!guard.owns()) return;
      // These two belong to the task's reading, not to a channel, so they are refused before any
      // channel is searched.
      if (identifier == kAttributeReadTimeout || identifier == kAttributeReadChannelsToRead)
      {
         recordUnsupported(status, identifier, "channels (it is an attribute of the task's reading)");
      }
      else
      {
         appendAttributes(*own, identifier, channels, attributes, status);
      }
      // Journaling comes last so that the line carries the resulting code, including that of a
      // refused identifier or an unknown channel. Calls that returned earlier, such as replayed
      // ones, leave no line here.
      journalGet(*own, identifier, channels, status.getCode());
   }

   // Timing attributes are looked up through the channels too, but only the timing type and the
   // quantity mode are accepted. Unlike getChannelAttributeList, this function writes no journal
   // line.
   void getTimingAttributePtrList(tTask* task, const tStringList& channels, uint32_t identifier,
                                  nPAL::tVector<tAttributeBase*>& attributes, tStatus2& status)
   {
      if (tReplaySession* replay = tReplaySession::answering(task))
      {
         return replay->timingAttributes(task, identifier, attributes, status);
      }
      if (status.isFatal()) return;
      tSimTask* own = liveTask(task, status);
      if (own == nullptr) return;
      nPAL::tSyncGuard guard(own->lock(), status);
      if (!guard.owns()) return;
      if (identifier != kAttributeSampleTimingType && identifier != kAttributeSampleQuantityMode)
      {
         recordUnsupported(status, identifier, "the task's timing");
         return;
      }
      appendAttributes(*own, identifier, channels, attributes, status);
   }

   tAttributeBase* getReadAttributePtr(tTask* task, uint32_t identifier, tStatus2& status)
   {
      if (tReplaySession* replay = tReplaySession::answering(task)) return replay->readAttribute(task, identifier, status);
      if (status.isFatal()) return nullptr;
      tSimTask* own = liveTask(task, status);
      if (own == nullptr) return nullptr;
      nPAL::tSyncGuard guard(own->lock(), status);
      if (!guard.owns()) return nullptr;
      // The identifier is judged before the channels, so an unsupported one is reported as such
      // even for a task with nothing to read.
      if (identifier != kAttributeReadChannelsToRead)
      {
         recordUnsupported(status, identifier, "the task's reading");
         return nullptr;
      }
      if (!own->hasReaderChannels())
      {
         TARVEX_RECORDF(status, kStatusTaskWithoutReaderOrWriter, "The task '%s' has no channels to read.",
                        tShortUTF8(own->name().units()).c_str());
         return nullptr;
      }
      // The caller gets the address of the task's own attribute, not a copy.
      return &own->channelsToRead();
   }

   // Marks the task as needing verification again and notes the event in the journal, both under
   // the task's lock. Replayed tasks are left alone, as in verifyAttributes.
   void setAttributeStateNotVerified(tTask* task, tStatus2& status)
   {
      if (tReplaySession::answering(task) != nullptr) return;
      if (status.isFatal()) return;
      tSimTask* own = liveTask(task, status);
      if (own == nullptr) return;
      nPAL::tSyncGuard guard(own->lock(), status);
      if (!guard.owns()) return;
      own->markNotVerified();
      own->journalEvent("notVerified", "", 0);
   }
}
