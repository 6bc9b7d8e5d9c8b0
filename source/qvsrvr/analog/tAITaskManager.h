// tAITaskManager: all analog input channels of one device in one driver task.
// Additions and removals are queued and applied together by the batch thread;
// the reader thread reads one sample of every channel in one driver read at
// each polling period and hands each item its value (tAnalogItem notifies its
// callback of changes). A host's read of one item also reads the whole task.
#pragma once

#include "qvsrvr/engine/tOwnedThread.h"
#include "qvsrvr/engine/tTaskManager.h"

namespace nQVSRVR100
{
   class tAITaskManager final : public tTaskManager
   {
   public:
      // The base part, then the reader thread and the batch thread.
      tAITaskManager(const tCaseInsensitiveBasicString& taskProjectURL, tStatus2& status) noexcept;
      // Shuts down (ends the batch thread and then the reader thread, lets go
      // of the items), then the base part clears the task.
      ~tAITaskManager() override;

      // Analog input items accept every item data type: the value is one F64.
      void createItem(const tCaseInsensitiveBasicString& itemName, const tCaseInsensitiveBasicString& itemProjectURL,
                      tDigitizer* owningDigitizer, tItemDataType dataType, tItemHandle& handle,
                      tStatus2& status) override;
      // Reads every channel; the destination gets the item's value.
      void readF64(tItem* item, double* destination, tStatus2& status) override;
      // One driver read, then every item of the task gets its value.
      void poll(tStatus2& status) override;

   protected:
      // Numbers the items in task order, tells the driver to read the
      // channels in that order and sizes the read buffer.
      void prepareTask(tStatus2& status) override QV_REQUIRES(lock);
      void endThreads() noexcept override;

   private:
      // One sample per channel, in the order of itemsInTask.
      tF64Vector readBuffer QV_GUARDED_BY(lock);
      // The key (see keyOf in the source) of the value each item of the task
      // holds, in the same order: the value the last poll handed it, or a
      // host's read left in it. A poll visits only the items whose values
      // differ; a host's write asks for a full poll instead.
      nPAL::tVector<uint64_t> polledKeys QV_GUARDED_BY(lock);
      // The items the last preparation numbered, in order (not owning; only
      // compared), and the task generation it was made for.
      nPAL::tVector<tItem*> preparedItems QV_GUARDED_BY(lock);
      uint64_t preparedGeneration QV_GUARDED_BY(lock) = 0;
      tOwnedThread readerThread;
      // The channel names of itemsInTask, in order.
      nTarvex::tStringVector channelsToRead QV_GUARDED_BY(lock);
      tOwnedThread batchThread;
      // The task revision readBuffer and channelsToRead were prepared for;
      // a driver read into a buffer prepared for another revision could write
      // past its end.
      uint64_t preparedRevision QV_GUARDED_BY(lock) = ~uint64_t{0};
   };
}
