// tCITaskManager: one counter input channel in a driver task of its own. The
// task is started when the channel joins it; the reader thread reads the
// counter at every polling period and hands the reading to the item
// (tCIItemF64 notifies its callback of changes). A host's read of the item
// reads the counter too. Either read waits at most one polling period for a
// reading (its time-out is readerPeriod, taken afresh for every read).
//
// A read time-out (-200474) is no error for a host's read, which gets 0.0; a
// poll passes it on to the item's callback.
#pragma once

#include "qvsrvr/engine/tOwnedThread.h"
#include "qvsrvr/engine/tTaskManager.h"

namespace nQVSRVR100
{
   class tCITaskManager final : public tTaskManager
   {
   public:
      // The base part, then the reader thread.
      tCITaskManager(const tCaseInsensitiveBasicString& taskProjectURL, tStatus2& status) noexcept;
      // Shuts down and ends the reader thread, then the base part frees the
      // item and clears the task.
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

   private:
      tOwnedThread readerThread;
   };
}
