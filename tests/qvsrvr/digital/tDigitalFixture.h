// Shared pieces of the digital channel tests: a store of one device with
// digital inputs of fixed patterns (one looped back from an output) and
// digital outputs (one with inverted lines), a callback that keeps the bytes
// it hears, and a fixture with helpers for the facade's one-byte-per-line
// reads and writes and for the driver writes the framework journalled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tEngineFixture.h"

namespace nQVTest
{
   // Device Dev1. Inputs (static lines, line k = bit k): Four = 13 (4 lines:
   // 1,0,1,1), Even = 12 (4 lines), Zero = 0 (4 lines), B = 0xA5 (8 lines),
   // Single = 1 (1 line), Full = 32 lines all set, Wide = 2^35 + 5 (40
   // lines); A (2 lines) loops back the output Ctl. Outputs: OutA (4 lines),
   // OutB (2 lines), Inverted (3 lines, inverted), Ctl (2 lines).
   std::string digitalStoreJSON();

   // A write the framework journalled: the task's channels in write order
   // and each channel's lines (line 0 first), "OutA,OutB" and "1011,00".
   struct tJournalledWrite
   {
      std::string channels;
      std::string values;
   };

   class tDigitalFixture : public tEngineFixture
   {
   protected:
      void SetUp() override;

      nQVSRVR100::tItemHandle addAs(const char16_t* name, nQVSRVR100::tItemDataType dataType,
                                    nQVSRVR100::iItemCallback* callback = nullptr, int32_t expectedCode = 0);
      // ReadItem1DU8 into room for `capacity` bytes, filled with 0xEE before
      // the read; count receives what the read left in the count.
      std::vector<uint8_t> readLines(nQVSRVR100::tItemHandle& handle, uint32_t capacity, int32_t& code,
                                     uint32_t* count = nullptr);
      int32_t writeLines(nQVSRVR100::tItemHandle& handle, const std::vector<uint8_t>& lines);
      // A copy of the item's line buffer (only while no thread of the library
      // can be changing it).
      static std::vector<uint8_t> storedLines(const nQVSRVR100::tItemHandle& handle);
      // The successful driver writes journalled since the last clear.
      static std::vector<tJournalledWrite> journalledWrites();
   };
}
