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
      // Pauses the calling thread until the clock reads deadlineMicroseconds
      // (at once when it already does), or until the process's wake count
      // differs from seenWakeCount (wakeSleepers), or, for a platform thread,
      // until its controller waits for it to end. A caller reads the wake
      // count before it decides how long to pause, so that no wake between the
      // two is missed.
      virtual void sleepUntilMicroseconds(uint64_t deadlineMicroseconds, uint64_t seenWakeCount) noexcept = 0;
      // Makes every sleepUntilMicroseconds in progress look at the wake count
      // again (wakeSleepers calls it after changing the count).
      virtual void notifySleepers() noexcept = 0;
   };

   // The installed clock; the system clock unless a test installed another.
   QVPAL_API iClock& getClock() noexcept;
   // Installs a clock (null: the system clock again). The clock must outlive
   // every thread that may sleep on it.
   QVPAL_API void setClock(iClock* clock) noexcept;

   // The process's wake count: it changes each time wakeSleepers is called.
   QVPAL_API uint64_t wakeCount() noexcept;
   // Ends every pause of sleepUntilMicroseconds in progress, on any clock, so
   // that the sleepers look again at what they wait for (a new polling period,
   // say). Pauses of sleepMilliseconds are not affected.
   QVPAL_API void wakeSleepers() noexcept;
}
