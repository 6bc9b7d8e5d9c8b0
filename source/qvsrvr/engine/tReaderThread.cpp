#include "qvsrvr/engine/tReaderThread.h"

#include "qvsrvr/registry/nProcessSettings.h"
#include "qvsrvr/engine/tTaskManager.h"

namespace nQVSRVR100
{
   tReaderThread::tReaderThread(tTaskManager* owningManager, const tStatus2& constructorStatus) noexcept
      : owner(owningManager), status(constructorStatus)
   {
   }

   tReaderThread::~tReaderThread() = default;

   int32_t tReaderThread::run(int32_t)
   {
      // Without an owner there is nothing to serve.
      if (owner == nullptr) return 0;
      for (;;)
      {
         // A poll delivers its errors to the items; the thread only drops them.
         status.clear();
         const int32_t ownerState = owner->getState();
         if (ownerState == kManagerStateShuttingDown) return 0;
         if (ownerState == kManagerStateRunning && owner->getItemCount() != 0) owner->poll(status);
         nPAL::tThreadUtility::sleep(nProcessSettings::readerPeriod.load(std::memory_order_relaxed));
      }
   }
}
