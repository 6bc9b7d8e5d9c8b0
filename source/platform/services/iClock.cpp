/*
 * Supplies the process's time through one atomic pointer to the installed clock, with null
 * standing for the system clock. The system clock sleeps in real time, while the manual clock
 * holds a number that moves only when it is advanced. Manual sleepers, the thread that advances
 * and the thread that waits for idleness share one mutex and one condition, and each wake-up makes
 * them check their own condition again. A stepping thread advances the time, then waits in real
 * time until the sleeping platform threads equal the live ones.
 */
#include "platform/services/iClock.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/services/iThread.h"
#include "platform/services/tManualClock.h"
#include "platform/services/tThreadRecord.h"

namespace nPAL
{
   namespace
   {
      class tSystemClock final : public iClock
      {
      public:
         uint64_t nowMicroseconds() noexcept override
         {
            return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                            std::chrono::steady_clock::now().time_since_epoch())
                                            .count());
         }

         void sleepMilliseconds(uint32_t milliseconds) noexcept override
         {
            tThreadRecord* record = currentThreadRecord();
            // A thread without a record has no interrupted flag, so it sleeps its full time.
            if (record == nullptr)
            {
               std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
               return;
            }
            // Fixed once, so a wake-up that leaves the flag clear does not lengthen the sleep.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
            tMutexGuard guard(record->mutex);
            while (!record->interrupted.load(std::memory_order_acquire))
            {
               if (guard.waitUntil(record->wakeUp, deadline)) break;
            }
         }

         // Platform threads sleep on their own record, which the controller
         // signals itself.
         void interruptSleep(uint64_t) noexcept override {}
      };

      tSystemClock gSystemClock;
      std::atomic<iClock*> gInstalledClock{nullptr};
   }

   iClock& getClock() noexcept
   {
      iClock* clock = gInstalledClock.load(std::memory_order_acquire);
      return clock != nullptr ? *clock : gSystemClock;
   }

   void setClock(iClock* clock) noexcept
   {
      gInstalledClock.store(clock, std::memory_order_release);
   }

   // ---- tManualClock ---------------------------------------------------------

   tManualClock::tManualClock(uint64_t startMicroseconds) noexcept : _now(startMicroseconds) {}

   tManualClock::~tManualClock()
   {
      iClock* self = this;
      // Uninstalls this clock only if it is still the installed one; a clock installed since
      // stays.
      gInstalledClock.compare_exchange_strong(self, nullptr);
   }

   uint64_t tManualClock::nowMicroseconds() noexcept
   {
      tMutexGuard guard(_mutex);
      return _now;
   }

   void tManualClock::sleepMilliseconds(uint32_t milliseconds) noexcept
   {
      tThreadRecord* record = currentThreadRecord();
      auto interrupted = [record] { return record != nullptr && record->interrupted.load(std::memory_order_acquire); };
      tMutexGuard guard(_mutex);
      if (interrupted()) return;

      tSleeper* slot = nullptr;
      for (tSleeper& sleeper : _sleepers)
      {
         if (!sleeper.used)
         {
            slot = &sleeper;
            break;
         }
      }
      // Widened before multiplying: 5,000,000 ms gives 5,000,000,000 µs, more than 32 bits hold.
      // Zero milliseconds gives a deadline equal to _now, so the wait below is skipped.
      const uint64_t deadline = _now + uint64_t{milliseconds} * 1000;
      // With every slot taken the thread still sleeps correctly, but sleepingThreadsLocked does
      // not count it.
      if (slot != nullptr)
      {
         slot->used = true;
         slot->deadline = deadline;
         slot->record = record;
      }
      // Lets waitUntilIdle count this sleeper without waiting for its next look.
      _changed.notify_all();
      while (_now < deadline && !interrupted()) guard.wait(_changed);
      if (slot != nullptr) slot->used = false;
      _changed.notify_all();
   }

   void tManualClock::interruptSleep(uint64_t) noexcept
   {
      // The sleeper checks its own record's flag; waking every sleeper is cheap.
      tMutexGuard guard(_mutex);
      // Sleepers test their flag under _mutex, so a flag set before this call is either seen by
      // that test or found after this wake-up.
      _changed.notify_all();
   }

   void tManualClock::advanceMicroseconds(uint64_t microseconds) noexcept
   {
      tMutexGuard guard(_mutex);
      _now += microseconds;
      _changed.notify_all();
   }

   uint32_t tManualClock::sleepingThreadsLocked() const noexcept
   {
      uint32_t count = 0;
      for (const tSleeper& sleeper : _sleepers)
      {
         // A sleeper whose deadline has come counts as running even before it wakes. Threads
         // without a record are left out because the total is compared with platform threads only.
         if (!sleeper.used || sleeper.deadline <= _now || sleeper.record == nullptr) continue;
         if (static_cast<const tThreadRecord*>(sleeper.record)->interrupted.load(std::memory_order_acquire)) continue;
         ++count;
      }
      return count;
   }

   uint32_t tManualClock::sleepingThreads() noexcept
   {
      tMutexGuard guard(_mutex);
      return sleepingThreadsLocked();
   }

   bool tManualClock::waitUntilIdle(uint32_t realTimeoutMilliseconds) noexcept
   {
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(realTimeoutMilliseconds);
      tMutexGuard guard(_mutex);
      while (sleepingThreadsLocked() != nTesting::livePlatformThreads())
      {
         // Tested after the count, so a zero timeout still succeeds when the threads are already
         // idle.
         if (std::chrono::steady_clock::now() >= giveUp) return false;
         // Threads that end do not signal the clock, so look again shortly.
         guard.waitFor(_changed, std::chrono::milliseconds(1));
      }
      return true;
   }

   bool tManualClock::advanceAndSettle(uint64_t milliseconds, uint32_t realTimeoutMilliseconds) noexcept
   {
      // With two threads asleep and one made due, the count drops to 1 against 2 live at once, so
      // the wait lasts until that thread sleeps again or ends.
      advanceMilliseconds(milliseconds);
      return waitUntilIdle(realTimeoutMilliseconds);
   }
}
