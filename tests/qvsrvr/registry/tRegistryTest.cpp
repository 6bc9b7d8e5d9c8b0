/*
 * Checks a registry on one small store: which device a channel belongs to, how items and
 * digitizers come and go, what a failed addition leaves behind, and whether a name resolves from a
 * project or from the store. SetUp fills the catalogue from that store, so a test begins with
 * channels to add but no items. Items are added through a handle and a status, and the tests
 * compare the handle, the status code and the registry's item and device counts. Additions reach
 * the task in a later batch, so a test that looks at an item's state must first advance the manual
 * clock.
 */
#include <fstream>

#include "registry/tRegistryFixture.h"

#include "qvsrvr/engine/tDigitizer.h"

namespace
{
   using namespace nQVSRVR100;
   using nQVTest::tRecordingCallback;

   // One object of every storage class a channel's endpoint can be, and a
   // channel on each of them.
   const char* const kStore = R"({
     "objects": [
       {"class": "device", "name": "Dev1"},
       {"class": "device", "name": "Carrier1"},
       {"class": "module", "name": "Mod1", "carrierDevice": "Carrier1"},
       {"class": "module", "name": "Mod0"},
       {"class": "module", "name": "Mod2", "carrierDevice": "Mod0"},
       {"class": "connector", "name": "Conn1", "connectedDevice": "Dev1"},
       {"class": "accessory", "name": "Acc1", "parent": "Conn1"},
       {"class": "chassis", "name": "Chassis1"},
       {"class": "alias", "name": "Alias1", "aliasTarget": "Chassis1"},
       {"class": "device", "name": "Busy1", "unavailable": 1},
       {"class": "module", "name": "Mod3", "carrierDevice": "Carrier1", "unavailable": 1}
     ],
     "channels": [
       {"name": "Dev1/ai0", "type": "analogInput", "device": "Dev1"},
       {"name": "Dev1/ao0", "type": "analogOutput", "device": "Dev1"},
       {"name": "Dev1/ao1", "type": "analogOutput", "device": "Dev1"},
       {"name": "Mod1/ao0", "type": "analogOutput", "device": "Mod1"},
       {"name": "Mod1/port0", "type": "digitalInput", "device": "Mod1", "lines": 8},
       {"name": "Mod0/ao0", "type": "analogOutput", "device": "Mod0"},
       {"name": "Mod2/ao0", "type": "analogOutput", "device": "Mod2"},
       {"name": "Acc1/ao0", "type": "analogOutput", "device": "Acc1"},
       {"name": "Alias1/ao0", "type": "analogOutput", "device": "Alias1"},
       {"name": "Busy1/ao0", "type": "analogOutput", "device": "Busy1"},
       {"name": "Mod3/ao0", "type": "analogOutput", "device": "Mod3"},
       {"name": "Ghost/ao0", "type": "analogOutput", "device": "Ghost"}
     ]
   })";

   // Takes the base fixture's name inside the anonymous namespace, so TEST_F(tRegistryTest, ...)
   // picks this class and the base has to be written with its namespace.
   class tRegistryTest : public nQVTest::tRegistryTest
   {
   protected:
      void SetUp() override
      {
         // The base goes first, because its resetAll must not run after the store has been
         // replaced. A failed ASSERT in makeRegistry counts as a fatal failure of SetUp, so
         // googletest skips the test body and no test works on a null registry.
         nQVTest::tRegistryTest::SetUp();
         makeRegistry(kStore);
      }

      // Searches the catalogue by exact letter case, so "dev1/ao0" would not find "Dev1/ao0". The
      // result is a reference, to be used before the catalogue changes.
      const nTarvex::tChannelSpecification& specification(const std::u16string& name)
      {
         for (const nTarvex::tChannelSpecification& candidate : registry->catalogue())
         {
            if (candidate.getNameRef().exactlyEquals(name)) return candidate;
         }
         // ASSERT macros need a void function, so this records a non-fatal failure and the test
         // goes on with an empty specification. That one is static, so the reference outlives the
         // call.
         ADD_FAILURE() << "no channel of that name";
         static const nTarvex::tChannelSpecification empty;
         return empty;
      }
   };

   struct tDeviceCase
   {
      const char16_t* channel;
      const char16_t* device;   // expected device name
      // Zero means success, and then the line below is not compared.
      int32_t code;
      int32_t line;
   };

   // Follows the links of the store from channel to device. Acc1/ao0 goes from Acc1 to its parent
   // Conn1 and on to the connected device Dev1; Mod2/ao0 goes to the carrier Mod0, which has no
   // carrier of its own, and ends there.
   TEST_F(tRegistryTest, worksOutTheDeviceThroughEveryStorageClass)
   {
      const tDeviceCase cases[] = {
         {u"Dev1/ao0", u"Dev1", 0, 0},            // a device
         {u"Mod1/ao0", u"Carrier1", 0, 0},        // a module in a carrier device
         {u"Mod1/port0", u"Mod1", 0, 0},          // digital channels stay with the module
         {u"Mod0/ao0", u"Mod0", 0, 0},            // a module without a carrier
         {u"Mod2/ao0", u"Mod0", 0, 0},            // a carrier that is itself a module
         {u"Acc1/ao0", u"Dev1", 0, 0},            // an accessory, through its parent
         {u"Alias1/ao0", u"Chassis1", 0, 0},      // an alias of a chassis
         {u"Busy1/ao0", u"Busy1", -201003, 780},  // the device is unavailable
         {u"Mod3/ao0", u"Carrier1", -201003, 797},   // the module itself is unavailable
      };
      for (const tDeviceCase& c : cases)
      {
         tStatus2 status;
         const tCaseInsensitiveBasicString device = registry->resolveDeviceName(specification(c.channel), status);
         const std::string channel = tCaseInsensitiveBasicString(c.channel).toUTF8();
         EXPECT_EQ(status.getCode(), c.code) << channel << ": " << status.toString();
         // The name is compared for the failing cases too: Busy1/ao0 must give both -201003 and
         // the name Busy1.
         EXPECT_TRUE(device.exactlyEquals(c.device)) << channel << ": " << device.toUTF8();
         if (c.code != 0)
         {
            EXPECT_STREQ(status.getSourceFile(), "tIOManagerImpl") << channel;
            // Both failing cases carry -201003, so the line is what tells an unavailable device,
            // 780, from an unavailable module, 797.
            EXPECT_EQ(status.getLine(), c.line) << channel;
         }
      }
      // The channel is in the catalogue but its device, Ghost, is no object of the store. The test
      // asks for a fatal status and leaves the code open.
      tStatus2 unknown;
      registry->resolveDeviceName(specification(u"Ghost/ao0"), unknown);
      EXPECT_TRUE(unknown.isFatal());
   }

   TEST_F(tRegistryTest, anUnavailableDeviceRefusesTheAddAndLeavesNoDigitizer)
   {
      tItemHandle handle;
      tStatus2 status;
      add(u"Busy1/ao0", handle, status);
      EXPECT_EQ(status.getCode(), -201003);
      EXPECT_EQ(handle.item, nullptr);
      // The digitizer count matters as much as the item count: a digitizer made for the refused
      // item would show here as 1.
      EXPECT_EQ(registry->deviceCount(), 0u);
      EXPECT_EQ(registry->itemCount(), 0u);
   }

   TEST_F(tRegistryTest, keepsOneDigitizerPerDeviceAndDeletesItWithItsLastItem)
   {
      tItemHandle first;
      tItemHandle second;
      tItemHandle other;
      tStatus2 status;
      add(u"Dev1/ao0", first, status);
      add(u"Dev1/ao1", second, status);
      add(u"Mod1/ao0", other, status);
      // Stops the test on failure, since the lines below dereference the items.
      ASSERT_EQ(status.getCode(), 0) << status.toString();
      // Three items give two digitizers: both Dev1 channels share one, and Mod1/ao0 has the one of
      // its carrier, Carrier1.
      EXPECT_EQ(registry->deviceCount(), 2u);
      EXPECT_EQ(first.item->digitizer, second.item->digitizer);
      EXPECT_EQ(registry->findDigitizer(u"Carrier1"), other.item->digitizer);

      // Dev1 still has its second item, so its digitizer has to stay; the next removal takes the
      // last one and the count drops from 2 to 1.
      registry->removeItem(first, status);
      EXPECT_EQ(registry->deviceCount(), 2u);
      registry->removeItem(second, status);
      EXPECT_EQ(status.getCode(), 0);
      EXPECT_EQ(registry->deviceCount(), 1u);
      EXPECT_EQ(registry->findDigitizer(u"Dev1"), nullptr);

      // A device whose digitizer was deleted must be able to get one again.
      tItemHandle again;
      add(u"Dev1/ao0", again, status);
      EXPECT_EQ(status.getCode(), 0);
      EXPECT_NE(registry->findDigitizer(u"Dev1"), nullptr);
   }

   // The channel is looked up without regard to letter case, while items are told apart by the
   // exact name. Both names therefore reach Dev1/ai0 and still make two items.
   TEST_F(tRegistryTest, namesThatDifferInCaseAreTwoItemsOfOneChannel)
   {
      tItemHandle upper;
      tItemHandle lower;
      tStatus2 status;
      add(u"Dev1/ai0", upper, status);
      add(u"dev1/AI0", lower, status);
      EXPECT_EQ(status.getCode(), 0) << status.toString();
      EXPECT_NE(upper.item, lower.item);
      EXPECT_EQ(registry->itemCount(), 2u);
      ASSERT_TRUE(clock->advanceAndSettle(1000));   // the batch applies both additions

      // Removing one leaves the other registered and alive.
      registry->removeItem(lower, status);
      EXPECT_EQ(status.getCode(), 0);
      // Lets the removal settle before the state of the other item is read, so that a removal
      // which hit the wrong item would show.
      ASSERT_TRUE(clock->advanceAndSettle(1000));
      EXPECT_EQ(registry->itemCount(), 1u);
      EXPECT_EQ(upper.item->state.load(), kItemStateInTask);
      registry->removeItem(upper, status);
      EXPECT_EQ(status.getCode(), 0);
      // The digitizer is gone as soon as removeItem returns for the last item, with no further
      // advance of the clock.
      EXPECT_EQ(registry->deviceCount(), 0u);
   }

   TEST_F(tRegistryTest, aFailedAdditionIsUndone)
   {
      // The driver refuses the channel: no item, no digitizer, the driver's error.
      nTarvex::nTesting::refuseChannel("Dev1/ao0", nTarvex::nTesting::tFaultPoint::kAdd, -200170);
      tItemHandle handle;
      tStatus2 status;
      add(u"Dev1/ao0", handle, status);
      EXPECT_EQ(status.getCode(), -200170);
      EXPECT_EQ(handle.item, nullptr);
      EXPECT_EQ(registry->deviceCount(), 0u);
      EXPECT_EQ(registry->itemCount(), 0u);
      EXPECT_EQ(nTarvex::nTesting::liveTaskCount(), 0u);

      // Every allocation of an addition in turn: each either succeeds or
      // leaves no trace.
      nTarvex::nTesting::clearFaults();
      // Built before a failure is armed, so that its own allocations are not counted. For the same
      // reason the loop calls addItem directly, as the fixture's add would build the name anew on
      // each call.
      const tCaseInsensitiveBasicString name(u"Dev1/ao1");
      // Fails allocation 1, then 2, and so on. If an addition made 30 allocations, attempt 31
      // would meet no failure and end the loop; 399 is the upper limit.
      for (uint32_t nth = 1; nth < 400; ++nth)
      {
         tItemHandle attempt;
         tStatus2 result;
         nPAL::nTesting::failAllocation(nth);
         registry->addItem(name, kItemDataTypeF64, attempt, nullptr, result);
         const bool failed = nPAL::nTesting::allocationFailureHappened();
         // Disarms a failure that was not reached, so that it cannot hit the removal or the checks
         // that follow.
         nPAL::nTesting::cancelAllocationFailure();
         if (!failed)
         {
            EXPECT_EQ(result.getCode(), 0);
            tStatus2 removal;
            registry->removeItem(attempt, removal);
            break;
         }
         // A failed allocation need not fail the addition. If the status is fatal there must be no
         // trace; otherwise the item is real and is removed, so the next attempt starts from an
         // empty registry again.
         if (result.isFatal())
         {
            EXPECT_EQ(attempt.item, nullptr) << "allocation " << nth;
            EXPECT_EQ(registry->itemCount(), 0u) << "allocation " << nth;
            EXPECT_EQ(registry->deviceCount(), 0u) << "allocation " << nth;
            EXPECT_EQ(nTarvex::nTesting::liveTaskCount(), 0u) << "allocation " << nth << ": " << result.toString();
         }
         else
         {
            tStatus2 removal;
            registry->removeItem(attempt, removal);
            EXPECT_EQ(removal.getCode(), 0);
         }
      }
      EXPECT_EQ(nTarvex::nTesting::liveTaskCount(), 0u);
   }

   // Dev1/ao0 is in both the project and the store, Dev1/ao1 in the store alone. The item's
   // projectURL shows which one was used: the project's URL for the first, empty for the second.
   TEST_F(tRegistryTest, aProjectChannelTakesPrecedenceOverTheStore)
   {
      const nQVTest::tScratchFile project(
         "qv_registry_project", ".json",
         R"({"channels": [{"name": "Dev1/ao0", "type": "analogOutput", "device": "Dev1"}]})");
      const tCaseInsensitiveBasicString url = tCaseInsensitiveBasicString::fromUTF8(project.path());
      tStatus2 status;
      // Has to come before the additions that are meant to see the project.
      registry->queueProjectURL(url, status);
      tItemHandle fromProject;
      tItemHandle fromStore;
      add(u"Dev1/ao0", fromProject, status);
      add(u"Dev1/ao1", fromStore, status);
      ASSERT_EQ(status.getCode(), 0) << status.toString();
      EXPECT_TRUE(fromProject.item->projectURL.exactlyEquals(url));
      EXPECT_TRUE(fromStore.item->projectURL.empty());
   }

   // Loading a project again replaces the channels that names resolve to, in
   // any letter case; a name it no longer has is no channel.
   TEST_F(tRegistryTest, aProjectLoadedAgainResolvesNamesByItsNewChannels)
   {
      const nQVTest::tScratchFile project("qv_registry_project", ".json", R"({"channels": [
         {"name": "Proj/ao0", "type": "analogOutput", "device": "Dev1", "physicalChannel": "Dev1/ao1"}]})");
      const tCaseInsensitiveBasicString url = tCaseInsensitiveBasicString::fromUTF8(project.path());
      tStatus2 status;
      registry->queueProjectURL(url, status);
      tItemHandle first;
      // The project spells it Proj/ao0, so this also checks that letter case does not matter for
      // project channels.
      add(u"PROJ/AO0", first, status);
      ASSERT_EQ(status.getCode(), 0) << status.toString();
      EXPECT_TRUE(first.item->projectURL.exactlyEquals(url));
      registry->removeItem(first, status);

      // The temporary stream is destroyed at the end of the statement, which flushes and closes
      // the file before the project is queued again.
      std::ofstream(project.path(), std::ios::trunc) << R"({"channels": [
         {"name": "dev1/AO0", "type": "analogOutput", "device": "Dev1", "physicalChannel": "Dev1/ao1"}]})";
      registry->queueProjectURL(url, status);
      tItemHandle gone;
      // A status of its own, so the expected -209003 does not mix with the one that must still be
      // 0 below.
      tStatus2 refused;
      add(u"Proj/ao0", gone, refused);
      EXPECT_EQ(refused.getCode(), -209003);
      tItemHandle moved;
      add(u"Dev1/ao0", moved, status);
      ASSERT_EQ(status.getCode(), 0) << status.toString();
      // The store has a Dev1/ao0 as well, so success alone would prove little; the URL shows that
      // the reloaded project's dev1/AO0 was taken.
      EXPECT_TRUE(moved.item->projectURL.exactlyEquals(url));
   }

   // The same name is added without trouble in other tests; what differs here is that
   // refreshZEBItemList was not called. The error must give the name and point to that call.
   TEST_F(tRegistryTest, aStoreChannelNeedsARefreshedCatalogue)
   {
      tStatus2 status;
      nQVSRVR100::tIOManagerImpl* fresh = nPAL::newObject<nQVSRVR100::tIOManagerImpl>(status);
      ASSERT_NE(fresh, nullptr);
      tItemHandle handle;
      fresh->addItem(u"Dev1/ao0", kItemDataTypeF64, handle, nullptr, status);
      EXPECT_EQ(status.getCode(), -209003);
      const std::string description = status.getDescription();
      EXPECT_NE(description.find("'Dev1/ao0'"), std::string::npos) << description;
      EXPECT_NE(description.find("refreshZEBItemList"), std::string::npos) << description;
      EXPECT_EQ(fresh->deviceCount(), 0u);
      // The fixture's TearDown deletes its own registry and knows nothing of this one.
      delete fresh;
   }

   // A name no catalogue knows fails with the store's code, and the
   // description says which name it was.
   TEST_F(tRegistryTest, aNameOfNoChannelIsNamedInTheError)
   {
      struct tCase
      {
         const char16_t* name;
         const char* said;
      };
      // An empty name has wording of its own, as quoting it would show nothing.
      for (const tCase& c : {tCase{u"Dev1/nothing", "'Dev1/nothing'"}, tCase{u"", "empty name"}})
      {
         tItemHandle handle;
         tStatus2 status;
         add(c.name, handle, status);
         EXPECT_EQ(status.getCode(), -209003) << c.said;
         const std::string description = status.getDescription();
         EXPECT_NE(description.find(c.said), std::string::npos) << description;
         // The hint belongs to a registry whose catalogue was not filled, and SetUp has filled
         // this one.
         EXPECT_EQ(description.find("refreshZEBItemList"), std::string::npos) << "the catalogue was built";
         EXPECT_EQ(handle.item, nullptr);
      }
      EXPECT_EQ(registry->deviceCount(), 0u);
   }

   TEST_F(tRegistryTest, removingTwiceFindsNothingTheSecondTime)
   {
      tItemHandle handle;
      tStatus2 status;
      add(u"Dev1/ao0", handle, status);
      // Keeps the item pointer from before the removal, so the second call is made with a handle
      // to an item no longer registered. It must report -225501 and clear the handle.
      tItemHandle copy = handle;
      registry->removeItem(handle, status);
      EXPECT_EQ(status.getCode(), 0);
      registry->removeItem(copy, status);
      EXPECT_EQ(status.getCode(), -225501);
      EXPECT_EQ(status.getLine(), 946);
      EXPECT_EQ(copy.item, nullptr);
   }
}
