// Shared set-up of the engine benchmarks: a store of N analog inputs made the
// system store, the library's threads parked on a manual clock (so that only
// the benchmark drives polls and batches), and helpers to fill a task.
#pragma once

#include <cstdint>
#include <string>

#include "platform/services/tManualClock.h"

namespace nQVBench
{
   // Dev1 with `inputs` constant analog inputs Dev1/ai<i> and `outputs`
   // analog outputs Dev1/ao<i>; made the system store.
   void useAnalogStore(uint32_t inputs, uint32_t outputs);
   // The JSON text of that store.
   std::string analogStoreText(uint32_t inputs, uint32_t outputs);
   std::u16string channelName(const char* kind, uint32_t index);

   // Installs a manual clock for its lifetime: the engine's threads sleep
   // until the benchmark advances it, which it never does.
   class tParkedThreads
   {
   public:
      tParkedThreads();
      ~tParkedThreads();
      // Lets every thread run the cycles that fall within the next
      // milliseconds, and waits until they pause again.
      bool run(uint32_t milliseconds) { return _clock.waitUntilIdle() && _clock.advanceAndSettle(milliseconds); }

   private:
      nPAL::tManualClock _clock;
   };
}
