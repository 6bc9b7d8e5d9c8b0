#include "qvsrvr/engine/tReaderThread.h"

#include "qvsrvr/engine/nSchedule.h"
#include "qvsrvr/engine/tManagerReaper.h"
#include "qvsrvr/engine/tTaskManager.h"
#include "qvsrvr/facade/tNotificationScope.h"
#include "qvsrvr/registry/nProcessSettings.h"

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
      const nEngineThread::tScope engine;
      // The first poll is due one period after the manager was made: the
      // manager is made for an addition that follows at once.
      nSchedule::run(*owner, nProcessSettings::readerPeriod, [this](uint64_t now) {
         // A poll delivers its errors to the items; the thread only drops them.
         status.clear();
         // The callbacks of the poll run when the poll has released the lock.
         const tNotificationScope scope(notifications);
         owner->runDueWork(now);
         if (owner->getState() == kManagerStateRunning && owner->getItemCount() != 0) owner->poll(status);
      });
      return 0;
   }
}
