// tThreadRecord: what the platform knows about one of its threads; shared by
// the thread, its controller and the clocks (platform-internal).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>

#include "platform/services/tMutex.h"

namespace nPAL
{
   struct tThreadRecord
   {
      uint64_t identifier = 0;
      // Taken around the changes of the flags below that a sleeper or a
      // waiter must not miss between its check and its wait.
      tMutex mutex;
      std::condition_variable wakeUp;
      std::atomic<bool> interrupted{false};   // its controller waits for it to end
      std::atomic<bool> ended{false};         // run has returned
   };

   // The record of the calling thread, null for threads the platform did not start.
   tThreadRecord* currentThreadRecord() noexcept;
}
