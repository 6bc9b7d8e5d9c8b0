/*
 * Looks up a task's name for diagnostics, from the replay session that answers for the task or
 * otherwise from the task registry.
 */
#include "qvsrvru/tarvex/nTarvexDiagnostics.h"

#include "platform/tarvex/nTarvexInternal.h"
#include "platform/tarvex/replay/tReplaySession.h"
#include "platform/tarvex/task/tSimTask.h"
#include "platform/tarvex/task/tTaskRegistry.h"

namespace nTarvex
{
   tTaskSyncManager& tTaskSyncManager::getInstance() noexcept
   {
      static tTaskSyncManager instance;
      return instance;
   }

   void tTaskSyncManager::getTaskName(tTask* task, tCaseInsensitiveBasicString& name, tStatus2& status)
   {
      if (status.isFatal()) return;
      bool known = false;
      // A null task is not offered to the replay; it goes to the registry lookup instead.
      tReplaySession* replay = task != nullptr ? tReplaySession::answering(task) : nullptr;
      if (!guardAllocation(status, [&] {
             known = replay != nullptr ? replay->copyTaskName(task, name) : tTaskRegistry::instance().copyName(task, name);
          }))
      {
         // The status already tells of the failed allocation, and known was not settled, so the
         // invalid-task error must not be recorded as well.
         return;
      }
      if (!known) recordCode(status, kStatusInvalidTask, "The task handle does not designate a task.");
   }
}
