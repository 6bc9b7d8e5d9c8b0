#include "qvsrvr/engine/tBatchItemManagementThread.h"

#include "qvsrvr/registry/nProcessSettings.h"
#include "qvsrvr/engine/tTaskManager.h"

namespace nQVSRVR100
{
   tBatchItemManagementThread::tBatchItemManagementThread(tTaskManager* owningManager,
                                                          const tStatus2& constructorStatus) noexcept
      : owner(owningManager), status(constructorStatus)
   {
   }

   tBatchItemManagementThread::~tBatchItemManagementThread() = default;

   int32_t tBatchItemManagementThread::run(int32_t)
   {
      // Without an owner there is nothing to serve.
      if (owner == nullptr) return 0;
      for (;;)
      {
         // The pause comes first: the manager is made for an addition that
         // follows at once, and the additions of one burst belong in one
         // batch, one period later, not the first of them in a batch of its own.
         nPAL::tThreadUtility::sleep(nProcessSettings::batchPeriod.load(std::memory_order_relaxed));
         status.clear();
         if (owner->getState() == kManagerStateShuttingDown) return 0;
         // The batch keeps its own status; the thread's stays clean. Requests
         // of a manager without items are never applied: the digitizer
         // deletes such a manager at once.
         if (owner->hasPendingRequests() && owner->getItemCount() != 0) owner->processPendingRequests();
      }
   }
}
