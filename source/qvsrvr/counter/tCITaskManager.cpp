#include "qvsrvr/counter/tCITaskManager.h"

#include "qvsrvru/nMiniDAQ.h"
#include "qvsrvr/registry/nProcessSettings.h"
#include "qvsrvru/tarvex/nTarvexStatusCodes.h"
#include "qvsrvr/counter/tCIItemF64.h"
#include "qvsrvr/engine/tReaderThread.h"

namespace nQVSRVR100
{
   namespace
   {
      // The longest a counter read waits: one polling period, in seconds.
      double readTimeout() noexcept
      {
         return nProcessSettings::readerPeriod.load(std::memory_order_relaxed) / 1000.0;
      }
   }

   tCITaskManager::tCITaskManager(const tCaseInsensitiveBasicString& taskProjectURL, tStatus2& status) noexcept
      : tTaskManager(taskProjectURL, status)
   {
      readerThread.start(nPAL::newObject<tReaderThread>(status, this, status), status);
   }

   tCITaskManager::~tCITaskManager()
   {
      shutDown();
   }

   void tCITaskManager::endThreads() noexcept
   {
      // The loop returns at its next check; the wait cuts its pause, and a
      // read waiting for the counter, short.
      if (readerThread.exists()) beginShutdown();
      readerThread.end();
   }

   void tCITaskManager::createItem(const tCaseInsensitiveBasicString& itemName,
                                   const tCaseInsensitiveBasicString& itemProjectURL, tDigitizer* owningDigitizer,
                                   tItemDataType, tItemHandle& handle, tStatus2& status)
   {
      if (status.isFatal()) return;
      tItem* item = nPAL::newObject<tCIItemF64>(status, itemName, itemProjectURL, nTarvex::kChannelTypeCounterInput,
                                                this, owningDigitizer);
      adoptNewItem(item, itemProjectURL, handle, status);
   }

   void tCITaskManager::readF64(tItem*, double* destination, tStatus2& status)
   {
      // Seen by the reader thread, which then leaves the lock to this read.
      const tHostReadWaiting waiting(hostReadsWaiting);
      nPAL::tSyncGuard guard(lock, status);
      if (status.isFatal() || destination == nullptr) return;
      // The read runs on a status of its own so that a time-out can be
      // dropped without dropping a warning the caller already holds.
      tStatus2 readStatus;
      nMiniDAQ::TarvexReadCtr1Chan1SampF64(task, readTimeout(), *destination, readStatus);
      if (readStatus.getCode() == nTarvex::kStatusReadTimeout)
      {
         *destination = 0.0;
         return;
      }
      status.merge(readStatus);
   }

   void tCITaskManager::poll(tStatus2& status)
   {
      // A poll that waits for the counter can take the whole polling period,
      // and the next one starts as it ends: a host's read that waits for the
      // lock meanwhile gets it before the next poll (one poll is skipped, never
      // two in a row).
      const bool yield = hostReadsWaiting.load(std::memory_order_acquire) != 0 && !skippedLastPoll;
      skippedLastPoll = yield;
      if (yield) return;
      nPAL::tSyncGuard guard(lock, status);
      // Without the lock the item cannot be visited safely: a removal may be
      // freeing it. The reader drops the status at its next cycle.
      if (!guard.owns()) return;
      // The reader's look at the manager was a hint; the item may have left
      // since, and an empty task has nothing to read.
      if (itemsInTask.empty()) return;

      double reading = 0.0;
      nMiniDAQ::TarvexReadCtr1Chan1SampF64(task, readTimeout(), reading, status);
      for (tItem* item : itemsInTask) item->updateValue(reading, status);
   }
}
