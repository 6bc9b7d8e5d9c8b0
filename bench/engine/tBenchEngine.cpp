/*
 * Builds the JSON text of a one-device store, makes it the system store, and puts the library on a
 * manual clock for as long as a tParkedThreads exists. channelName spells names just as
 * analogStoreText writes them, so a benchmark can add items by index. The port setting is made by
 * a constant's initialiser, so no benchmark has to ask for it.
 */
#include "tBenchEngine.h"

#include <cstdio>
#include <fstream>

#include "nEngineJournal.h"
#include "platform/rpc/tRPCServer.h"
#include "platform/services/iClock.h"

namespace nQVBench
{
   namespace
   {
      // The registries the benchmarks make serve the project link on a port
      // the system chooses, not on the well-known one a running server may
      // hold on the same machine.
      const bool gEphemeralPorts = [] {
         nPAL::nTesting::useEphemeralRPCPorts(true);
         return true;
      }();
   }

   std::u16string channelName(const char* kind, uint32_t index)
   {
      std::u16string name = u"Dev1/";
      // Widens one char at a time, which is right for ASCII only; "ai" and 3 give Dev1/ai3.
      for (const char* c = kind; *c != 0; ++c) name += static_cast<char16_t>(*c);
      for (char c : std::to_string(index)) name += static_cast<char16_t>(c);
      return name;
   }

   std::string analogStoreText(uint32_t inputs, uint32_t outputs)
   {
      std::string json = R"({ "objects": [ { "class": "device", "name": "Dev1" } ], "channels": [)";
      // Shared by both loops, so the commas come out right with no inputs too: with 0 and 1, ao0
      // gets no comma before it; with 8 and 1, it does.
      bool first = true;
      for (uint32_t i = 0; i < inputs; ++i, first = false)
      {
         json += std::string(first ? "" : ",") + R"({ "name": "Dev1/ai)" + std::to_string(i) +
                 R"(", "type": "analogInput", "device": "Dev1", "signal": { "model": "constant", "value": )" +
                 std::to_string(i) + " } }";
      }
      for (uint32_t i = 0; i < outputs; ++i, first = false)
      {
         json += std::string(first ? "" : ",") + R"({ "name": "Dev1/ao)" + std::to_string(i) +
                 R"(", "type": "analogOutput", "device": "Dev1" })";
      }
      return json + "] }";
   }

   void useAnalogStore(uint32_t inputs, uint32_t outputs)
   {
      nQVTest::nEngineJournal::replaceSystemStore(analogStoreText(inputs, outputs));
   }

   tParkedThreads::tParkedThreads()
   {
      nPAL::setClock(&_clock);
   }

   tParkedThreads::~tParkedThreads()
   {
      // Runs before the member _clock is destroyed, so the library isn't left with a pointer to a
      // dead clock.
      nPAL::setClock(nullptr);
   }
}
