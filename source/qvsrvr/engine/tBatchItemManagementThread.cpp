#include "qvsrvr/engine/tBatchItemManagementThread.h"

#include "qvsrvr/engine/nSchedule.h"
#include "qvsrvr/engine/tManagerReaper.h"
#include "qvsrvr/engine/tTaskManager.h"
#include "qvsrvr/registry/nProcessSettings.h"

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
      const nEngineThread::tScope engine;
      // The first batch is due one period after the manager was made: the
      // manager is made for an addition that follows at once, and the
      // additions of one burst belong in one batch. The batch keeps its own
      // status; the thread's stays clean.
      nSchedule::run(*owner, nProcessSettings::batchPeriod, [this](uint64_t now) {
         status.clear();
         owner->runDueWork(now);
      });
      return 0;
   }
}
