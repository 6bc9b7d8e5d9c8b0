/*
 * Checks the built-in polling rate item through tIOManager, the way a host uses it. A host adds
 * the item by name and writes a rate in Hz, and an accepted write sets
 * nProcessSettings::readerPeriod in milliseconds and tells the attached callback if the rate
 * changed. SetUp acquires the manager after the base fixture is ready, and the tests then look at
 * three things together: the status, the process-wide period and what the callback heard. Removing
 * the item puts the period back to that of the configured default rate.
 */
#include <cmath>
#include <limits>

#include "facade/tFacadeFixture.h"

#include "qvsrvr/facade/tItem.h"

namespace
{
   using namespace nQVSRVR100;
   using nQVTest::hostName;
   using nQVTest::tRecordingCallback;

   class tServerRateItemTest : public nQVTest::tFacadeTest
   {
   protected:
      void SetUp() override
      {
         tFacadeTest::SetUp();
         manager = acquire();
         ASSERT_NE(manager, nullptr);
      }

      void add(tItemHandle& handle, iItemCallback* callback, tStatus2& status)
      {
         manager->AddItem(name.data(), kItemDataTypeF64, handle, callback, status);
      }

      const std::vector<unsigned short> name = hostName(u"Server Polling Rate");
      tIOManager* manager = nullptr;
   };

   struct tRateCase
   {
      double rate;
      int32_t code;
      uint32_t period;   // expected readerPeriod afterwards
   };

   class tServerRateWrites : public tServerRateItemTest, public testing::WithParamInterface<tRateCase>
   {
   };

   TEST_P(tServerRateWrites, acceptTheRangeAndSetThePeriod)
   {
      const tRateCase c = GetParam();
      tRecordingCallback callback;
      tItemHandle handle;
      tStatus2 status;
      add(handle, &callback, status);
      manager->WriteItemF64(handle, c.rate, status);
      EXPECT_EQ(status.getCode(), c.code);
      EXPECT_EQ(nProcessSettings::readerPeriod.load(), c.period);
      double rate = 0.0;
      // Read with a status of its own, because in the refused cases the write has left its error
      // in the other one.
      tStatus2 read;
      manager->ReadItemF64(handle, rate, read);
      // A refused write leaves the item at the default of 1.0.
      EXPECT_EQ(rate, c.code == 0 ? c.rate : 1.0);
      // One notification for an accepted rate that differs from the current one, otherwise none.
      // Writing 1.0 would be accepted but would change nothing, hence the second condition.
      EXPECT_EQ(callback.heard().size(), c.code == 0 && c.rate != 1.0 ? 1u : 0u);
      if (c.code != 0)
      {
         EXPECT_STREQ(status.getSourceFile(), "tServerRateItem");
         EXPECT_EQ(status.getLine(), 149);
      }
   }

   // The range runs from 0.001 to 1000 Hz with both ends included, and the period is 1000 / rate
   // with the fraction dropped: 7 Hz gives 142.86 and so 142, 300 Hz gives 3.33 and so 3. The rows
   // 0.0009 and 1000.1 lie just outside. NaN compares false with both bounds, so a check has to
   // ask whether the rate is inside the range rather than whether it is outside. Refused rows
   // expect the untouched 1000.
   INSTANTIATE_TEST_SUITE_P(
      table, tServerRateWrites,
      testing::Values(tRateCase{0.001, 0, 1'000'000}, tRateCase{1000.0, 0, 1}, tRateCase{3.0, 0, 333},
                      tRateCase{7.0, 0, 142}, tRateCase{300.0, 0, 3}, tRateCase{2.0, 0, 500},
                      tRateCase{0.0009, -225509, 1000}, tRateCase{1000.1, -225509, 1000},
                      tRateCase{-5.0, -225509, 1000},
                      tRateCase{std::numeric_limits<double>::quiet_NaN(), -225509, 1000}));

   TEST_F(tServerRateItemTest, theSameRateAgainResetsThePeriodWithoutNotifying)
   {
      tRecordingCallback callback;
      tItemHandle handle;
      tStatus2 status;
      add(handle, &callback, status);
      const double four = 4.0;
      manager->WriteItemF64(handle, four, status);
      // A period that 4 Hz does not give. It must be back at 1000 / 4 = 250 after the second
      // write, which shows that an unchanged rate still stores the period.
      nProcessSettings::readerPeriod.store(17);
      manager->WriteItemF64(handle, four, status);
      EXPECT_EQ(status.getCode(), 0);
      EXPECT_EQ(nProcessSettings::readerPeriod.load(), 250u);
      const auto calls = callback.heard();
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].dataType, kItemDataTypeF64);
      EXPECT_EQ(calls[0].values, std::vector<double>{4.0});
      EXPECT_EQ(calls[0].count, 1u);
   }

   TEST_F(tServerRateItemTest, readsAsOneValueWhateverTheVariant)
   {
      tItemHandle handle;
      tStatus2 status;
      add(handle, nullptr, status);
      double values[2] = {-1.0, -1.0};
      // On entry the room in the array, on return the number of values delivered, so 2 becomes 1.
      // The second slot keeps its -1.0.
      uint32_t count = 2;
      manager->ReadItem1DF64(handle, values, count, status);
      EXPECT_EQ(status.getCode(), 0);
      EXPECT_EQ(values[0], 1.0);
      EXPECT_EQ(values[1], -1.0);
      EXPECT_EQ(count, 1u);
      EXPECT_EQ(handle.getNumElements(status), 1u);
   }

   TEST_F(tServerRateItemTest, isSharedBetweenHandlesUntilACallbackIsAttached)
   {
      tRecordingCallback first;
      tRecordingCallback second;
      tItemHandle withoutCallback;
      tItemHandle withCallback;
      tItemHandle refused;
      tStatus2 status;
      add(withoutCallback, nullptr, status);
      // The item already exists but has no callback yet, so this add attaches one to it. A further
      // add with a callback is refused with -225513 and leaves its handle empty.
      add(withCallback, &second, status);
      ASSERT_EQ(status.getCode(), 0);
      EXPECT_EQ(withCallback.item, withoutCallback.item);

      add(refused, &first, status);
      EXPECT_EQ(status.getCode(), -225513);
      EXPECT_STREQ(status.getSourceFile(), "tItem");
      EXPECT_EQ(status.getLine(), 71);
      EXPECT_EQ(refused.item, nullptr);

      // A fresh status, since the refused add has left its error in the other one.
      tStatus2 write;
      const double two = 2.0;
      // Written through the handle that was added without a callback. The callback belongs to the
      // shared item, so it hears the change all the same.
      manager->WriteItemF64(withoutCallback, two, write);
      EXPECT_EQ(second.heard().size(), 1u);
      EXPECT_TRUE(first.heard().empty());
   }

   TEST_F(tServerRateItemTest, removalReturnsToTheConfiguredPeriodAndRemovesForEveryHandle)
   {
      // Set before the item is added. The default of 4 Hz stands for 250 ms and is what removal
      // and a later add return to.
      nProcessSettings::defaultServerPollingRate.store(4.0);
      tItemHandle handle;
      tStatus2 status;
      add(handle, nullptr, status);
      // Both handles designate one item. Removing it through the first ends it for the copy too,
      // whose own removal then fails with -225501 but still clears the copy.
      tItemHandle copy = handle;
      const double ten = 10.0;
      manager->WriteItemF64(handle, ten, status);
      EXPECT_EQ(nProcessSettings::readerPeriod.load(), 100u);

      manager->RemoveItem(handle, nullptr, status);
      EXPECT_EQ(status.getCode(), 0);
      EXPECT_EQ(handle.item, nullptr);
      EXPECT_EQ(nProcessSettings::readerPeriod.load(), 250u);

      tStatus2 second;
      manager->RemoveItem(copy, nullptr, second);
      EXPECT_EQ(second.getCode(), -225501);
      EXPECT_EQ(second.getLine(), 946);
      EXPECT_EQ(copy.item, nullptr);

      tItemHandle again;
      add(again, nullptr, status);
      double rate = 0.0;
      manager->ReadItemF64(again, rate, status);
      // 4.0 and not 10.0: the rate written earlier went with the removed item.
      EXPECT_EQ(rate, 4.0);
   }

   TEST_F(tServerRateItemTest, theNameInAnotherCaseIsAChannelName)
   {
      // The built-in item is found by its exact spelling. Any other case is looked up like a
      // channel name, and the add fails.
      const auto lower = hostName(u"server polling rate");
      tItemHandle handle;
      tStatus2 status;
      manager->AddItem(lower.data(), kItemDataTypeF64, handle, nullptr, status);
      // Not in any catalogue: the store's lookup fails.
      EXPECT_TRUE(status.isFatal());
      EXPECT_NE(status.getCode(), -225513);
      EXPECT_EQ(handle.item, nullptr);
   }
}
