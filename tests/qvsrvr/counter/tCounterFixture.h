// Shared pieces of the counter tests: a store with counter inputs and
// outputs, a callback that records pairs as well as single values, and a
// fixture (on top of the engine tests' one: the facade under a manual clock)
// that adds items with a data type and looks into the framework's journal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qvsrvru/tarvex/nTarvexTesting.h"
#include "tEngineFixture.h"

namespace nQVTest
{
   // Dev1 with counter inputs ctr0 (edges, none arriving, the count stays
   // 7), ctr1 (4 edges a second) and ctr5 (the frequency of ctr2), and
   // counter outputs ctr2 (frequency 1000 Hz, duty cycle 0.25), ctr3 (2 ms
   // high, 3 ms low) and ctr4 (25000 ticks high, 75000 low); timebase 100 MHz.
   std::string counterStoreJSON();

   class tCounterFixture : public tEngineFixture
   {
   protected:
      void SetUp() override;

      // Adds the item with the data type; the status code goes to code.
      nQVSRVR100::tItemHandle addTyped(const char16_t* name, nQVSRVR100::tItemDataType dataType,
                                       nQVSRVR100::iItemCallback* callback, int32_t& code);
      // The server polling rate through its built-in item (before adding
      // counter inputs, so that their reader threads pause by its period).
      void setPollingRate(double hertz);

      // Journal entries of the operation (and of the action), in order.
      static std::vector<nTarvex::nTesting::tJournalEntry> entries(const char* operation,
                                                                   const char* action = nullptr);
      // The values of the entries of setAttribute for the identifier ("0x1224").
      static std::vector<std::string> attributeValuesSet(const char* identifier);
      static std::string taskOf(const char* channel) { return nTarvex::nTesting::taskOfChannel(channel); }

      nQVSRVR100::tItemHandle rateHandle;
   };
}
