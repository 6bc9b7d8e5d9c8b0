// tCIItemF64: a counter input channel, one F64 value: the counter reading as
// the driver scales it. Its manager (tCITaskManager, one per channel) owns it.
//
// A host's read reads the counter through the manager (waiting at most one
// polling period) and stores the reading without notifying; the manager's
// reader thread polls the counter and hands the reading to updateValue, which
// notifies the callback of every change and of every failed poll. A write
// does nothing and reports nothing: a counter input cannot be set.
#pragma once

#include <atomic>

#include "qvsrvr/facade/tItem.h"

namespace nQVSRVR100
{
   class tCIItemF64 final : public tItem
   {
   public:
      tCIItemF64(const tCaseInsensitiveBasicString& itemName, const tCaseInsensitiveBasicString& itemProjectURL,
                 tChannelType itemChannelType, tTaskManager* owningTaskManager, tDigitizer* owningDigitizer);
      ~tCIItemF64() override;

      // The data type is not looked at: one F64; count out is 1. A caller that
      // offers no room (count 0 on entry) gets -225515 and nothing is read.
      void read(tItemDataType dataType, void* destination, uint32_t& count, tStatus2& status) override;
      // A poll's reading (with the poll's status).
      void updateValue(double newValue, tStatus2& status) override;

   private:
      // The last reading of a read or a poll; 0.0 at first. Written by polls
      // under the manager's lock and by host reads after it, so atomic.
      std::atomic<double> value;
   };
}
