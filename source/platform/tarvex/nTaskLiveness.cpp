#include "qvsrvru/tarvex/tTask.h"

#include "platform/tarvex/replay/tReplaySession.h"
#include "platform/tarvex/task/nTaskAccess.h"

namespace nTarvex
{
   bool MAPIIsTaskLive(tTask* task, tStatus2& status) noexcept
   {
      if (status.isFatal()) return false;
      // While a log is replayed, the replay's tasks are the live ones.
      if (tReplaySession::answering(task) != nullptr) return true;
      return liveTask(task, status) != nullptr;
   }
}
