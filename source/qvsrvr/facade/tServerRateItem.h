// tServerRateItem: the built-in item "Server Polling Rate", whose value is
// the rate in hertz at which the reader threads poll their input tasks.
// Writing it sets the reader period of every reader thread, which takes
// effect at once (a reader in a pause of the old period looks again); removing
// it returns them to the configured period. The registry owns it.
#pragma once

#include "qvsrvr/facade/tItem.h"

namespace nQVSRVR100
{
   // The name of the built-in item, built when the library is loaded.
   const tCaseInsensitiveBasicString& serverPollingRateName() noexcept;

   class tServerRateItem final : public tItem
   {
   public:
      tServerRateItem();
      ~tServerRateItem() override;

      // Stores the rate as one F64 and sets count to 1 (for every call that
      // moves F64 values; others are refused with -225514).
      void read(tItemDataType dataType, void* destination, uint32_t& count, tStatus2& status) override;
      // Takes one F64 from the source: a rate from 0.001 to 1000 Hz sets the
      // reader period (also when it equals the current rate) and, when it
      // differs, the rate and notifies the callback.
      void write(tItemDataType dataType, const void* source, uint32_t& count, tStatus2& status) override;

      // Written only by the host thread that writes the item; read by any.
      std::atomic<double> rate;

   protected:
      // The item went: the reader threads return to the configured period.
      void releaseResources() noexcept override;
   };
}
