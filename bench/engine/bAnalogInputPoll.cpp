// One poll of an analog input task of N channels against a bare loop that
// makes the same driver read on the same task and one compare per channel,
// interleaved in one run (in batches of about 4096 channels each). Counters:
//   poll_ns_per_channel, bare_ns_per_channel: whole cycle, per channel;
//   read_ns_per_channel: the driver read alone;
//   poll_to_bare: poll / bare loop; own_work_ratio: (poll - read) / (bare - read);
//   platform_allocs_per_poll, new_calls_per_poll: allocations in the poll.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "common/nAllocationCounter.h"
#include "qvsrvru/nMiniDAQ.h"
#include "qvsrvr/registry/nProcessSettings.h"
#include "platform/services/nPALMemoryTesting.h"
#include "qvsrvr/analog/tAITaskManager.h"
#include "tBenchEngine.h"
#include "qvsrvr/facade/tItem.h"

namespace
{
   using tClock = std::chrono::steady_clock;
   using nQVSRVR100::tCaseInsensitiveBasicString;

   double nanoseconds(tClock::duration duration)
   {
      return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count());
   }

   void BM_AnalogInputPoll(benchmark::State& state)
   {
      const auto channels = static_cast<uint32_t>(state.range(0));
      nQVBench::tParkedThreads parked;
      nQVBench::useAnalogStore(channels, 0);

      tStatus2 status;
      auto* manager = nPAL::newObject<nQVSRVR100::tAITaskManager>(status, tCaseInsensitiveBasicString(), status);
      for (uint32_t i = 0; i < channels && status.isNotFatal(); ++i)
      {
         nQVSRVR100::tItemHandle handle;
         manager->createItem(tCaseInsensitiveBasicString(nQVBench::channelName("ai", i)), {}, nullptr,
                             nQVSRVR100::kItemDataTypeF64, handle, status);
      }
      manager->processPendingRequests();
      if (status.isFatal() || manager->getState() != nQVSRVR100::kManagerStateRunning)
      {
         state.SkipWithError(("the task did not start: " + status.toString()).c_str());
         delete manager;
         return;
      }
      nTarvex::tTask* task = manager->getTask(status);
      nQVSRVR100::tF64Vector bare(channels, 0.0), previous(channels, -1.0);

      // Each round times a batch of polls, a batch of bare loops and a batch
      // of reads alone (about 4096 channels' worth each), in an order that
      // changes from round to round, so that all three see the same machine.
      const uint32_t batch = std::max<uint32_t>(1, 4096 / channels);
      double pollTime = 0, bareTime = 0, readTime = 0;
      uint64_t polls = 0, platformAllocations = 0, newCalls = 0, changes = 0;
      uint32_t round = 0;
      bool failed = false;
      auto timePolls = [&] {
         const uint64_t platformBefore = nPAL::nTesting::allocationCount();
         const uint64_t newBefore = nQVBench::globalNewCount();
         const auto start = tClock::now();
         for (uint32_t k = 0; k < batch; ++k)
         {
            tStatus2 pollStatus;
            manager->poll(pollStatus);
            failed = failed || pollStatus.isFatal();
         }
         pollTime += nanoseconds(tClock::now() - start);
         platformAllocations += nPAL::nTesting::allocationCount() - platformBefore;
         newCalls += nQVBench::globalNewCount() - newBefore;
      };
      auto timeBare = [&] {
         const auto start = tClock::now();
         for (uint32_t k = 0; k < batch; ++k)
         {
            tStatus2 bareStatus;
            nQVSRVR100::nMiniDAQ::TarvexReadAnalogNChan1Samp1DF64(task, bare, bareStatus);
            failed = failed || bareStatus.isFatal();
            for (uint32_t i = 0; i < channels; ++i)
            {
               if (bare[i] != previous[i])
               {
                  previous[i] = bare[i];
                  ++changes;
               }
            }
         }
         bareTime += nanoseconds(tClock::now() - start);
      };
      auto timeRead = [&] {
         const auto start = tClock::now();
         for (uint32_t k = 0; k < batch; ++k)
         {
            tStatus2 readStatus;
            nQVSRVR100::nMiniDAQ::TarvexReadAnalogNChan1Samp1DF64(task, bare, readStatus);
         }
         readTime += nanoseconds(tClock::now() - start);
      };
      for (auto _ : state)
      {
         switch (round++ % 3)
         {
         case 0: timePolls(), timeBare(), timeRead(); break;
         case 1: timeBare(), timeRead(), timePolls(); break;
         default: timeRead(), timePolls(), timeBare(); break;
         }
         polls += batch;
         benchmark::DoNotOptimize(changes);
         if (failed)
         {
            state.SkipWithError("a read failed");
            break;
         }
      }
      const double perChannel = static_cast<double>(polls) * channels;
      state.counters["poll_ns_per_channel"] = pollTime / perChannel;
      state.counters["bare_ns_per_channel"] = bareTime / perChannel;
      state.counters["read_ns_per_channel"] = readTime / perChannel;
      state.counters["poll_to_bare"] = pollTime / bareTime;
      state.counters["own_work_ratio"] = bareTime > readTime ? (pollTime - readTime) / (bareTime - readTime) : 0.0;
      state.counters["platform_allocs_per_poll"] = static_cast<double>(platformAllocations) / static_cast<double>(polls);
      state.counters["new_calls_per_poll"] = static_cast<double>(newCalls) / static_cast<double>(polls);
      delete manager;
   }
   BENCHMARK(BM_AnalogInputPoll)->Arg(1)->Arg(10)->Arg(16)->Arg(100)->Arg(1000)->Arg(4096)->Arg(10000)->Unit(benchmark::kMicrosecond);
}
