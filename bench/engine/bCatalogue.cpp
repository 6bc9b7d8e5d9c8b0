// Reading a store of N analog input channels, against parsing the same text
// with nlohmann-json and walking the channels' names, in the same round.
//
// BM_StoreParse/N: the framework's parse of a replaced store (its first
// session).   parse_to_reference: framework / reference.
// BM_RefreshCatalogue/N: refreshZEBItemList through the facade after the
// store was replaced (the parse and the catalogue rebuild, which compares
// the new catalogue with the one before: the same channels each round).
//   refresh_ms, refresh_to_reference: refresh / reference.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "nEngineJournal.h"
#include "tBenchEngine.h"
#include "qvsrvru/tIOManager.h"
#include "qvsrvru/tarvex/tStorageSession.h"

namespace
{
   using tClock = std::chrono::steady_clock;

   double milliseconds(tClock::duration duration)
   {
      return std::chrono::duration<double, std::milli>(duration).count();
   }

   // The reference: the text parsed into a document, every channel's name
   // taken out of it, the document freed (as the framework frees its own).
   double timeReference(const std::string& text, size_t expected)
   {
      const auto start = tClock::now();
      std::vector<std::string> names;
      {
         const nlohmann::json document = nlohmann::json::parse(text);
         for (const nlohmann::json& channel : document["channels"]) names.push_back(channel["name"].get<std::string>());
      }
      const double elapsed = milliseconds(tClock::now() - start);
      if (names.size() != expected) std::abort();
      return elapsed;
   }

   void BM_StoreParse(benchmark::State& state)
   {
      const auto channels = static_cast<uint32_t>(state.range(0));
      nQVBench::tParkedThreads parked;
      const std::string text = nQVBench::analogStoreText(channels, 0);
      double parseTime = 0, referenceTime = 0;
      for (auto _ : state)
      {
         nQVTest::nEngineJournal::replaceSystemStore(text);
         tStatus2 status;
         const auto start = tClock::now();
         nTarvex::iStorageSession* session = nTarvex::tStorageSessionBuilderAndBroker::getSession(nTarvex::tURL(), status);
         parseTime += milliseconds(tClock::now() - start);
         nTarvex::tStorageSessionBuilderAndBroker::releaseSession(session, status);
         if (status.isFatal())
         {
            state.SkipWithError(status.toString().c_str());
            return;
         }
         referenceTime += timeReference(text, channels);
      }
      state.counters["parse_ms"] = parseTime / static_cast<double>(state.iterations());
      state.counters["parse_to_reference"] = parseTime / referenceTime;
   }
   BENCHMARK(BM_StoreParse)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

   void BM_RefreshCatalogue(benchmark::State& state)
   {
      const auto channels = static_cast<uint32_t>(state.range(0));
      nQVBench::tParkedThreads parked;
      const std::string text = nQVBench::analogStoreText(channels, 0);
      tStatus2 status;
      nQVSRVR100::tIOManager* io = nQVSRVR100::tIOManager::getInstance(status);
      double refreshTime = 0, referenceTime = 0;
      for (auto _ : state)
      {
         nQVTest::nEngineJournal::replaceSystemStore(text);
         const auto start = tClock::now();
         const uint32_t found = io->refreshZEBItemList(status);
         refreshTime += milliseconds(tClock::now() - start);
         if (status.isFatal() || found != 1)
         {
            state.SkipWithError(("the catalogue is not complete: " + status.toString()).c_str());
            break;
         }
         referenceTime += timeReference(text, channels);
      }
      state.counters["refresh_ms"] = refreshTime / static_cast<double>(state.iterations());
      state.counters["refresh_to_reference"] = refreshTime / referenceTime;
      nQVSRVR100::tIOManager::releaseInstance(status);
   }
   BENCHMARK(BM_RefreshCatalogue)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
}
