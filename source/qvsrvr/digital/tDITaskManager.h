// tDITaskManager: all digital input channels of one device in one driver
// task. Before every start it builds a transfer table that tells the driver,
// per channel, where the channel's line bytes go (the line buffer of the
// channel's tDigitalItem) and how many there are; the reader thread then
// reads one sample of every channel in one driver read at each polling
// period, straight into the items' buffers, and lets each item report its
// changed lines. A host's read of one item reads the whole task as well; the
// other items report what changed at the next poll.
//
// Writing a digital input item reaches no driver (writeDigital is the base
// one): the item only stores and reports the written lines.
#pragma once

#include "qvsrvru/tarvex/nTarvexTypes.h"
#include "qvsrvr/engine/tOwnedThread.h"
#include "qvsrvr/engine/tTaskManager.h"

namespace nQVSRVR100
{
   class tDITaskManager final : public tTaskManager
   {
   public:
      // The base part, then the reader thread.
      tDITaskManager(const tCaseInsensitiveBasicString& taskProjectURL, tStatus2& status) noexcept;
      // Shuts down and ends the reader thread; then the base part frees the
      // items and clears the task.
      ~tDITaskManager() override;

      // Data types F64, Bool, 1D U8 and 1D Bool; any other records -225514
      // and adds nothing.
      void createItem(const tCaseInsensitiveBasicString& itemName, const tCaseInsensitiveBasicString& itemProjectURL,
                      tDigitizer* owningDigitizer, tItemDataType dataType, tItemHandle& handle,
                      tStatus2& status) override;
      // Reads every channel of the task; the destination (the item's own line
      // buffer) gets the item's lines. An item the tables were not prepared
      // for gets -200486 and no driver read.
      void readDigital(tItem* item, tByteVector& destination, tStatus2& status) override;
      // One driver read, then every item of the task publishes.
      void poll(tStatus2& status) override;

      // Inspection (tests): the channels to read and the line counts, by position.
      void copyTransferTables(nTarvex::tStringVector& names, tU32Vector& lineCounts, tStatus2& status);

   protected:
      // Numbers the items in task order, tells the driver to read the
      // channels in that order and builds the transfer table.
      void prepareTask(tStatus2& status) override QV_REQUIRES(lock);
      // The item learns its number of lines from the task's reader.
      void onChannelAdded(tItem* item, tStatus2& status) override QV_REQUIRES(lock);

   private:
      // Whether the transfer table describes exactly the items of the task
      // as they are now (the i-th item at position i, with its own buffer and
      // line count). A membership change that failed before the task could be
      // prepared leaves a stale table, which must not reach the driver.
      bool tablesMatchTask() noexcept QV_REQUIRES(lock);

      // At position p, the line buffer of the item whose bufferIndex is p;
      // not owning.
      nPAL::tVector<uint8_t*> lineBuffers QV_GUARDED_BY(lock);
      // At position p, the number of lines of that item.
      tU32Vector linesPerChannel QV_GUARDED_BY(lock);
      tOwnedThread readerThread;
      // The channel names of itemsInTask, in order.
      nTarvex::tStringVector channelsToRead QV_GUARDED_BY(lock);
   };
}
