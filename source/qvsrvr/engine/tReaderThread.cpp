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
         // The pause comes first. The manager is made for an addition that
         // follows at once, and the registry attaches the item's callback only
         // after the item has joined the task: a thread that started late and
         // polled at once could report the first value before anyone listens,
         // and the value would never be reported again while it stays the same.
         nPAL::tThreadUtility::sleep(nProcessSettings::readerPeriod.load(std::memory_order_relaxed));
         // A poll delivers its errors to the items; the thread only drops them.
         status.clear();
         const int32_t ownerState = owner->getState();
         if (ownerState == kManagerStateShuttingDown) return 0;
         if (ownerState == kManagerStateRunning && owner->getItemCount() != 0) owner->poll(status);
      }
   }
}
