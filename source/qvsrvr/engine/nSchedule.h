// The loop of a task manager's threads: a fixed schedule on the platform
// clock. The n-th cycle is due n periods after the manager was made, each one
// period after the previous one was due, not after it ended; a cycle that ran
// more than a period late drops the slots it missed instead of catching up.
// The period is read afresh whenever a pause ends, and a change of it ends
// the pauses in progress (nPAL::wakeSleepers), so a new period takes effect at
// once: the next cycle is then due one new period after the last one was due.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/services/iClock.h"
#include "qvsrvr/engine/tTaskManager.h"

namespace nQVSRVR100::nSchedule
{
   // Runs cycle(now) at every due slot until the owner is shutting down.
   template <class tCycle>
   void run(const tTaskManager& owner, const std::atomic<uint32_t>& periodMilliseconds, tCycle&& cycle) noexcept
   {
      nPAL::iClock& clock = nPAL::getClock();
      uint64_t previousDue = owner.scheduleOrigin();
      for (;;)
      {
         const uint64_t wakes = nPAL::wakeCount();
         const uint64_t period = uint64_t{periodMilliseconds.load(std::memory_order_relaxed)} * 1000;
         uint64_t due = previousDue + period;
         uint64_t now = clock.nowMicroseconds();
         if (now < due)
         {
            clock.sleepUntilMicroseconds(due, wakes);
            if (owner.getState() == kManagerStateShuttingDown) return;
            continue;
         }
         if (owner.getState() == kManagerStateShuttingDown) return;
         // Slots that passed while the previous cycle ran are dropped.
         if (period != 0 && now - due >= period) due += (now - due) / period * period;
         previousDue = due;
         cycle(now);
      }
   }
}
