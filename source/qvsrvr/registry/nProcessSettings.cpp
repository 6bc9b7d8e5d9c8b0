/*
 * Defines the shared timing values, initially 1 Hz and the matching 1000 ms periods.
 */
#include "qvsrvr/registry/nProcessSettings.h"

namespace nQVSRVR100::nProcessSettings
{
   std::atomic<double> defaultServerPollingRate{1.0};
   std::atomic<uint32_t> readerPeriod{1000};
   std::atomic<uint32_t> batchPeriod{1000};

   void resetForTesting() noexcept
   {
      // Three separate stores: a concurrent reader can see old and new values mixed.
      defaultServerPollingRate.store(1.0);
      readerPeriod.store(1000);
      batchPeriod.store(1000);
   }
}
