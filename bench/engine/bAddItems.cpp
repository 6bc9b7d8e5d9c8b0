// Adding and removing analog input items of one device through the facade,
// in a registry that holds N items against one that holds 10, in the same
// round: each round times 10 more AddItem calls (and 10 RemoveItem calls) in
// both. Before it times them, each round adds and removes one other channel,
// untimed: the first call after the batch of N channels would otherwise pay
// for the caches that batch filled (tens of microseconds at 10000 channels,
// spread over every step of the call), which is the batch's cost, not the
// registry's.
//
// BM_AddItems/N:
//   us_per_add: one AddItem at N items;
//   add_cost_vs_10: us_per_add at N over one AddItem at 10 items (1.0: the
//     cost does not grow with the registry);
//   add_to_map_insert: us_per_add over one insert of the same names into an
//     std::unordered_map holding N names;
//   batch_us_per_channel: the batch that applied the N items, per channel;
//   stops_per_batch, starts_per_batch: from the driver journal (goal 1 and 1;
//     stops_per_batch is -1 when the batch outgrew the journal's ring).
// BM_RemoveItems/N (the items in a running task):
//   us_per_remove, remove_cost_vs_10, remove_to_map_erase: the same for
//     RemoveItem of the 10 items added last.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <unordered_map>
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

   constexpr uint32_t kTimed = 10;

   std::vector<std::u16string> inputNames(uint32_t items)
   {
      std::vector<std::u16string> names;
      names.reserve(items);
      for (uint32_t i = 0; i < items; ++i) names.push_back(nQVBench::channelName("ai", i));
      return names;
   }

   // The reference: a hash map of the first `held` names, then the timed
   // inserts and erases of the 10 after them.
   struct tTimes
   {
      double add = 0, remove = 0;
   };
   tTimes timeMap(const std::vector<std::u16string>& names, uint32_t held)
   {
      std::unordered_map<std::u16string, uint32_t> map;
      for (uint32_t i = 0; i < held; ++i) map.emplace(names[i], i);
      tTimes times;
      const auto start = tClock::now();
      for (uint32_t i = held; i < held + kTimed; ++i) map.emplace(names[i], i);
      const auto inserted = tClock::now();
      for (uint32_t i = held; i < held + kTimed; ++i) map.erase(names[i]);
      times.add = microseconds(inserted - start);
      times.remove = microseconds(tClock::now() - inserted);
      benchmark::DoNotOptimize(map);
      return times;
   }

   void addItems(nQVSRVR100::tIOManager* io, const std::vector<std::u16string>& names, uint32_t first, uint32_t end,
                 std::vector<nQVSRVR100::tItemHandle>& handles, tStatus2& status)
   {
      for (uint32_t i = first; i < end && status.isNotFatal(); ++i)
      {
         io->AddItem(reinterpret_cast<const unsigned short*>(names[i].c_str()), nQVSRVR100::kItemDataTypeF64,
                     handles[i], nullptr, status);
      }
   }

   // A registry holding `held` items in a running task; one more item added
   // and removed untimed; then 10 more items added and removed, timed.
   // Counts the batch of the held items in the journal when asked to.
   struct tRound
   {
      tTimes times;
      double batch = 0;
      uint32_t stops = 0, starts = 0, added = 0;
      std::string error;
   };
   tRound timeRound(nQVBench::tParkedThreads& parked, const std::vector<std::u16string>& names, uint32_t held)
   {
      tRound round;
      tStatus2 status;
      nQVSRVR100::tIOManager* io = nQVSRVR100::tIOManager::getInstance(status);
      io->refreshZEBItemList(status);
      std::vector<nQVSRVR100::tItemHandle> handles(held + kTimed + 1);
      addItems(io, names, 0, held, handles, status);
      nQVTest::nEngineJournal::clear();
      const auto batchStart = tClock::now();
      parked.run(nQVSRVR100::nProcessSettings::batchPeriod.load());
      round.batch = microseconds(tClock::now() - batchStart);
      round.stops = nQVTest::nEngineJournal::count(tOp::kStop);
      round.starts = nQVTest::nEngineJournal::count(tOp::kStart);
      round.added = nQVTest::nEngineJournal::count(tOp::kAddChannel);
      addItems(io, names, held + kTimed, held + kTimed + 1, handles, status);
      if (status.isNotFatal()) io->RemoveItem(handles[held + kTimed], nullptr, status);
      const auto start = tClock::now();
      addItems(io, names, held, held + kTimed, handles, status);
      const auto added = tClock::now();
      for (uint32_t i = held + kTimed; i-- > held && status.isNotFatal();) io->RemoveItem(handles[i], nullptr, status);
      round.times.add = microseconds(added - start);
      round.times.remove = microseconds(tClock::now() - added);
      if (status.isFatal()) round.error = "an addition or removal failed: " + status.toString();
      nQVSRVR100::tIOManager::releaseInstance(status);
      return round;
   }

   void reportRounds(benchmark::State& state, bool removal)
   {
      const auto items = static_cast<uint32_t>(state.range(0));
      nQVBench::tParkedThreads parked;
      // The items held, the timed ones, and the one that goes before them.
      nQVBench::useAnalogStore(items + kTimed + 1, 0);
      const std::vector<std::u16string> names = inputNames(items + kTimed + 1);
      tTimes atN, at10, map;
      double batchTime = 0;
      uint64_t rounds = 0, stops = 0, starts = 0;
      bool journalComplete = true;
      for (auto _ : state)
      {
         const tRound reference = timeRound(parked, names, kTimed);
         const tRound round = timeRound(parked, names, items);
         if (!reference.error.empty() || !round.error.empty())
         {
            state.SkipWithError((reference.error + round.error).c_str());
            return;
         }
         const tTimes mapRound = timeMap(names, items);
         at10.add += reference.times.add;
         at10.remove += reference.times.remove;
         atN.add += round.times.add;
         atN.remove += round.times.remove;
         map.add += mapRound.add;
         map.remove += mapRound.remove;
         batchTime += round.batch;
         // The journal keeps its last 4096 lines; when the batch made more
         // (two per channel), its first stop has already gone.
         journalComplete = journalComplete && round.added == items;
         stops += round.stops;
         starts += round.starts;
         ++rounds;
      }
      const double perRound = static_cast<double>(rounds);
      const std::string kind = removal ? "remove" : "add";
      const double ours = removal ? atN.remove : atN.add;
      state.counters["us_per_" + kind] = ours / perRound / kTimed;
      state.counters[kind + "_cost_vs_10"] = ours / (removal ? at10.remove : at10.add);
      state.counters[removal ? "remove_to_map_erase" : "add_to_map_insert"] = ours / (removal ? map.remove : map.add);
      if (removal) return;
      state.counters["batch_us_per_channel"] = batchTime / perRound / items;
      // -1: not countable, the journal overflowed.
      state.counters["stops_per_batch"] = journalComplete ? static_cast<double>(stops) / perRound : -1.0;
      state.counters["starts_per_batch"] = static_cast<double>(starts) / perRound;
   }
   void BM_AddItems(benchmark::State& state) { reportRounds(state, false); }
   BENCHMARK(BM_AddItems)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

   // The same rounds; only the figures of the removals are reported.
   void BM_RemoveItems(benchmark::State& state) { reportRounds(state, true); }
   BENCHMARK(BM_RemoveItems)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
}
