// tManualClock: a clock for tests. Time stands still until the test advances
// it; a thread that sleeps wakes when the time reaches the end of its pause.
// waitUntilIdle lets a test wait until every platform thread has gone back to
// sleep, so a test can step the reader and batch threads one period at a time
// and then look at what they did.
#pragma once

#include <condition_variable>
#include <cstdint>

#include "qvsrvru/qvPlatformExport.h"
#include "platform/services/iClock.h"
#include "platform/services/tMutex.h"

namespace nPAL
{
   class QVPAL_API tManualClock final : public iClock
   {
   public:
      explicit tManualClock(uint64_t startMicroseconds = 1'000'000) noexcept;
      ~tManualClock() override;

      uint64_t nowMicroseconds() noexcept override;
      void sleepMilliseconds(uint32_t milliseconds) noexcept override;
      void interruptSleep(uint64_t threadIdentifier) noexcept override;

      void advanceMicroseconds(uint64_t microseconds) noexcept;
      void advanceMilliseconds(uint64_t milliseconds) noexcept { advanceMicroseconds(milliseconds * 1000); }

      // Waits (in real time, at most realTimeoutMilliseconds) until every live
      // platform thread sleeps on this clock with a pause that has not ended.
      // Returns whether that state was reached.
      bool waitUntilIdle(uint32_t realTimeoutMilliseconds = 10'000) noexcept;

      // Advances by one step, then waits until the threads are idle again.
      bool advanceAndSettle(uint64_t milliseconds, uint32_t realTimeoutMilliseconds = 10'000) noexcept;

      // Number of threads sleeping on this clock whose pause has not ended.
      uint32_t sleepingThreads() noexcept;

   private:
      uint32_t sleepingThreadsLocked() const noexcept QV_REQUIRES(_mutex);

      static constexpr uint32_t kMaxSleepers = 256;
      struct tSleeper
      {
         uint64_t deadline = 0;
         const void* record = nullptr;   // the sleeper's thread record, null for other threads
         bool used = false;
      };

      tMutex _mutex;
      std::condition_variable _changed;
      uint64_t _now QV_GUARDED_BY(_mutex);
      tSleeper _sleepers[kMaxSleepers] QV_GUARDED_BY(_mutex);
   };
}
