/*
 * Exercises the registry's catalogue of channels with a store and a project written as JSON. A
 * test replaces the store, refreshes the registry and checks what the refresh returned, which
 * items are left and what their callbacks heard. The refresh returns 1 when it rebuilt the
 * catalogue and 0 when it did not, and a rebuild removes the items whose channel is gone or
 * changed. The handles of removed items stay with the host and have to fail from then on. Projects
 * go through a queue first, are loaded by the next add and take their items along when they are
 * unloaded.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "registry/tRegistryFixture.h"

namespace
{
   using namespace nQVSRVR100;
   using nQVTest::tRecordingCallback;

   // Collects what the catalogue lists.
   struct tListing
   {
      // The three adders are filled side by side: the entries with the same index in names,
      // channelTypes and dataTypes describe the same item. dataTypeOf depends on that.
      struct tNames : iTarvexItemAdder<const unsigned short*>
      {
         void add(const unsigned short* const& value, tStatus2&) override
         {
            // Copies the name at once, so the listing does not depend on how long the pointer
            // stays valid.
            entries.push_back(tCaseInsensitiveBasicString::fromUnsignedShort(value).toUTF8());
         }
         std::vector<std::string> entries;
      } names;
      struct tTypes : iTarvexItemAdder<tChannelType>
      {
         void add(const tChannelType& value, tStatus2&) override { entries.push_back(value); }
         std::vector<tChannelType> entries;
      } channelTypes;
      struct tDataTypes : iTarvexItemAdder<tItemDataType>
      {
         void add(const tItemDataType& value, tStatus2&) override { entries.push_back(value); }
         std::vector<tItemDataType> entries;
      } dataTypes;

      // The data type listed for a channel, -1 when it is not listed.
      int dataTypeOf(const std::string& name) const
      {
         // The index found among the names is used for the data types. If a name were listed
         // twice, the first entry would count.
         for (size_t i = 0; i < names.entries.size(); ++i)
         {
            if (names.entries[i] == name) return dataTypes.entries[i];
         }
         return -1;
      }
   };

   // Dev1/ai10 stands before Dev1/ai2 so that a listing in natural order differs from the order of
   // the store. The counter outputs differ in outputType and the digital channels in their number
   // of lines, since both decide the data type. The last two channels have to be missing from the
   // listing, one because it is not global and the other because it is not verified.
   const char* const kStore = R"({
     "objects": [{"class": "device", "name": "Dev1"}],
     "channels": [
       {"name": "Dev1/ai10", "type": "analogInput", "device": "Dev1"},
       {"name": "Dev1/ai2", "type": "analogInput", "device": "Dev1"},
       {"name": "Dev1/ao0", "type": "analogOutput", "device": "Dev1"},
       {"name": "Dev1/ao1", "type": "analogOutput", "device": "Dev1"},
       {"name": "Dev1/ctr0", "type": "counterInput", "device": "Dev1"},
       {"name": "Dev1/ctr1", "type": "counterOutput", "device": "Dev1", "outputType": "ticks"},
       {"name": "Dev1/ctr2", "type": "counterOutput", "device": "Dev1", "outputType": "frequency"},
       {"name": "Dev1/ctr3", "type": "counterOutput", "device": "Dev1", "outputType": "time"},
       {"name": "Dev1/port0", "type": "digitalInput", "device": "Dev1", "lines": 8},
       {"name": "Dev1/port1/line0", "type": "digitalInput", "device": "Dev1", "lines": 1},
       {"name": "Dev1/port2", "type": "digitalOutput", "device": "Dev1", "lines": 4},
       {"name": "Dev1/local", "type": "analogInput", "device": "Dev1", "global": false},
       {"name": "Dev1/unverified", "type": "analogInput", "device": "Dev1", "verified": false}
     ]
   })";

   class tCatalogueTest : public nQVTest::tRegistryTest
   {
   };

   TEST_F(tCatalogueTest, anEmptyCatalogueListsOnlyTheBuiltInItem)
   {
      tStatus2 status;
      // No refresh runs in this test, so the catalogue is still empty when it is listed. The
      // built-in item does not come from the store and appears all the same.
      registry = nPAL::newObject<tIOManagerImpl>(status);
      ASSERT_NE(registry, nullptr);
      tListing listing;
      registry->GetZEBItems(listing.names, listing.channelTypes, listing.dataTypes, status);
      EXPECT_EQ(listing.names.entries, std::vector<std::string>{"Server Polling Rate"});
      EXPECT_EQ(listing.channelTypes.entries, std::vector<tChannelType>{10102});
      EXPECT_EQ(listing.dataTypes.entries, std::vector<tItemDataType>{kItemDataTypeF64});
   }

   TEST_F(tCatalogueTest, listsGlobalVerifiedChannelsInNaturalOrderWithTheirDataTypes)
   {
      makeRegistry(kStore);
      // Building the registry may have left entries in the journal. Clearing it makes the count at
      // the end cover the listing alone.
      nTarvex::nTesting::clearJournal();
      tListing listing;
      tStatus2 status;
      registry->GetZEBItems(listing.names, listing.channelTypes, listing.dataTypes, status);
      EXPECT_EQ(status.getCode(), 0) << status.toString();
      // Digits compare as numbers, so ai2 comes before ai10, which plain text order would reverse.
      // The built-in item stands at the end, behind the channels.
      const std::vector<std::string> expected = {"Dev1/ai2",  "Dev1/ai10", "Dev1/ao0",   "Dev1/ao1",
                                                 "Dev1/ctr0", "Dev1/ctr1", "Dev1/ctr2",  "Dev1/ctr3",
                                                 "Dev1/port0", "Dev1/port1/line0", "Dev1/port2",
                                                 "Server Polling Rate"};
      EXPECT_EQ(listing.names.entries, expected);
      EXPECT_EQ(listing.channelTypes.entries.size(), expected.size());
      EXPECT_EQ(listing.dataTypes.entries.size(), expected.size());
      EXPECT_EQ(listing.dataTypeOf("Dev1/ai2"), kItemDataTypeF64);
      EXPECT_EQ(listing.dataTypeOf("Dev1/ao0"), kItemDataTypeF64);
      EXPECT_EQ(listing.dataTypeOf("Dev1/ctr0"), kItemDataTypeF64);
      // A counter output gets its data type from outputType: ticks gives an array of U32,
      // frequency and time give the two pulse types. The counter input above is a plain F64.
      EXPECT_EQ(listing.dataTypeOf("Dev1/ctr1"), kItemDataType1DU32);
      EXPECT_EQ(listing.dataTypeOf("Dev1/ctr2"), kItemDataTypePulseFrequencyF64);
      EXPECT_EQ(listing.dataTypeOf("Dev1/ctr3"), kItemDataTypePulseTimeF64);
      // The number of lines decides for digital channels, inputs and outputs alike: port0 with 8
      // and port2 with 4 lines are arrays, while port1/line0 with a single line is one Bool.
      EXPECT_EQ(listing.dataTypeOf("Dev1/port0"), kItemDataType1DBool);
      EXPECT_EQ(listing.dataTypeOf("Dev1/port1/line0"), kItemDataTypeBool);
      EXPECT_EQ(listing.dataTypeOf("Dev1/port2"), kItemDataType1DBool);
      // Only counter outputs and digital channels cost a temporary task.
      EXPECT_EQ(nTarvex::nTesting::countJournal("createTask"), 6u);
      EXPECT_EQ(nTarvex::nTesting::liveTaskCount(), 0u);
   }

   // A host that releases its last reference and opens the library again
   // gets a new registry, whose catalogue starts empty: its first refresh
   // fills it although the embedded store's change number never moves.
   TEST_F(tCatalogueTest, aRegistryMadeLaterInTheProcessFillsItsCatalogueAtItsFirstRefresh)
   {
      // Both rounds expect the same result. If the change number were remembered for the process
      // and not for each registry, the refresh of the second round would return 0 and the add
      // after it would find no channel.
      for (const uint32_t expected : {1u, 1u})
      {
         tStatus2 status;
         registry = nPAL::newObject<tIOManagerImpl>(status);
         ASSERT_NE(registry, nullptr);
         EXPECT_EQ(registry->refreshZEBItemList(status), expected);
         EXPECT_EQ(registry->refreshZEBItemList(status), 0u);
         tItemHandle handle;
         add(u"Supply Voltage", handle, status);
         EXPECT_EQ(status.getCode(), 0) << status.toString();
         destroyRegistry();
      }
   }

   TEST_F(tCatalogueTest, rebuildsOnlyWhenTheStoreChangedAndTakesVanishedChannelsItemsAlong)
   {
      makeRegistry(kStore);
      tStatus2 status;
      // makeRegistry has already filled the catalogue, so this refresh finds the store unchanged
      // and does not rebuild.
      EXPECT_EQ(registry->refreshZEBItemList(status), 0u);

      tRecordingCallback exactCallback;
      tRecordingCallback otherCaseCallback;
      tItemHandle exact;
      tItemHandle otherCase;
      tItemHandle unchanged;
      add(u"Dev1/ai2", exact, status, &exactCallback);
      // The same channel in another letter case becomes an item of its own, with a callback of its
      // own. That makes three items in all before the store changes.
      add(u"dev1/AI2", otherCase, status, &otherCaseCallback);
      add(u"Dev1/ao1", unchanged, status);
      ASSERT_EQ(status.getCode(), 0) << status.toString();
      // Lets the batch work off the three adds first. Calls heard up to here belong to the
      // preparation, and heardBefore marks where the checked ones begin.
      ASSERT_TRUE(clock->advanceAndSettle(1000));
      const size_t heardBefore = otherCaseCallback.heard().size();

      // Dev1/ai2 leaves the store; the rest stays as it was.
      std::string changed = kStore;
      // The text has to match the store exactly, and it appears twice, once for the position and
      // once for the length. If it were not found, replace would throw because of the position
      // npos, and the test could not go on with an unchanged store by mistake.
      changed.replace(changed.find(R"({"name": "Dev1/ai2", "type": "analogInput", "device": "Dev1"},)"),
                      std::string(R"({"name": "Dev1/ai2", "type": "analogInput", "device": "Dev1"},)").size(), "");
      nTarvex::nTesting::replaceSystemStore(changed.c_str());
      EXPECT_EQ(registry->refreshZEBItemList(status), 1u);
      EXPECT_EQ(status.getCode(), 0);
      // Two of the three items remain. The removal compares names exactly, so the item added as
      // Dev1/ai2 goes, while dev1/AI2 and Dev1/ao1 stay.
      EXPECT_EQ(registry->itemCount(), 2u);
      ASSERT_TRUE(clock->advanceAndSettle(1000));   // the batch takes the channel out

      // The host heard of it through a state change, and its handles now fail.
      const auto calls = exactCallback.heard();
      ASSERT_FALSE(calls.empty());
      // The last call brings only a status and no value, so a host must look at the data type
      // before it reads any data.
      EXPECT_EQ(calls.back().dataType, kItemDataTypeStatusOnly);
      EXPECT_EQ(calls.back().code, -200486);
      // The handle still points to the item, which is marked as retired and not yet freed. That is
      // why the test can still ask it.
      EXPECT_TRUE(exact.item->isRetired());
      for (size_t i = heardBefore; i < otherCaseCallback.heard().size(); ++i)
      {
         EXPECT_NE(otherCaseCallback.heard()[i].code, -200486);
      }

      // A changed property removes the item as well.
      std::string retyped = changed;
      // Adding units changes a property but not the name. The channel still exists, yet it is no
      // longer the one for which the item was configured.
      retyped.replace(retyped.find(R"("Dev1/ao1", "type": "analogOutput", "device": "Dev1")"),
                      std::string(R"("Dev1/ao1", "type": "analogOutput", "device": "Dev1")").size(),
                      R"("Dev1/ao1", "type": "analogOutput", "device": "Dev1", "units": "mV")");
      nTarvex::nTesting::replaceSystemStore(retyped.c_str());
      EXPECT_EQ(registry->refreshZEBItemList(status), 1u);
      // Dev1/ao1 is the item that goes this time, which leaves dev1/AI2 as the only one.
      EXPECT_EQ(registry->itemCount(), 1u);
   }

   TEST_F(tCatalogueTest, channelsThatLeaveTogetherAllLeaveTheirSharedTask)
   {
      // Three digital outputs share one task. When two leave the store at
      // once, removing the first rebuilds the task and cannot re-add the
      // second (it is gone from the store); that must not keep the second
      // from being removed, nor the third from working on.
      const char* const ports = R"({
        "objects": [{"class": "device", "name": "Dev1"}],
        "channels": [
          {"name": "Dev1/port0", "type": "digitalOutput", "device": "Dev1", "lines": 2},
          {"name": "Dev1/port1", "type": "digitalOutput", "device": "Dev1", "lines": 2},
          {"name": "Dev1/port2", "type": "digitalOutput", "device": "Dev1", "lines": 2}
        ]})";
      makeRegistry(ports);
      tRecordingCallback first;
      tRecordingCallback second;
      tItemHandle port0;
      tItemHandle port1;
      tItemHandle port2;
      tStatus2 status;
      add(u"Dev1/port0", port0, status, &first, kItemDataType1DBool);
      add(u"Dev1/port1", port1, status, &second, kItemDataType1DBool);
      add(u"Dev1/port2", port2, status, nullptr, kItemDataType1DBool);
      ASSERT_EQ(status.getCode(), 0) << status.toString();

      nTarvex::nTesting::replaceSystemStore(R"({
        "objects": [{"class": "device", "name": "Dev1"}],
        "channels": [{"name": "Dev1/port2", "type": "digitalOutput", "device": "Dev1", "lines": 2}]})");
      tStatus2 refresh;
      EXPECT_EQ(registry->refreshZEBItemList(refresh), 1u);
      // Only port2 is left of the three. A removal that stopped after the first failed re-add
      // would leave two.
      EXPECT_EQ(registry->itemCount(), 1u);
      // Each of the two removed items has to report its own removal, so both callbacks are checked
      // and not just the one that was taken out first.
      for (tRecordingCallback* callback : {&first, &second})
      {
         ASSERT_FALSE(callback->heard().empty());
         EXPECT_EQ(callback->heard().back().code, -200486);
      }
      // An empty name means that the channel is in no task, so port1 did not stay behind in the
      // rebuilt one.
      EXPECT_EQ(nTarvex::nTesting::taskOfChannel("Dev1/port1"), "");

      tIOManager* manager = acquire();
      ASSERT_NE(manager, nullptr);
      const bool lines[2] = {true, false};
      tStatus2 write;
      manager->WriteItem1DBool(port2, lines, 2, write);
      EXPECT_EQ(write.getCode(), 0) << write.toString();
      // The first line is the lowest bit, so {true, false} gives the level 1. The value arrives
      // only if port2 is still in a working task after the rebuild.
      EXPECT_EQ(nTarvex::nTesting::digitalOutputLevels("Dev1/port2"), 1u);
   }

   TEST_F(tCatalogueTest, aRebuildThatFailsKeepsTheCatalogueAndTriesAgain)
   {
      makeRegistry(kStore);
      // The size before the change is the measure for each failed round. The change itself adds
      // and removes no channel, so the same number also holds after the successful rebuild.
      const size_t channels = registry->catalogue().size();
      tItemHandle handle;
      tStatus2 status;
      add(u"Dev1/ao0", handle, status);
      ASSERT_EQ(status.getCode(), 0);
      std::string changed = kStore;
      changed.replace(changed.find(R"("Dev1/ao1", "type": "analogOutput", "device": "Dev1")"),
                      std::string(R"("Dev1/ao1", "type": "analogOutput", "device": "Dev1")").size(),
                      R"("Dev1/ao1", "type": "analogOutput", "device": "Dev1", "units": "mV")");
      nTarvex::nTesting::replaceSystemStore(changed.c_str());

      // Each round lets a later allocation of the refresh fail, until a refresh gets through and
      // ends the loop. The 400 is only an upper limit that keeps the loop finite.
      for (uint32_t nth = 1; nth < 400; ++nth)
      {
         tStatus2 refresh;
         nPAL::nTesting::failAllocation(nth);
         const uint32_t rebuilt = registry->refreshZEBItemList(refresh);
         const bool failed = nPAL::nTesting::allocationFailureHappened();
         nPAL::nTesting::cancelAllocationFailure();
         if (!refresh.isFatal())
         {
            EXPECT_EQ(rebuilt, 1u) << "allocation " << nth;
            break;
         }
         // Nothing changed: the next refresh rebuilds.
         EXPECT_TRUE(failed);
         // A failed rebuild must neither return 1 nor mark the new state of the store as seen.
         // Otherwise the next round would find no change and return 0 without an error, which the
         // check above would report.
         EXPECT_EQ(rebuilt, 0u) << "allocation " << nth;
         EXPECT_EQ(registry->catalogue().size(), channels) << "allocation " << nth;
         EXPECT_EQ(registry->itemCount(), 1u) << "allocation " << nth;
      }
      EXPECT_EQ(registry->catalogue().size(), channels);
      EXPECT_EQ(registry->itemCount(), 1u);   // Dev1/ao0 did not change
   }

   TEST_F(tCatalogueTest, handlesOfItemsTheRegistryRemovedNeverReachThem)
   {
      makeRegistry(kStore);
      tIOManager* manager = acquire();   // the facade's read and write paths
      ASSERT_NE(manager, nullptr);
      tStatus2 status;
      tItemHandle handle;
      add(u"Dev1/ao0", handle, status);
      ASSERT_EQ(status.getCode(), 0);
      // The address is kept only for comparison with later items and is not followed once the item
      // has been removed.
      tItem* removed = handle.item;

      std::string changed = kStore;
      changed.replace(changed.find(R"({"name": "Dev1/ao0", "type": "analogOutput", "device": "Dev1"},)"),
                      std::string(R"({"name": "Dev1/ao0", "type": "analogOutput", "device": "Dev1"},)").size(), "");
      nTarvex::nTesting::replaceSystemStore(changed.c_str());
      registry->refreshZEBItemList(status);

      // New items cannot take the address of the removed one.
      std::vector<tItemHandle> newcomers(4);
      for (tItemHandle& newcomer : newcomers)
      {
         add(u"Dev1/ao1", newcomer, status);
         // The old handle still holds the address of the removed item. If a new item were placed
         // there, that handle would reach a channel the host never asked for.
         EXPECT_NE(newcomer.item, removed);
         registry->removeItem(newcomer, status);
      }

      double value = 3.0;
      uint32_t count = 1;
      struct tCase
      {
         const char* operation;
         int32_t line;
      };
      // The three operations report the same code, so the line number is what shows which of them
      // noticed the retired item.
      for (const tCase& c : {tCase{"read", 152}, tCase{"write", 169}, tCase{"count", 252}})
      {
         tStatus2 result;
         const std::string operation = c.operation;
         if (operation == "read") manager->ReadItemF64(handle, value, result);
         if (operation == "write") manager->WriteItemF64(handle, value, result);
         if (operation == "count")
         {
            EXPECT_EQ(handle.getNumElements(result), 1u);
         }
         EXPECT_EQ(result.getCode(), -225501) << c.operation;
         EXPECT_EQ(result.getLine(), c.line) << c.operation;
      }
      // A read through a dead handle must leave the caller's variable alone, so the 3.0 from
      // before the loop is still there.
      EXPECT_EQ(value, 3.0);
      EXPECT_EQ(count, 1u);
      tStatus2 removal;
      // Removing goes straight to the registry and not through the facade, so the check for
      // retired items has to be made there as well.
      registry->removeItem(handle, removal);
      EXPECT_EQ(removal.getCode(), -225501);
      EXPECT_EQ(removal.getLine(), 946);
   }

   TEST_F(tCatalogueTest, projectsQueueLoadReloadAndUnloadWithTheirItems)
   {
      makeRegistry(kStore);
      // The channels have names of their own and point to physical channels of Dev1. Proj/port has
      // two lines, which is why it is listed as an array of Bool further down.
      const nQVTest::tScratchFile project("qv_catalogue_project", ".json", R"({"channels": [
         {"name": "Proj/ao0", "type": "analogOutput", "device": "Dev1", "physicalChannel": "Dev1/ao1"},
         {"name": "Proj/port", "type": "digitalOutput", "device": "Dev1", "lines": 2,
          "physicalChannel": "Dev1/port2"}]})");
      const tCaseInsensitiveBasicString url = tCaseInsensitiveBasicString::fromUTF8(project.path());
      tStatus2 status;
      // No project has been loaded yet, so there is nothing to read again and the refresh returns
      // 0.
      EXPECT_EQ(registry->refreshProjectItemList(status), 0u);

      // Received twice before the next add: loaded twice, one record.
      registry->queueProjectURL(url, status);
      registry->queueProjectURL(url, status);
      EXPECT_EQ(registry->projectList().size(), 0u);
      tRecordingCallback callback;
      tItemHandle handle;
      // This add loads the queued project before it looks for the name, and it leaves the queue
      // empty.
      add(u"Proj/ao0", handle, status, &callback);
      ASSERT_EQ(status.getCode(), 0) << status.toString();
      EXPECT_EQ(registry->projectList().size(), 1u);
      EXPECT_TRUE(registry->pendingProjects().empty());

      tListing listing;
      registry->GetProjectItems(listing.names, listing.channelTypes, listing.dataTypes, status);
      EXPECT_EQ(listing.names.entries, (std::vector<std::string>{"Proj/ao0", "Proj/port"}));
      EXPECT_EQ(listing.dataTypeOf("Proj/port"), kItemDataType1DBool);

      // The first refresh after a load reads the channels again; the next finds no change.
      EXPECT_EQ(registry->refreshProjectItemList(status), 1u);
      EXPECT_EQ(registry->refreshProjectItemList(status), 0u);

      // Another letter case names another project: nothing happens.
      std::u16string otherCase(url.units());
      // The path ends in ".json", so only its last letter becomes a capital. URLs of projects are
      // compared exactly, even where the file system would find the same file under both
      // spellings.
      otherCase[otherCase.size() - 1] = u'N';
      registry->unloadProject(tCaseInsensitiveBasicString(otherCase), status);
      EXPECT_EQ(registry->projectList().size(), 1u);
      EXPECT_EQ(registry->itemCount(), 1u);

      // With the exact URL the project goes, and the item made from its channel goes with it. The
      // callback hears the same code as for a channel that left the store.
      registry->unloadProject(url, status);
      EXPECT_EQ(status.getCode(), 0);
      EXPECT_EQ(registry->projectList().size(), 0u);
      EXPECT_EQ(registry->itemCount(), 0u);
      ASSERT_FALSE(callback.heard().empty());
      EXPECT_EQ(callback.heard().back().code, -200486);
   }
}
