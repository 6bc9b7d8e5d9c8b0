// ReadItemF64 through the facade, against the same work done directly:
//   output item: the facade read over reading the item's stored value
//     (facade_to_direct);
//   input item (8 channels in the task): the facade read over the bare driver
//     read of the same task (facade_to_driver).
#include <benchmark/benchmark.h>

#include <chrono>

#include "qvsrvru/nMiniDAQ.h"
#include "tBenchEngine.h"
#include "qvsrvru/tIOManager.h"
#include "qvsrvr/facade/tItem.h"
#include "qvsrvr/engine/tTaskManager.h"

namespace
{
   using tClock = std::chrono::steady_clock;

   // Whole nanoseconds are taken first and then made a double, so the sums below add up without
   // integer division.
   double nanoseconds(tClock::duration duration)
   {
      return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count());
   }

   // Adds the channel (and for an input runs the batch); null on failure.
   nQVSRVR100::tIOManager* prepare(nQVBench::tParkedThreads& parked, const char16_t* name,
                                   nQVSRVR100::tItemHandle& handle, bool input, tStatus2& status)
   {
      // Both benchmarks get the same store, eight inputs and one output, so they differ only in
      // the items they add.
      nQVBench::useAnalogStore(8, 1);
      nQVSRVR100::tIOManager* io = nQVSRVR100::tIOManager::getInstance(status);
      io->refreshZEBItemList(status);
      // Adds ai1 to ai7 beside the caller's ai0. That makes eight channels, the number of values
      // BM_ReadInputItem's driver read has room for.
      if (input)
      {
         for (uint32_t i = 1; i < 8; ++i)
         {
            nQVSRVR100::tItemHandle other;
            const std::u16string otherName = nQVBench::channelName("ai", i);
            io->AddItem(reinterpret_cast<const unsigned short*>(otherName.c_str()), nQVSRVR100::kItemDataTypeF64,
                        other, nullptr, status);
         }
      }
      io->AddItem(reinterpret_cast<const unsigned short*>(name), nQVSRVR100::kItemDataTypeF64, handle, nullptr, status);
      // With the clock parked, the threads do no work until time is advanced. This lets them run
      // the cycles of the next 1000 ms, among them the batch that takes the inputs in.
      if (input) parked.run(1000);
      return io;
   }

   void BM_ReadOutputItem(benchmark::State& state)
   {
      // Declared first, so destroyed last: the manual clock is in place before getInstance is
      // called and stays until after releaseInstance.
      nQVBench::tParkedThreads parked;
      tStatus2 status;
      nQVSRVR100::tItemHandle handle;
      nQVSRVR100::tIOManager* io = prepare(parked, u"Dev1/ao0", handle, false, status);
      double facadeTime = 0, directTime = 0, value = 0;
      for (auto _ : state)
      {
         const auto start = tClock::now();
         io->ReadItemF64(handle, value, status);
         // One clock reading ends the facade's interval and starts the direct one, so both
         // intervals carry about the same timing cost.
         const auto middle = tClock::now();
         value = handle.item->getValueF64(status);
         const auto end = tClock::now();
         // Makes the result count as used, so the compiler can't drop the reads.
         benchmark::DoNotOptimize(value);
         facadeTime += nanoseconds(middle - start);
         directTime += nanoseconds(end - middle);
      }
      if (status.isFatal()) state.SkipWithError(status.toString().c_str());
      state.counters["facade_ns"] = facadeTime / static_cast<double>(state.iterations());
      // A ratio of totals, so the iteration count cancels out: 900 ns against 300 ns gives 3.
      state.counters["facade_to_direct"] = facadeTime / directTime;
      nQVSRVR100::tIOManager::releaseInstance(status);
   }
   BENCHMARK(BM_ReadOutputItem);

   void BM_ReadInputItem(benchmark::State& state)
   {
      nQVBench::tParkedThreads parked;
      tStatus2 status;
      nQVSRVR100::tItemHandle handle;
      nQVSRVR100::tIOManager* io = prepare(parked, u"Dev1/ai0", handle, true, status);
      // The driver read below uses the item's own task, taken after prepare has run the batch, so
      // both sides read the same channels.
      nTarvex::tTask* task = handle.item->taskManager->getTask(status);
      // One element for each of the task's eight channels, allocated outside the timed part.
      nQVSRVR100::tF64Vector buffer(8, 0.0);
      double facadeTime = 0, driverTime = 0, value = 0;
      for (auto _ : state)
      {
         const auto start = tClock::now();
         io->ReadItemF64(handle, value, status);
         const auto middle = tClock::now();
         nQVSRVR100::nMiniDAQ::TarvexReadAnalogNChan1Samp1DF64(task, buffer, status);
         const auto end = tClock::now();
         benchmark::DoNotOptimize(value);
         facadeTime += nanoseconds(middle - start);
         driverTime += nanoseconds(end - middle);
      }
      // Any code but zero fails this run, where BM_ReadOutputItem stops only at a fatal status.
      if (status.getCode() != 0) state.SkipWithError(status.toString().c_str());
      state.counters["facade_ns"] = facadeTime / static_cast<double>(state.iterations());
      state.counters["facade_to_driver"] = facadeTime / driverTime;
      nQVSRVR100::tIOManager::releaseInstance(status);
   }
   BENCHMARK(BM_ReadInputItem);
}

BENCHMARK_MAIN();
