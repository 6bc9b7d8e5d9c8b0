// tCITaskManager: one counter input channel in a driver task of its own. The
// task is started when the channel joins it; the reader thread reads the
// counter at every polling period and hands the reading to the item
// (tCIItemF64 notifies its callback of changes). A host's read of the item
// reads the counter too. Either read waits at most one polling period for a
// reading (its time-out is readerPeriod, taken afresh for every read).
//
// A read time-out (-200474) is no error for a host's read, which gets 0.0; a
// poll passes it on to the item's callback. A host's read waits for at most
// the poll in progress: the reader skips its next poll when a host's read
// waits for the lock (never two polls in a row).
#pragma once

#include <atomic>

#include "qvsrvr/engine/tOwnedThread.h"
#include "qvsrvr/engine/tTaskManager.h"

namespace nQVSRVR100
{
   class tCITaskManager final : public tTaskManager
   {
   public:
      // The base part, then the reader thread.
      tCITaskManager(const tCaseInsensitiveBasicString& taskProjectURL, tStatus2& status) noexcept;
      // Shuts down (ends the reader thread, lets go of the item), then the
      // base part clears the task.
      ~tCITaskManager() override;

      // Counter input items accept every item data type: the value is one F64.
      void createItem(const tCaseInsensitiveBasicString& itemName, const tCaseInsensitiveBasicString& itemProjectURL,
                      tDigitizer* owningDigitizer, tItemDataType dataType, tItemHandle& handle,
                      tStatus2& status) override;
      // One reading of the counter into the destination; a time-out gives 0.0
      // and success.
      void readF64(tItem* item, double* destination, tStatus2& status) override;
      // One reading, handed to every item of the task with the read's status.
      // The manager's state stays as it is.
      void poll(tStatus2& status) override;

   protected:
      void endThreads() noexcept override;

   private:
      // Counts the host reads that wait for the lock (or hold it), for the scope.
      class tHostReadWaiting
      {
      public:
         explicit tHostReadWaiting(std::atomic<uint32_t>& counter) noexcept : _counter(counter)
         {
            _counter.fetch_add(1, std::memory_order_acq_rel);
         }
         ~tHostReadWaiting() { _counter.fetch_sub(1, std::memory_order_acq_rel); }
         tHostReadWaiting(const tHostReadWaiting&) = delete;
         tHostReadWaiting& operator=(const tHostReadWaiting&) = delete;

      private:
         std::atomic<uint32_t>& _counter;
      };

      std::atomic<uint32_t> hostReadsWaiting{0};
      bool skippedLastPoll = false;   // the reader thread's alone
      tOwnedThread readerThread;
   };
}
