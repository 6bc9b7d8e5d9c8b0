// tDOTaskManager: all digital output channels of one device in one driver
// task. The driver writes a digital output task one sample for all of its
// channels at once, so a host's write of one item sends that item's new lines
// together with the stored lines of every other item of the task. A host's
// read of one item reads the output levels back from the driver and returns
// that item's lines with the channel's line inversion undone.
//
// The positions of the channels in the per-call transfer lists are the order
// in which the task's writer takes its channels, which the activation asks
// the writer for. The task is verified, never started; there is no reader
// thread: output items report only their own writes.
#pragma once

#include "qvsrvr/engine/tTaskManager.h"

namespace nQVSRVR100
{
   class tDOTaskManager final : public tTaskManager
   {
   public:
      tDOTaskManager(const tCaseInsensitiveBasicString& taskProjectURL, tStatus2& status) noexcept;
      ~tDOTaskManager() override;

      // Data types F64, Bool, 1D U8 and 1D Bool; any other records -225514
      // and adds nothing.
      void createItem(const tCaseInsensitiveBasicString& itemName, const tCaseInsensitiveBasicString& itemProjectURL,
                      tDigitizer* owningDigitizer, tItemDataType dataType, tItemHandle& handle,
                      tStatus2& status) override;
      // Reads back every channel of the task; only the destination (the
      // item's own line buffer) keeps what was read, inverted when the
      // channel's lines are inverted. An item that is not in the task gets
      // -200486 and no driver call.
      void readDigital(tItem* item, tByteVector& destination, tStatus2& status) override;
      // Writes one sample of every channel: the source for the item, the
      // stored lines for the others. An item that is not in the task gets
      // -200486 and no driver call.
      void writeDigital(tItem* item, const tByteVector& source, tStatus2& status) override;

   protected:
      // Verifies the task, then numbers the items by the writer's channel order.
      void prepareTask(tStatus2& status) override QV_REQUIRES(lock);
      // The item learns its number of lines from the task's writer.
      void onChannelAdded(tItem* item, tStatus2& status) override QV_REQUIRES(lock);

   private:
      bool holdsInTask(const tItem* item) const noexcept QV_REQUIRES(lock);
   };
}
