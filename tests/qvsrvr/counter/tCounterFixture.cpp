/*
 * Gives counter tests a simulated device and the means to see what reached the driver. Each test
 * starts from the base fixture with the store loaded, adds items through the facade, and then
 * filters the journal, which keeps growing until a test clears it.
 */
#include "tCounterFixture.h"

namespace nQVTest
{
   namespace nT = nTarvex::nTesting;

   std::string counterStoreJSON()
   {
      // ctr4 repeats the waveform of ctr2 in ticks: 25000 + 75000 at 100 MHz is 1 ms, so 1000 Hz
      // with duty cycle 0.25.
      return R"({
  "objects": [ { "class": "device", "name": "Dev1" } ],
  "channels": [
    { "name": "Dev1/ctr0", "type": "counterInput", "device": "Dev1", "measurement": "edgeCount", "initialCount": 7 },
    { "name": "Dev1/ctr1", "type": "counterInput", "device": "Dev1", "measurement": "edgeCount", "edgeRate": 4 },
    { "name": "Dev1/ctr5", "type": "counterInput", "device": "Dev1", "measurement": "frequency", "source": "Dev1/ctr2" },
    { "name": "Dev1/ctr2", "type": "counterOutput", "device": "Dev1", "outputType": "frequency", "frequency": 1000, "dutyCycle": 0.25 },
    { "name": "Dev1/ctr3", "type": "counterOutput", "device": "Dev1", "outputType": "time", "highTime": 0.002, "lowTime": 0.003 },
    { "name": "Dev1/ctr4", "type": "counterOutput", "device": "Dev1", "outputType": "ticks", "highTicks": 25000, "lowTicks": 75000 }
  ]
})";
   }

   void tCounterFixture::SetUp()
   {
      tEngineFixture::SetUp();
      useStore(counterStoreJSON());
   }

   nQVSRVR100::tItemHandle tCounterFixture::addTyped(const char16_t* name, nQVSRVR100::tItemDataType dataType,
                                                    nQVSRVR100::iItemCallback* callback, int32_t& code)
   {
      tStatus2 status;
      nQVSRVR100::tItemHandle handle;
      io->AddItem(reinterpret_cast<const unsigned short*>(name), dataType, handle, callback, status);
      // The handle is returned even when adding failed, so callers check code first.
      code = status.getCode();
      return handle;
   }

   void tCounterFixture::setPollingRate(double hertz)
   {
      // The item is added once and its handle reused, so a test can change the rate midway.
      if (rateHandle.item == nullptr) rateHandle = add(u"Server Polling Rate");
      writeF64(rateHandle, hertz);
   }

   std::vector<nT::tJournalEntry> tCounterFixture::entries(const char* operation, const char* action)
   {
      std::vector<nT::tJournalEntry> found;
      for (const nT::tJournalEntry& entry : nT::journal())
      {
         // A null action matches every action; testing it first keeps null out of the comparison.
         if (entry.operation == operation && (action == nullptr || entry.action == action)) found.push_back(entry);
      }
      return found;
   }

   std::vector<std::string> tCounterFixture::attributeValuesSet(const char* identifier)
   {
      std::vector<std::string> values;
      // Values stay text in journal order: a read at 4 Hz yields "0.25" for "0x1224".
      for (const nT::tJournalEntry& entry : entries("setAttribute", identifier)) values.push_back(entry.values);
      return values;
   }
}
