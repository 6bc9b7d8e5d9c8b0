/*
 * Covers the life of the shared tIOManager instance and the answers it gives when a part of it
 * could not be made. The fixture's acquire() and release() take and give back references, while
 * direct getInstance and releaseInstance calls feed in a failed status or an armed allocation
 * failure. Item traffic shows from outside whether the instance lives: a written rate survives
 * while a reference is held and is gone after the last release. The other tests use an unbound
 * handle, or an instance lacking its registry or its lock, and check the code left in the status.
 */
#include <type_traits>

#include "facade/tFacadeFixture.h"

#include "platform/services/nPALMemory.h"
#include "qvsrvr/facade/tItem.h"

namespace
{
   using namespace nQVSRVR100;
   using nQVTest::hostName;

   class tIOManagerTest : public nQVTest::tFacadeTest
   {
   };

   TEST_F(tIOManagerTest, countsReferencesAndStartsOverAfterTheLastRelease)
   {
      tStatus2 failed;
      failed.setCode(-1, "host", "host", 0);
      // If this refused call were counted, the two releases below would leave one reference over
      // and the period would stay at the 200 ms of 5 Hz.
      EXPECT_EQ(tIOManager::getInstance(failed), nullptr);

      tIOManager* first = acquire();
      tIOManager* second = acquire();
      ASSERT_NE(first, nullptr);
      EXPECT_EQ(first, second);

      // The built-in item, written to 5 Hz, lives while the instance does.
      const auto name = hostName(u"Server Polling Rate");
      tItemHandle handle;
      tStatus2 status;
      first->AddItem(name.data(), kItemDataTypeF64, handle, nullptr, status);
      const double five = 5.0;
      first->WriteItemF64(handle, five, status);
      ASSERT_EQ(status.getCode(), 0);
      release();

      // A failed status counts nothing: this release must not end the instance.
      tIOManager::releaseInstance(failed);
      // Starts at 0.0, so the 5.0 expected below has to come from a read of an item that survived.
      double rate = 0.0;
      first->ReadItemF64(handle, rate, status);
      EXPECT_EQ(rate, 5.0);

      release();
      // The item goes with the instance, and the period returns to 1000 ms, that of the default
      // rate of 1 Hz.
      EXPECT_EQ(nProcessSettings::readerPeriod.load(), 1000u);

      // A fresh instance has an empty registry: the item starts at the default.
      tIOManager* third = acquire();
      // Not compared with first, because the allocator may hand out the same address again.
      ASSERT_NE(third, nullptr);
      tItemHandle again;
      third->AddItem(name.data(), kItemDataTypeF64, again, nullptr, status);
      third->ReadItemF64(again, rate, status);
      EXPECT_EQ(status.getCode(), 0);
      EXPECT_EQ(rate, 1.0);
   }

   TEST_F(tIOManagerTest, aFailedAllocationOfTheInstanceCountsNothing)
   {
      tStatus2 status;
      // Fails the very next allocation, the one for the instance itself; the arguments 3 and 2 in
      // the tests below reach the lock and the registry.
      nPAL::nTesting::failAllocation(1);
      EXPECT_EQ(tIOManager::getInstance(status), nullptr);
      EXPECT_EQ(status.getCode(), -50352);
      // Nothing was counted: one get and one release make a full cycle.
      tIOManager* manager = acquire();
      ASSERT_NE(manager, nullptr);
      release();
      tIOManager* fresh = acquire();
      EXPECT_NE(fresh, nullptr);
   }

   TEST_F(tIOManagerTest, aRegistryWithoutItsLockRefusesEveryCall)
   {
      // The third allocation of the first getInstance is the registry's lock.
      nPAL::nTesting::failAllocation(3);
      tIOManager* manager = acquire();
      ASSERT_NE(manager, nullptr);
      // Without this check the failure could still be armed, and AddItem might run into it and
      // report the same -50352 for another reason.
      ASSERT_TRUE(nPAL::nTesting::allocationFailureHappened());
      const auto name = hostName(u"Server Polling Rate");
      tItemHandle handle;
      tStatus2 status;
      manager->AddItem(name.data(), kItemDataTypeF64, handle, nullptr, status);
      EXPECT_EQ(status.getCode(), -50352);
      EXPECT_EQ(handle.item, nullptr);
   }

   TEST_F(tIOManagerTest, aHandleOfNoItemTouchesNothing)
   {
      tIOManager* manager = acquire();
      ASSERT_NE(manager, nullptr);
      tItemHandle handle;
      EXPECT_EQ(handle.item, nullptr);

      struct tCase
      {
         const char* operation;
         int32_t line;
      };
      // Marker values that the refused calls must leave alone; they are compared after the loop.
      double value = 42.0;
      uint32_t count = 7;
      uint8_t bytes[2] = {9, 9};
      for (const tCase& c : {tCase{"read", 152}, tCase{"array read", 152}, tCase{"write", 169}, tCase{"count", 252}})
      {
         // A fresh status for each case, so that the code, source name and line checked below
         // belong to this call alone.
         tStatus2 status;
         const std::string operation = c.operation;
         if (operation == "read") manager->ReadItemF64(handle, value, status);
         if (operation == "array read") manager->ReadItem1DU8(handle, bytes, count, status);
         if (operation == "write") manager->WriteItemF64(handle, value, status);
         if (operation == "count")
         {
            // The count is 1 even for an unbound handle, so a host learns of the refusal from the
            // status and not from the result.
            EXPECT_EQ(handle.getNumElements(status), 1u);
         }
         EXPECT_EQ(status.getCode(), -225501) << c.operation;
         EXPECT_STREQ(status.getSourceFile(), "tItemHandle") << c.operation;
         EXPECT_EQ(status.getLine(), c.line) << c.operation;
      }
      EXPECT_EQ(value, 42.0);
      EXPECT_EQ(count, 7u);
      EXPECT_EQ(bytes[0], 9);

      // RemoveItem of a handle that designates nothing: -225501 from the registry.
      tStatus2 status;
      manager->RemoveItem(handle, nullptr, status);
      EXPECT_EQ(status.getCode(), -225501);
      EXPECT_STREQ(status.getSourceFile(), "tIOManagerImpl");
      EXPECT_EQ(status.getLine(), 946);
   }

   // Only the last releaseInstance destroys the instance: a host cannot.
   static_assert(!std::is_destructible_v<tIOManager>, "the instance's destructor is private");

   TEST_F(tIOManagerTest, anInstanceWhoseRegistryCouldNotBeMadeAnswersEveryCallWithOutOfMemory)
   {
      // The second allocation of the first getInstance is the registry.
      nPAL::nTesting::failAllocation(2);
      tIOManager* manager = acquire();
      ASSERT_NE(manager, nullptr);
      ASSERT_TRUE(nPAL::nTesting::allocationFailureHappened());

      // One object can serve as all three adders because it derives from three instantiations of
      // the interface, and the parameter type picks the overload. It may do nothing, since these
      // listings end in an error.
      struct tNothing final : iTarvexItemAdder<const unsigned short*>, iTarvexItemAdder<tChannelType>,
                              iTarvexItemAdder<tItemDataType>
      {
         void add(const unsigned short* const&, tStatus2&) override {}
         void add(const tChannelType&, tStatus2&) override {}
         void add(const tItemDataType&, tStatus2&) override {}
      } adder;
      const auto name = hostName(u"Server Polling Rate");
      double value = 0.0;
      uint32_t count = 1;
      for (int call = 0; call < 8; ++call)
      {
         tItemHandle handle;
         tStatus2 status;
         switch (call)
         {
         case 0: manager->AddItem(name.data(), kItemDataTypeF64, handle, nullptr, status); break;
         case 1: manager->RemoveItem(handle, nullptr, status); break;
         // An unbound handle gives -225501 on a working instance; here the absent registry is
         // reported instead.
         case 2: manager->ReadItemF64(handle, value, status); break;
         case 3: manager->WriteItem1DF64(handle, &value, count, status); break;
         case 4: EXPECT_EQ(manager->refreshZEBItemList(status), 0u); break;
         case 5: EXPECT_EQ(manager->refreshProjectItemList(status), 0u); break;
         case 6: manager->GetZEBItems(adder, adder, adder, status); break;
         case 7: manager->GetProjectItems(adder, adder, adder, status); break;
         }
         EXPECT_EQ(status.getCode(), -50352) << "call " << call;
      }
   }
}
