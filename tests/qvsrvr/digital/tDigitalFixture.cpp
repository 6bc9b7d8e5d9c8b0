/*
 * Builds the engine test environment for digital channels and wraps the facade's item calls, so
 * that tests work with plain byte vectors and status codes. SetUp selects the JSON store before a
 * test body runs; addAs then looks up one of its channels by name and returns the handle that
 * readLines, writeLines and storedLines need. Facade results come back as values, while
 * journalledWrites looks at the other end and shows what the driver framework recorded. Only addAs
 * checks a status itself; the read and write helpers hand the code back for the test to judge.
 */
#include "tDigitalFixture.h"


#include "qvsrvru/tarvex/nTarvexTesting.h"
#include "qvsrvr/facade/tItem.h"

namespace nQVTest
{
   std::string digitalStoreJSON()
   {
      return R"({
  "objects": [ { "class": "device", "name": "Dev1", "productType": "Digital test device" } ],
  "channels": [
    { "name": "Four", "type": "digitalInput", "device": "Dev1", "physicalChannel": "Dev1/port0", "lines": 4, "pattern": { "model": "static", "value": 13 } },
    { "name": "Even", "type": "digitalInput", "device": "Dev1", "physicalChannel": "Dev1/port1", "lines": 4, "pattern": { "model": "static", "value": 12 } },
    { "name": "Zero", "type": "digitalInput", "device": "Dev1", "physicalChannel": "Dev1/port2", "lines": 4 },
    { "name": "A", "type": "digitalInput", "device": "Dev1", "physicalChannel": "Dev1/port3", "lines": 2, "pattern": { "model": "loopback", "source": "Dev1/port13" } },
    { "name": "B", "type": "digitalInput", "device": "Dev1", "physicalChannel": "Dev1/port4", "lines": 8, "pattern": { "model": "static", "value": 165 } },
    { "name": "Single", "type": "digitalInput", "device": "Dev1", "physicalChannel": "Dev1/port5/line0", "lines": 1, "pattern": { "model": "static", "value": 1 } },
    { "name": "Full", "type": "digitalInput", "device": "Dev1", "physicalChannel": "Dev1/port6", "lines": 32, "pattern": { "model": "static", "value": 4294967295 } },
    { "name": "Wide", "type": "digitalInput", "device": "Dev1", "physicalChannel": "Dev1/port7", "lines": 40, "pattern": { "model": "static", "value": 34359738373 } },
    { "name": "OutA", "type": "digitalOutput", "device": "Dev1", "physicalChannel": "Dev1/port10", "lines": 4 },
    { "name": "OutB", "type": "digitalOutput", "device": "Dev1", "physicalChannel": "Dev1/port11", "lines": 2 },
    { "name": "Inverted", "type": "digitalOutput", "device": "Dev1", "physicalChannel": "Dev1/port12", "lines": 3, "invertLines": true },
    { "name": "Ctl", "type": "digitalOutput", "device": "Dev1", "physicalChannel": "Dev1/port13", "lines": 2 }
  ]
})";
   }

   void tDigitalFixture::SetUp()
   {
      tEngineFixture::SetUp();
      useStore(digitalStoreJSON());
   }

   // The expectation is not fatal: the handle is returned even when the code differs, so a caller
   // that goes on to use handle.item should assert first that it is not null.
   nQVSRVR100::tItemHandle tDigitalFixture::addAs(const char16_t* name, nQVSRVR100::tItemDataType dataType,
                                                   nQVSRVR100::iItemCallback* callback, int32_t expectedCode)
   {
      tStatus2 status;
      nQVSRVR100::tItemHandle handle;
      io->AddItem(reinterpret_cast<const unsigned short*>(name), dataType, handle, callback, status);
      EXPECT_EQ(status.getCode(), expectedCode) << status.toString();
      return handle;
   }

   std::vector<uint8_t> tDigitalFixture::readLines(nQVSRVR100::tItemHandle& handle, uint32_t capacity, int32_t& code,
                                                   uint32_t* count)
   {
      // 0xEE is neither 0 nor 1, so a byte the read left alone stands out from a delivered line.
      std::vector<uint8_t> lines(capacity, 0xEE);
      // The count goes both ways: it offers the capacity and comes back as the number delivered.
      // With capacity 6 on a channel of four lines it returns as 4.
      uint32_t delivered = capacity;
      tStatus2 status;
      io->ReadItem1DU8(handle, lines.data(), delivered, status);
      code = status.getCode();
      if (count != nullptr) *count = delivered;
      return lines;
   }

   // Returns the code without an expectation, so that tests of refused writes can use it too.
   int32_t tDigitalFixture::writeLines(nQVSRVR100::tItemHandle& handle, const std::vector<uint8_t>& lines)
   {
      tStatus2 status;
      io->WriteItem1DU8(handle, lines.data(), static_cast<uint32_t>(lines.size()), status);
      return status.getCode();
   }

   std::vector<uint8_t> tDigitalFixture::storedLines(const nQVSRVR100::tItemHandle& handle)
   {
      tStatus2 status;
      const nQVSRVR100::tByteVector* lines = handle.item->getLineBuffer(status);
      return std::vector<uint8_t>(lines->begin(), lines->end());
   }

   std::vector<tJournalledWrite> tDigitalFixture::journalledWrites()
   {
      std::vector<tJournalledWrite> writes;
      for (const nTarvex::nTesting::tJournalEntry& entry : nTarvex::nTesting::journal())
      {
         // Entries of other operations and writes that failed are left out, so the size of the
         // result is the number of writes that succeeded, in journal order.
         if (entry.operation == "write" && entry.code == 0) writes.push_back({entry.channels, entry.values});
      }
      return writes;
   }
}
