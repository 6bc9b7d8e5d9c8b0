// tAnalogItem: an analog input or analog output channel, one F64 value. Its
// manager (tAITaskManager or tAOTaskManager) owns it and sets its position in
// the manager's sample buffer before each start.
//
// An analog input item reads 0.0 with a warning while its channel is not in
// the task (215500: pending or taken out; 215501: refused by the driver); in
// the task, a read reads the whole task through the manager. A poll updates
// the value and notifies the callback of every change, and of every failed
// read. A write goes to the manager (a driver write for an output; nothing
// for an input) and notifies when the value changed.
#pragma once

#include <atomic>

#include "platform/services/tMutex.h"
#include "qvsrvr/facade/tItem.h"

namespace nQVSRVR100
{
   class tAnalogItem final : public tItem
   {
   public:
      tAnalogItem(const tCaseInsensitiveBasicString& itemName, const tCaseInsensitiveBasicString& itemProjectURL,
                  tChannelType itemChannelType, tTaskManager* owningTaskManager, tDigitizer* owningDigitizer);
      ~tAnalogItem() override;

      // Dimension 0 only (-225506 otherwise).
      void setBufferIndex(uint32_t dimension, uint32_t index, tStatus2& status) override;
      uint32_t getBufferIndex(uint32_t dimension, tStatus2& status) override;
      // The data type is not looked at: always one F64; count out is 1.
      void read(tItemDataType dataType, void* destination, uint32_t& count, tStatus2& status) override;
      void write(tItemDataType dataType, const void* source, uint32_t& count, tStatus2& status) override;
      void updateValue(double newValue, tStatus2& status) override;
      double getValueF64(tStatus2& status) override;

      // The managers' own access, without the virtual calls and the status of
      // the operations above (the polls visit every channel every period).
      uint32_t bufferPosition() const noexcept { return bufferIndex; }
      double currentValue() const noexcept { return value.load(std::memory_order_relaxed); }

   private:
      // Set by the manager before each start. Guarded by the manager's lock.
      uint32_t bufferIndex;
      // The last value read, polled or written: written under the manager's
      // lock by a poll and without it by a host's read or write, so atomic.
      std::atomic<double> value;
      // Serialises the host writes of this item, so that the value kept is
      // always the one the driver took last (taken before the manager's lock).
      nPAL::tMutex writeMutex;
   };
}
