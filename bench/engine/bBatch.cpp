// Batches of the analog input task manager.
//
// BM_BatchAdd50/K: one batch that adds 50 channels to a running task of K
// channels, against the same batch on a task of 250 channels in the same
// round (the library's threads parked; the benchmark runs the batches).
//   batch_ms: the batch at K;
//   batch_us_per_channel: batch_ms over K + 50 (flat when the cost is linear);
//   batch_vs_250: the batch at K over the batch at 250.
// BM_SettleItems/N: N AddItem calls through the facade with the library's
// threads running on the system clock and a batch period of 10 ms, until
// every item is in the running task.
//   settle_periods: time from the first AddItem until then, in batch periods
//     (at least kGiveUpSeconds when the items never settled; settled is 0 then);
//   max_add_ms, max_add_periods: the longest single AddItem.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/services/nPALMemory.h"
#include "qvsrvr/analog/tAITaskManager.h"
#include "qvsrvr/facade/tItem.h"
#include "qvsrvr/registry/nProcessSettings.h"
#include "tBenchEngine.h"
#include "qvsrvru/tIOManager.h"

namespace
{
   using tClock = std::chrono::steady_clock;
   using nQVSRVR100::tCaseInsensitiveBasicString;

   constexpr uint32_t kAdded = 50;
   constexpr uint32_t kReference = 250;

   double milliseconds(tClock::duration duration)
   {
      return std::chrono::duration<double, std::milli>(duration).count();
   }

   bool createItems(nQVSRVR100::tTaskManager& manager, uint32_t first, uint32_t count, tStatus2& status)
   {
      for (uint32_t i = first; i < first + count && status.isNotFatal(); ++i)
      {
         nQVSRVR100::tItemHandle handle;
         manager.createItem(tCaseInsensitiveBasicString(nQVBench::channelName("ai", i)), {}, nullptr,
                            nQVSRVR100::kItemDataTypeF64, handle, status);
      }
      return status.isNotFatal();
   }

   // A running task of `channels` channels, then the timed batch adding 50;
   // negative when a step failed.
   double timeBatch(uint32_t channels, std::string& error)
   {
      tStatus2 status;
      auto* manager = nPAL::newObject<nQVSRVR100::tAITaskManager>(status, tCaseInsensitiveBasicString(), status);
      double elapsed = -1;
      if (createItems(*manager, 0, channels, status))
      {
         manager->processPendingRequests();
         if (manager->getState() == nQVSRVR100::kManagerStateRunning && createItems(*manager, channels, kAdded, status))
         {
            const auto start = tClock::now();
            manager->processPendingRequests();
            elapsed = milliseconds(tClock::now() - start);
            if (manager->getState() != nQVSRVR100::kManagerStateRunning || manager->getItemCount() != channels + kAdded)
            {
               elapsed = -1;
            }
         }
      }
      if (elapsed < 0) error = "the task did not run: " + status.toString();
      delete manager;
      return elapsed;
   }

   void BM_BatchAdd50(benchmark::State& state)
   {
      const auto channels = static_cast<uint32_t>(state.range(0));
      nQVBench::tParkedThreads parked;
      nQVBench::useAnalogStore(std::max(channels, kReference) + kAdded, 0);
      double batchTime = 0, referenceTime = 0;
      uint64_t rounds = 0;
      for (auto _ : state)
      {
         std::string error;
         const double reference = timeBatch(kReference, error);
         const double batch = timeBatch(channels, error);
         if (reference < 0 || batch < 0)
         {
            state.SkipWithError(error.c_str());
            return;
         }
         referenceTime += reference;
         batchTime += batch;
         ++rounds;
      }
      state.counters["batch_ms"] = batchTime / static_cast<double>(rounds);
      state.counters["batch_us_per_channel"] = 1000.0 * batchTime / static_cast<double>(rounds) / (channels + kAdded);
      state.counters["batch_vs_250"] = batchTime / referenceTime;
   }
   BENCHMARK(BM_BatchAdd50)->Arg(10)->Arg(100)->Arg(250)->Arg(1000)->Arg(2000)->Arg(10000)->Iterations(2)
      ->Unit(benchmark::kMillisecond);

   constexpr uint32_t kBatchPeriodMs = 10;
   constexpr double kGiveUpSeconds = 60;

   // Whether every item of the manager is in its running task.
   bool settled(nQVSRVR100::tTaskManager* manager, uint32_t items)
   {
      tStatus2 status;
      nPAL::tVector<nQVSRVR100::tItem*> inTask;
      manager->copyItemsInTask(inTask, status);
      return status.isNotFatal() && inTask.size() == items && !manager->hasPendingRequests() &&
             manager->getState() == nQVSRVR100::kManagerStateRunning;
   }

   void BM_SettleItems(benchmark::State& state)
   {
      const auto items = static_cast<uint32_t>(state.range(0));
      nQVBench::useAnalogStore(items, 0);
      std::vector<std::u16string> names;
      for (uint32_t i = 0; i < items; ++i) names.push_back(nQVBench::channelName("ai", i));
      double settleTime = 0, longestAdd = 0;
      uint64_t rounds = 0;
      bool allSettled = true;
      for (auto _ : state)
      {
         tStatus2 status;
         nQVSRVR100::tIOManager* io = nQVSRVR100::tIOManager::getInstance(status);
         const uint32_t batchPeriod = nQVSRVR100::nProcessSettings::batchPeriod.exchange(kBatchPeriodMs);
         io->refreshZEBItemList(status);
         std::vector<nQVSRVR100::tItemHandle> handles(items);
         const auto start = tClock::now();
         for (uint32_t i = 0; i < items && status.isNotFatal(); ++i)
         {
            const auto before = tClock::now();
            io->AddItem(reinterpret_cast<const unsigned short*>(names[i].c_str()), nQVSRVR100::kItemDataTypeF64,
                        handles[i], nullptr, status);
            longestAdd = std::max(longestAdd, milliseconds(tClock::now() - before));
         }
         bool done = false;
         if (status.isNotFatal())
         {
            nQVSRVR100::tTaskManager* manager = handles[0].item->taskManager;
            while (!(done = settled(manager, items)) && milliseconds(tClock::now() - start) < kGiveUpSeconds * 1000)
            {
               std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
         }
         settleTime += milliseconds(tClock::now() - start);
         allSettled = allSettled && done;
         nQVSRVR100::nProcessSettings::batchPeriod.store(batchPeriod);
         const bool failed = status.isFatal();
         const std::string text = status.toString();
         nQVSRVR100::tIOManager::releaseInstance(status);
         if (failed)
         {
            state.SkipWithError(("an addition failed: " + text).c_str());
            return;
         }
         ++rounds;
      }
      state.counters["settle_periods"] = settleTime / static_cast<double>(rounds) / kBatchPeriodMs;
      state.counters["settled"] = allSettled ? 1 : 0;
      state.counters["max_add_ms"] = longestAdd;
      state.counters["max_add_periods"] = longestAdd / kBatchPeriodMs;
   }
   BENCHMARK(BM_SettleItems)->Arg(10)->Arg(100)->Arg(1000)->Arg(4096)->Iterations(1)->Unit(benchmark::kMillisecond);
}
