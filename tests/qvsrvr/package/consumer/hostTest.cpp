// A host's test built outside the tree against the installed package: it
// uses every function of the simulated driver's test control
// (<qvsrvru/tarvex/nTarvexTesting.h>) to make the driver fail where the host
// must cope, and to look at what the host made the driver do.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <qvsrvru/tIOManager.h>
#include <qvsrvru/tarvex/nTarvexTesting.h>

#include "nConsumerCheck.h"

using namespace nQVSRVR100;
namespace nTesting = nTarvex::nTesting;

namespace
{
   using nConsumerCheck::check;
   using nConsumerCheck::units;

   const char* const kStore = R"({ "objects": [ { "class": "device", "name": "D" } ],
      "channels": [ { "name": "Out", "type": "analogOutput", "device": "D", "physicalChannel": "D/ao0" },
                    { "name": "Lines", "type": "digitalOutput", "device": "D", "physicalChannel": "D/port0", "lines": 4 },
                    { "name": "Clock", "type": "counterOutput", "device": "D", "physicalChannel": "D/ctr0",
                      "outputType": "frequency", "frequency": 50, "dutyCycle": 0.5 } ] })";
}

int main()
{
   nTesting::setJournalEnabled(true);
   check(nTesting::isJournalEnabled(), "the journal is on");
   nTesting::clearJournal();
   check(!nTesting::defaultSystemStoreText().empty(), "the embedded store's text");
   nTesting::replaceSystemStore(kStore);

   tStatus2 status;
   tIOManager* manager = tIOManager::getInstance(status);
   check(manager != nullptr, "getInstance", status);
   if (manager == nullptr) return 1;
   manager->refreshZEBItemList(status);

   tItemHandle out;
   manager->AddItem(units("Out").data(), kItemDataTypeF64, out, nullptr, status);
   manager->WriteItemF64(out, 1.5, status);
   check(nTesting::analogOutputValue("D/ao0") == 1.5, "analogOutputValue", status);
   const std::string task = nTesting::taskOfChannel("Out");
   const std::string state = nTesting::taskState(task.c_str());
   // An output's task is reserved once written; it runs only while a write needs it.
   check(!task.empty() && !state.empty() && state != "unverified", "taskOfChannel and taskState");
   check(nTesting::reservationOwner("D/ao0") == task, "reservationOwner");
   check(nTesting::liveTaskCount() >= 1, "liveTaskCount");

   // A write the driver refuses reaches the host as the driver's code.
   nTesting::failWrites("Out", 1, -200279);
   tStatus2 refused;
   manager->WriteItemF64(out, 2.5, refused);
   check(refused.getCode() == -200279, "failWrites", refused);
   check(nTesting::countJournal("write") >= 2 && !nTesting::journal().empty() && !nTesting::journalLines().empty(),
         "the journal of the writes");

   tItemHandle lines;
   manager->AddItem(units("Lines").data(), kItemDataType1DU8, lines, nullptr, status);
   const uint8_t pattern[4] = {1, 0, 1, 0};
   manager->WriteItem1DU8(lines, pattern, 4, status);
   check(nTesting::digitalOutputLevels("D/port0") == 0x5, "digitalOutputLevels", status);

   tItemHandle clock;
   manager->AddItem(units("Clock").data(), kItemDataTypePulseFrequencyF64, clock, nullptr, status);
   const double pulse[2] = {0.5, 80.0};
   manager->WriteItem1DF64(clock, pulse, 2, status);
   check(nTesting::generatedFrequency("D/ctr0") == 80.0, "generatedFrequency", status);

   // Faults a host's test arms; each is cleared again before it could strike.
   nTesting::refuseChannel("Out", nTesting::tFaultPoint::kAdd, -201003, 1);
   nTesting::failReads("Out", 1, -200474);
   nTesting::failNextStart(nullptr, -50103);
   nTesting::makeAttributeDisagree(0x1178);
   nTesting::makeTaskLackReader("Out");
   nTesting::makeTaskLackWriter("Out");
   nTesting::reverseWriteOrder("Lines");
   nTesting::clearFaults();
   manager->WriteItemF64(out, 3.0, status);
   check(status.isNotFatal() && nTesting::analogOutputValue("D/ao0") == 3.0, "no fault after clearFaults", status);

   tIOManager::releaseInstance(status);
   check(status.isNotFatal(), "releaseInstance", status);

   // A store from a file, then the settings' store again.
   const std::string path = "consumer-store.json";
   if (FILE* file = std::fopen(path.c_str(), "w"))
   {
      std::fputs(kStore, file);
      std::fclose(file);
   }
   nTesting::replaceSystemStoreFromFile(path.c_str());
   std::remove(path.c_str());
   nTesting::restoreSystemStore();
   nTesting::resetAll();
   check(nTesting::liveTaskCount() == 0, "no task outlives the instance");

   return nConsumerCheck::report("host test");
}
