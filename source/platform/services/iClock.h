// iClock: the time source of the process. Every sleep of the platform's
// threads and every time-dependent signal of the driver simulation goes
// through the installed clock, so that a test can install a tManualClock and
// step time instead of waiting for it.
#pragma once

#include <cstdint>

#include "qvsrvru/qvPlatformExport.h"

namespace nPAL
{
   class iClock
   {
   public:
      virtual ~iClock() = default;
      // Monotonic time since an arbitrary start, in microseconds.
      virtual uint64_t nowMicroseconds() noexcept = 0;
      // Pauses the calling thread. Returns early when the thread is a platform
      // thread whose controller is waiting for it to end (see iThreadController).
      virtual void sleepMilliseconds(uint32_t milliseconds) noexcept = 0;
      // Wakes the platform thread with this identifier if it sleeps, so that
      // it notices that it is being ended.
      virtual void interruptSleep(uint64_t threadIdentifier) noexcept = 0;
   };

   // The installed clock; the system clock unless a test installed another.
   QVPAL_API iClock& getClock() noexcept;
   // Installs a clock (null: the system clock again). The clock must outlive
   // every thread that may sleep on it.
   QVPAL_API void setClock(iClock* clock) noexcept;
}
