// How the framework's functions reach a task from a caller's handle: only a
// handle of a live task is used, and every operation on it holds its lock.
#pragma once

#include "platform/tarvex/nTarvexInternal.h"
#include "platform/tarvex/task/tSimTask.h"
#include "platform/tarvex/task/tTaskRegistry.h"

namespace nTarvex
{
   // The task of a handle, or null with an error in the status.
   inline tSimTask* liveTask(tTask* handle, tStatus2& status) noexcept
   {
      if (tSimTask* task = tTaskRegistry::instance().find(handle); task != nullptr) return task;
      recordCode(status, kStatusInvalidTask, handle == nullptr ? "The task handle is null." : "The task handle is stale.");
      return nullptr;
   }
}
