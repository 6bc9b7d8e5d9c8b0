#include "qvsrvru/tarvex/tTask.h"

#include "platform/tarvex/task/nTaskAccess.h"

namespace nTarvex
{
   bool MAPIIsTaskLive(tTask* task, tStatus2& status) noexcept
   {
      if (status.isFatal()) return false;
      return liveTask(task, status) != nullptr;
   }
}
