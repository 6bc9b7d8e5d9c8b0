// A host that reads or writes an item with a call of another element type
// than the item holds (ReadItemBool on an analog item, say) is refused before
// anything touches its storage; digital items added with the F64 data type
// are read and written as their lines packed into one number.
#include <cstring>
#include <vector>

#include "registry/tRegistryFixture.h"

namespace
{
   using namespace nQVSRVR100;

   const char* const kStore = R"({
     "objects": [{"class": "device", "name": "Dev1"}],
     "channels": [
       {"name": "Dev1/ao0", "type": "analogOutput", "device": "Dev1"},
       {"name": "Dev1/ctr0", "type": "counterInput", "device": "Dev1"},
       {"name": "Dev1/ctr1", "type": "counterOutput", "device": "Dev1", "outputType": "frequency"},
       {"name": "Dev1/ctr2", "type": "counterOutput", "device": "Dev1", "outputType": "ticks"},
       {"name": "Dev1/port0", "type": "digitalInput", "device": "Dev1", "lines": 4,
        "pattern": {"model": "static", "value": 11}},
       {"name": "Dev1/port1", "type": "digitalOutput", "device": "Dev1", "lines": 4}
     ]
   })";

   // Storage the calls must leave alone: a guard pattern around the element.
   struct tGuardedStorage
   {
      // The calls are given the address at offset 8. Two doubles take 16 bytes, which leaves 8
      // guard bytes in front and 8 behind, so a write that starts early or runs long shows as
      // well.
      uint8_t bytes[32];
      tGuardedStorage() { std::memset(bytes, 0xA5, sizeof bytes); }
      bool untouched() const
      {
         for (uint8_t byte : bytes)
         {
            if (byte != 0xA5) return false;
         }
         return true;
      }
   };

   class tItemVariantTest : public nQVTest::tRegistryTest
   {
   protected:
      // The registry is made from kStore before the manager is acquired. The ASSERT is fatal, and
      // gtest then skips the test body, so the tests can use manager without checking it.
      void SetUp() override
      {
         nQVTest::tRegistryTest::SetUp();
         makeRegistry(kStore);
         manager = acquire();
         ASSERT_NE(manager, nullptr);
      }

      // Returns a value, so gtest's fatal assertions, which need a void function, cannot be used
      // here. A failed add is reported, and the handle is returned all the same.
      tItemHandle addAs(const std::u16string& name, tItemDataType dataType)
      {
         tItemHandle handle;
         tStatus2 status;
         add(name, handle, status, nullptr, dataType);
         EXPECT_EQ(status.getCode(), 0) << status.toString();
         return handle;
      }

      tIOManager* manager = nullptr;
   };

   TEST_F(tItemVariantTest, aCallOfAnotherElementTypeIsRefusedAndTouchesNothing)
   {
      struct tCase
      {
         const char* what;
         const char16_t* channel;
         tItemDataType addedAs;
         int call;   // 0: ReadItemBool, 1: ReadItem1DU8 (1 element), 2: ReadItem1DU32 (2), 3: ReadItem1DF64 (2), 4: WriteItemBool
      };
      // Each row adds the channel with a data type it accepts and then makes a call of a different
      // element type, so the refusal comes from the call and not from the add.
      const tCase cases[] = {
         {"Bool read of an analog item", u"Dev1/ao0", kItemDataTypeF64, 0},
         {"U8 read of an analog item", u"Dev1/ao0", kItemDataTypeF64, 1},
         {"Bool write of an analog item", u"Dev1/ao0", kItemDataTypeF64, 4},
         {"Bool read of a counter input", u"Dev1/ctr0", kItemDataTypeF64, 0},
         {"U32 read of a frequency pulse", u"Dev1/ctr1", kItemDataTypePulseFrequencyF64, 2},
         {"F64 read of a ticks pulse", u"Dev1/ctr2", kItemDataType1DU32, 3},
         {"U32 read of digital lines", u"Dev1/port1", kItemDataType1DBool, 2},
      };
      for (const tCase& c : cases)
      {
         tItemHandle handle = addAs(c.channel, c.addedAs);
         tGuardedStorage storage;
         tStatus2 status;
         // The U8 read asks for one element and the array reads of U32 and F64 ask for two, the
         // size of a pulse pair. The two scalar calls do not use the count.
         uint32_t count = c.call == 1 ? 1 : 2;
         switch (c.call)
         {
         case 0: manager->ReadItemBool(handle, *reinterpret_cast<bool*>(storage.bytes + 8), status); break;
         case 1: manager->ReadItem1DU8(handle, storage.bytes + 8, count, status); break;
         case 2: manager->ReadItem1DU32(handle, reinterpret_cast<uint32_t*>(storage.bytes + 8), count, status); break;
         case 3: manager->ReadItem1DF64(handle, reinterpret_cast<double*>(storage.bytes + 8), count, status); break;
         case 4:
         {
            const bool on = true;
            manager->WriteItemBool(handle, on, status);
            break;
         }
         }
         EXPECT_EQ(status.getCode(), -225514) << c.what;
         EXPECT_TRUE(storage.untouched()) << c.what;
         // Removal gets its own status because the one above holds the expected -225514. Removing
         // the item lets the next row add its channel afresh; Dev1/ao0 alone is used by three
         // rows.
         tStatus2 removal;
         registry->removeItem(handle, removal);
      }

      // No room at all is refused as well.
      tItemHandle analog = addAs(u"Dev1/ao0", kItemDataTypeF64);
      double value = 7.0;
      // A valid pointer with a count of 0 has its own code, -225515, unlike the type mismatch
      // above and the null pointer in the last test.
      uint32_t none = 0;
      tStatus2 status;
      manager->ReadItem1DF64(analog, &value, none, status);
      EXPECT_EQ(status.getCode(), -225515);
      EXPECT_EQ(value, 7.0);
   }

   TEST_F(tItemVariantTest, digitalItemsAddedAsF64ReadAndWriteTheirLinesPacked)
   {
      tItemHandle input = addAs(u"Dev1/port0", kItemDataTypeF64);
      double value = 0.0;
      tStatus2 status;
      // Line i counts as 2 to the power i: 1 + 2 + 0 + 8 = 11.
      manager->ReadItemF64(input, value, status);
      EXPECT_EQ(status.getCode(), 0) << status.toString();
      EXPECT_EQ(value, 11.0);   // lines 1, 1, 0, 1

      tItemHandle output = addAs(u"Dev1/port1", kItemDataTypeF64);
      const double five = 5.0;
      manager->WriteItemF64(output, five, status);
      EXPECT_EQ(status.getCode(), 0) << status.toString();
      EXPECT_EQ(nTarvex::nTesting::digitalOutputLevels("Dev1/port1"), 5u);
      uint8_t lines[4] = {};
      uint32_t count = 4;
      // The same item, although added as F64, also answers a U8 array read, with one byte per
      // line. For digital items this is not a mismatch of element types.
      manager->ReadItem1DU8(output, lines, count, status);
      EXPECT_EQ(std::vector<uint8_t>(lines, lines + 4), (std::vector<uint8_t>{1, 0, 1, 0}));

      // None of these is a whole number that fits 32 unsigned bits: 1.5 has a fraction, -1.0 is
      // negative and 5e9 lies above 4,294,967,295.
      for (double invalid : {1.5, -1.0, 5e9})
      {
         tStatus2 refused;
         manager->WriteItemF64(output, invalid, refused);
         EXPECT_EQ(refused.getCode(), -225514) << invalid;
      }
      // The level pattern is still that of the last accepted write, so no refused value got as far
      // as the driver.
      EXPECT_EQ(nTarvex::nTesting::digitalOutputLevels("Dev1/port1"), 5u);
   }

   // A null data pointer with a count above 0 is refused before anything is
   // touched: neither the count nor the driver's output changes.
   TEST_F(tItemVariantTest, aNullDataPointerWithACountIsRefusedAndTouchesNothing)
   {
      tItemHandle lines = addAs(u"Dev1/port1", kItemDataType1DBool);
      tItemHandle frequency = addAs(u"Dev1/ctr1", kItemDataTypePulseFrequencyF64);
      tItemHandle ticks = addAs(u"Dev1/ctr2", kItemDataType1DU32);
      // Both values are taken before the loop, so the comparison at the end does not depend on
      // what the driver puts out at the start.
      const uint64_t levels = nTarvex::nTesting::digitalOutputLevels("Dev1/port1");
      const double generated = nTarvex::nTesting::generatedFrequency("Dev1/ctr1");
      struct tCase
      {
         const char* call;
         tItemHandle* handle;
      };
      // Each call is paired with an item that holds its element type. Otherwise the call could be
      // refused with -225514 for the mismatch, and the null pointer would not be what is tested.
      for (const tCase& c : {tCase{"ReadItem1DU8", &lines}, tCase{"ReadItem1DBool", &lines},
                             tCase{"ReadItem1DU32", &ticks}, tCase{"ReadItem1DF64", &frequency},
                             tCase{"WriteItem1DU8", &lines}, tCase{"WriteItem1DBool", &lines},
                             tCase{"WriteItem1DU32", &ticks}, tCase{"WriteItem1DF64", &frequency}})
      {
         const std::string call = c.call;
         tStatus2 status;
         // The reads take the count as a variable they may change, so it must still be 2
         // afterwards. The writes get a literal that fits the item: 4 for the four lines, 2 for a
         // pulse pair.
         uint32_t count = 2;
         if (call == "ReadItem1DU8") manager->ReadItem1DU8(*c.handle, nullptr, count, status);
         if (call == "ReadItem1DBool") manager->ReadItem1DBool(*c.handle, nullptr, count, status);
         if (call == "ReadItem1DU32") manager->ReadItem1DU32(*c.handle, nullptr, count, status);
         if (call == "ReadItem1DF64") manager->ReadItem1DF64(*c.handle, nullptr, count, status);
         if (call == "WriteItem1DU8") manager->WriteItem1DU8(*c.handle, nullptr, 4, status);
         if (call == "WriteItem1DBool") manager->WriteItem1DBool(*c.handle, nullptr, 4, status);
         if (call == "WriteItem1DU32") manager->WriteItem1DU32(*c.handle, nullptr, 2, status);
         if (call == "WriteItem1DF64") manager->WriteItem1DF64(*c.handle, nullptr, 2, status);
         EXPECT_EQ(status.getCode(), -50004) << c.call;
         EXPECT_EQ(count, 2u) << c.call;
      }
      EXPECT_EQ(nTarvex::nTesting::digitalOutputLevels("Dev1/port1"), levels);
      // An exact comparison of doubles is right here, because the value must be the same one and
      // not the result of a new calculation.
      EXPECT_EQ(nTarvex::nTesting::generatedFrequency("Dev1/ctr1"), generated);
      // No element and no pointer is no request at all.
      uint32_t none = 0;
      tStatus2 empty;
      manager->ReadItem1DU8(lines, nullptr, none, empty);
      // Just the null-pointer code is ruled out; the test leaves open which other result a request
      // for zero elements has.
      EXPECT_NE(empty.getCode(), -50004);
   }
}
