/*
 * Gives each engine test its own library instance over a JSON store and wraps the facade calls the
 * tests repeat. SetUp resets settings and framework, then useStore installs the store, takes the
 * instance and refreshes its item list. The item helpers make one facade call each with a fresh
 * status, and check its code or hand it back. Time moves in runBatch and runPoll, which first let
 * the threads go idle. TearDown releases the instance before it resets what the instance ran on.
 */
#include "tEngineFixture.h"

#include "nEngineJournal.h"
#include "qvsrvr/registry/nProcessSettings.h"
#include "qvsrvru/tarvex/nTarvexSettings.h"
#include "qvsrvr/facade/tItem.h"

namespace nQVTest
{
   std::string engineStoreJSON()
   {
      return R"({
  "objects": [ { "class": "device", "name": "Dev1", "productType": "Engine test device" } ],
  "channels": [
    { "name": "Dev1/ai0", "type": "analogInput", "device": "Dev1", "physicalChannel": "Dev1/ai0", "signal": { "model": "constant", "value": 1.25 } },
    { "name": "Dev1/ai1", "type": "analogInput", "device": "Dev1", "physicalChannel": "Dev1/ai1", "signal": { "model": "constant", "value": 2.5 } },
    { "name": "Dev1/ai2", "type": "analogInput", "device": "Dev1", "physicalChannel": "Dev1/ai2", "signal": { "model": "constant", "value": 3.75 } },
    { "name": "Dev1/ai3", "type": "analogInput", "device": "Dev1", "physicalChannel": "Dev1/ai3", "signal": { "model": "loopback", "source": "Dev1/ao0" } },
    { "name": "Dev1/ao0", "type": "analogOutput", "device": "Dev1", "physicalChannel": "Dev1/ao0" },
    { "name": "Dev1/ao1", "type": "analogOutput", "device": "Dev1", "physicalChannel": "Dev1/ao1" },
    { "name": "Dev1/weird", "type": 10199, "device": "Dev1" }
  ]
})";
   }

   // For two inputs this lists Dev1/ai0 with value 0 and Dev1/ai1 with value 1; for none, the
   // channel list is empty.
   std::string manyInputsStoreJSON(uint32_t inputs)
   {
      std::string json = R"({ "objects": [ { "class": "device", "name": "Dev1" } ], "channels": [)";
      for (uint32_t i = 0; i < inputs; ++i)
      {
         // The comma goes before each entry but the first, because JSON allows none after the
         // last.
         if (i != 0) json += ",";
         json += R"({ "name": "Dev1/ai)" + std::to_string(i) +
                 R"(", "type": "analogInput", "device": "Dev1", "signal": { "model": "constant", "value": )" +
                 std::to_string(i) + " } }";
      }
      return json + "] }";
   }

   void tEngineFixture::SetUp()
   {
      nQVSRVR100::nProcessSettings::resetForTesting();
      nEngineJournal::resetFramework();
      useStore(engineStoreJSON());
   }

   void tEngineFixture::TearDown()
   {
      // A test that releases the instance itself sets io to null, which keeps it from being
      // released twice.
      if (io != nullptr)
      {
         tStatus2 status;
         nQVSRVR100::tIOManager::releaseInstance(status);
         EXPECT_EQ(status.getCode(), 0) << status.toString();
         io = nullptr;
      }
      nTarvex::nSettings::setSystemStorePath("");
      nEngineJournal::resetFramework();
      nQVSRVR100::nProcessSettings::resetForTesting();
   }

   void tEngineFixture::useStore(const std::string& json)
   {
      // SetUp has already loaded the standard store when a derived fixture or test calls this
      // again. The old instance is given back first, so handles obtained from it must not be used
      // afterwards.
      if (io != nullptr)
      {
         tStatus2 status;
         nQVSRVR100::tIOManager::releaseInstance(status);
         io = nullptr;
      }
      nEngineJournal::replaceSystemStore(json);
      tStatus2 status;
      io = nQVSRVR100::tIOManager::getInstance(status);
      ASSERT_EQ(status.getCode(), 0) << status.toString();
      io->refreshZEBItemList(status);
      ASSERT_EQ(status.getCode(), 0) << status.toString();
      // Drops whatever the start-up journalled, so a test's counts begin with its own first
      // operation.
      nEngineJournal::clear();
   }

   nQVSRVR100::tItemHandle tEngineFixture::add(const char16_t* name, nQVSRVR100::iItemCallback* callback,
                                                int32_t expectedCode)
   {
      tStatus2 status;
      nQVSRVR100::tItemHandle handle;
      // char16_t is a distinct type in C++, hence the cast to the facade's character type.
      io->AddItem(reinterpret_cast<const unsigned short*>(name), nQVSRVR100::kItemDataTypeF64, handle, callback,
                  status);
      EXPECT_EQ(status.getCode(), expectedCode) << status.toString();
      return handle;
   }

   void tEngineFixture::remove(nQVSRVR100::tItemHandle& handle)
   {
      tStatus2 status;
      io->RemoveItem(handle, nullptr, status);
      EXPECT_EQ(status.getCode(), 0) << status.toString();
   }

   // Hands the code back unchecked, since some tests read through handles that must fail.
   double tEngineFixture::readF64(nQVSRVR100::tItemHandle& handle, int32_t& code)
   {
      tStatus2 status;
      double value = -1.0;
      io->ReadItemF64(handle, value, status);
      code = status.getCode();
      return value;
   }

   void tEngineFixture::writeF64(nQVSRVR100::tItemHandle& handle, double value, int32_t expectedCode)
   {
      tStatus2 status;
      io->WriteItemF64(handle, value, status);
      EXPECT_EQ(status.getCode(), expectedCode) << status.toString();
   }

   void tEngineFixture::settle()
   {
      ASSERT_TRUE(clock->waitUntilIdle());
   }

   void tEngineFixture::runBatch()
   {
      // The threads must already be waiting when the clock moves, or the step could pass before a
      // pause begins. The period is loaded at each call, so a test that stores another one steps
      // by that.
      settle();
      ASSERT_TRUE(clock->advanceAndSettle(nQVSRVR100::nProcessSettings::batchPeriod.load()));
   }

   void tEngineFixture::runPoll()
   {
      settle();
      ASSERT_TRUE(clock->advanceAndSettle(nQVSRVR100::nProcessSettings::readerPeriod.load()));
   }

   uint32_t tEngineFixture::itemState(const nQVSRVR100::tItemHandle& handle) const
   {
      // A refused or removed item leaves a null pointer in the handle; this value then fails the
      // comparison instead of crashing the test.
      return handle.item != nullptr ? handle.item->state.load() : 0xFFFFFFFFu;
   }
}
