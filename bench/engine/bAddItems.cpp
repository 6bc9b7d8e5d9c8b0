// Adding N analog input items of one device through the facade, then the one
// batch that applies them all. Counters:
//   us_per_add: host time of one AddItem at N items;
//   add_cost_vs_10: us_per_add at N over us_per_add of the first 10 adds of
//     the same run (1.0 would mean a cost independent of N);
//   batch_us_per_channel: the batch's time per channel applied;
//   stops_per_batch, starts_per_batch: from the driver journal (goal 1 and 1;
//     stops_per_batch is -1 when the batch outgrew the journal's ring).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "nEngineJournal.h"
#include "qvsrvr/registry/nProcessSettings.h"
#include "tBenchEngine.h"
#include "qvsrvru/tIOManager.h"

namespace
{
   using tClock = std::chrono::steady_clock;
   using tOp = nQVTest::nEngineJournal::tOperation;

   double microseconds(tClock::duration duration)
   {
      return std::chrono::duration<double, std::micro>(duration).count();
   }

   void BM_AddAnalogInputs(benchmark::State& state)
   {
      const auto items = static_cast<uint32_t>(state.range(0));
      nQVBench::tParkedThreads parked;
      nQVBench::useAnalogStore(items, 0);
      std::vector<std::u16string> names;
      for (uint32_t i = 0; i < items; ++i) names.push_back(nQVBench::channelName("ai", i));

      double addTime = 0, firstTenTime = 0, batchTime = 0;
      uint64_t rounds = 0, stops = 0, starts = 0;
      bool journalComplete = true;
      for (auto _ : state)
      {
         tStatus2 status;
         nQVSRVR100::tIOManager* io = nQVSRVR100::tIOManager::getInstance(status);
         io->refreshZEBItemList(status);
         nQVTest::nEngineJournal::clear();
         std::vector<nQVSRVR100::tItemHandle> handles(items);
         const auto start = tClock::now();
         for (uint32_t i = 0; i < items && status.isNotFatal(); ++i)
         {
            io->AddItem(reinterpret_cast<const unsigned short*>(names[i].c_str()), nQVSRVR100::kItemDataTypeF64,
                        handles[i], nullptr, status);
            if (i == 9) firstTenTime += microseconds(tClock::now() - start);
         }
         addTime += microseconds(tClock::now() - start);
         if (status.isFatal())
         {
            state.SkipWithError(("an addition failed: " + status.toString()).c_str());
            nQVSRVR100::tIOManager::releaseInstance(status);
            return;
         }
         nQVTest::nEngineJournal::clear();
         const auto batchStart = tClock::now();
         parked.run(nQVSRVR100::nProcessSettings::batchPeriod.load());
         batchTime += microseconds(tClock::now() - batchStart);
         // The journal keeps its last 4096 lines; when the batch made more
         // (two per channel), its first stop has already gone.
         journalComplete = journalComplete && nQVTest::nEngineJournal::count(tOp::kAddChannel) == items;
         stops += nQVTest::nEngineJournal::count(tOp::kStop);
         starts += nQVTest::nEngineJournal::count(tOp::kStart);
         ++rounds;
         nQVSRVR100::tIOManager::releaseInstance(status);
      }
      const double perRound = static_cast<double>(rounds);
      state.counters["us_per_add"] = addTime / perRound / items;
      state.counters["add_cost_vs_10"] = (addTime / items) / (firstTenTime / 10.0);
      state.counters["batch_us_per_channel"] = batchTime / perRound / items;
      // -1: not countable, the journal overflowed.
      state.counters["stops_per_batch"] = journalComplete ? static_cast<double>(stops) / perRound : -1.0;
      state.counters["starts_per_batch"] = static_cast<double>(starts) / perRound;
   }
   BENCHMARK(BM_AddAnalogInputs)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(2)->Unit(benchmark::kMillisecond);
}
