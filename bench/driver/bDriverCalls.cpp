// The cost of the driver call frame: a wrapper against the same framework
// call made directly, measured in one run, with capture off and with capture
// on. Each iteration times a batch of direct calls and a batch of wrapper
// calls (alternating which goes first), so that both see the same machine
// load; the figures are reported as counters:
//
//   direct_ns, wrapper_ns  time per call
//   ratio                  wrapper time / direct time
//   overhead_ns            wrapper time - direct time, per call
//   allocs_per_call        platform allocations the wrapper makes beyond the direct call
//   news_per_call          operator new calls the wrapper makes beyond the direct call
//
// With capture on the argument N is the number of calls of one batch (a
// burst of N calls), and after the last round the benchmark waits until
// every recorded call is in the log file:
//   on_disk_ms             time from the end of the last burst until then
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "qvsrvru/nMiniDAQ.h"
#include "qvsrvru/tarvex/tTask.h"
#include "qvsrvr/driver/tInterleavedInputScalingStrategy.h"
#include "platform/services/nPALMemoryTesting.h"
#include "common/nAllocationCounter.h"
#include "qvsrvru/tarvex/nTarvexSettings.h"
#include "qvsrvru/tarvex/tStorageSession.h"


namespace
{
   using namespace nQVSRVR100::nMiniDAQ;
   using tClock = std::chrono::steady_clock;

   constexpr const char* kCaptureLog = "bench-driver-capture.jsonl";
   constexpr size_t kChannels = 4;

   // A running analog input task of a few channels of the system store.
   struct tAnalogTask
   {
      tAnalogTask()
      {
         tStatus2 status;
         nTarvex::iStorageSession* session =
            nTarvex::tStorageSessionBuilderAndBroker::getSession(nTarvex::tURL(), status);
         std::vector<tCaseInsensitiveBasicString> names;
         {
            nTarvex::tStorageSessionSpecReaderWithLock reader(session, status);
            nTarvex::tChannelSpecificationVector specifications;
            reader.appendAllChannelSpecifications(specifications, status);
            for (const nTarvex::tChannelSpecification& specification : specifications)
            {
               if (names.size() < kChannels &&
                   specification.getChannelType(status) == nTarvex::kChannelTypeAnalogInput &&
                   specification.isGlobal(status))
               {
                  names.push_back(specification.getNameRef());
               }
            }
         }
         nTarvex::tStorageSessionBuilderAndBroker::releaseSession(session, status);
         tCaseInsensitiveBasicString taskName;
         TarvexCreateTask(&task, taskName, tCaseInsensitiveBasicString(), status);
         for (const tCaseInsensitiveBasicString& name : names) TarvexAddGlobalChansToTask(task, name, status);
         TarvexTaskControl(task, Tarvex_Val_Task_Start, status);
         data.assign(names.size(), 0.0);
         if (status.isFatal() || names.size() != kChannels)
         {
            std::fprintf(stderr, "bench-driver: no task of %zu analog inputs: %s\n", kChannels,
                         status.toString().c_str());
            std::abort();
         }
      }
      ~tAnalogTask()
      {
         tStatus2 status;
         TarvexClearTask(task, status);
      }

      tTask* task = nullptr;
      tF64Vector data;
   };

   // Capture on for the scope, into a log file of the benchmark's own.
   struct tCaptureOn
   {
      tCaptureOn()
      {
         std::remove(kCaptureLog);
         nTarvex::nSettings::setCaptureLogPath(kCaptureLog);
         nTarvex::nSettings::setCaptureEnabled(true);
      }
      ~tCaptureOn()
      {
         nTarvex::nSettings::setCaptureEnabled(false);
         std::remove(kCaptureLog);
      }
   };

   // Lines in the file (0 when it does not exist).
   uint64_t countLines(const char* path)
   {
      std::FILE* file = std::fopen(path, "rb");
      if (file == nullptr) return 0;
      uint64_t lines = 0;
      char buffer[1 << 16];
      for (size_t read; (read = std::fread(buffer, 1, sizeof buffer, file)) != 0;)
      {
         for (size_t i = 0; i < read; ++i) lines += buffer[i] == '\n';
      }
      std::fclose(file);
      return lines;
   }

   // The calls of one batch: with capture on the benchmark's argument, else 64.
   int batchSize(benchmark::State& state, bool captureOn)
   {
      return captureOn ? static_cast<int>(state.range(0)) : 64;
   }

   template <class tDirect, class tWrapper>
   uint64_t compare(benchmark::State& state, int kBatch, tDirect&& direct, tWrapper&& wrapper)
   {
      uint64_t directNs = 0, wrapperNs = 0, calls = 0;
      int64_t extraAllocations = 0, extraNews = 0;
      bool directFirst = true;

      auto timeBatch = [&](auto& call, uint64_t& elapsed, int64_t& allocations, int64_t& news) {
         const uint64_t allocationsBefore = nPAL::nTesting::allocationCount();
         const uint64_t newsBefore = nQVBench::globalNewCount();
         const auto start = tClock::now();
         for (int i = 0; i < kBatch; ++i) call();
         elapsed += static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(tClock::now() - start).count());
         allocations += static_cast<int64_t>(nPAL::nTesting::allocationCount() - allocationsBefore);
         news += static_cast<int64_t>(nQVBench::globalNewCount() - newsBefore);
      };

      for (auto _ : state)
      {
         int64_t directAllocations = 0, directNews = 0, wrapperAllocations = 0, wrapperNews = 0;
         if (directFirst)
         {
            timeBatch(direct, directNs, directAllocations, directNews);
            timeBatch(wrapper, wrapperNs, wrapperAllocations, wrapperNews);
         }
         else
         {
            timeBatch(wrapper, wrapperNs, wrapperAllocations, wrapperNews);
            timeBatch(direct, directNs, directAllocations, directNews);
         }
         directFirst = !directFirst;
         extraAllocations += wrapperAllocations - directAllocations;
         extraNews += wrapperNews - directNews;
         calls += kBatch;
      }
      const double perCall = calls != 0 ? 1.0 / static_cast<double>(calls) : 0.0;
      state.counters["direct_ns"] = static_cast<double>(directNs) * perCall;
      state.counters["wrapper_ns"] = static_cast<double>(wrapperNs) * perCall;
      state.counters["ratio"] = directNs != 0 ? static_cast<double>(wrapperNs) / static_cast<double>(directNs) : 0.0;
      state.counters["overhead_ns"] = (static_cast<double>(wrapperNs) - static_cast<double>(directNs)) * perCall;
      state.counters["allocs_per_call"] = static_cast<double>(extraAllocations) * perCall;
      state.counters["news_per_call"] = static_cast<double>(extraNews) * perCall;
      state.SetItemsProcessed(static_cast<int64_t>(calls));
      return calls;
   }

   // Waits (at most 10 s) until the log holds a line for every wrapper call
   // made; the time it took, in milliseconds.
   void reportTimeToDisk(benchmark::State& state, uint64_t calls)
   {
      const auto start = tClock::now();
      while (countLines(kCaptureLog) < calls && tClock::now() - start < std::chrono::seconds(10))
      {
         std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      state.counters["on_disk_ms"] = std::chrono::duration<double, std::milli>(tClock::now() - start).count();
   }

   void runRead(benchmark::State& state, bool captureOn)
   {
      tAnalogTask analog;
      std::unique_ptr<tCaptureOn> capture = captureOn ? std::make_unique<tCaptureOn>() : nullptr;
      tStatus2 status;
      auto direct = [&] {
         nTarvex::iTaskReader* reader = analog.task->getReader();
         nQVSRVR100::tInterleavedInputScalingStrategy<double> strategy(nTarvex::kScaledFormatF64);
         strategy.setBuffer(analog.data.data());
         uint32_t samplesRead = 0;
         reader->read(nTarvex::kTransferKindAnalog, 1, strategy, samplesRead, 0, status);
         benchmark::DoNotOptimize(samplesRead);
      };
      auto wrapper = [&] { TarvexReadAnalogNChan1Samp1DF64(analog.task, analog.data, status); };
      const uint64_t calls = compare(state, batchSize(state, captureOn), direct, wrapper);
      if (captureOn) reportTimeToDisk(state, calls);
      if (status.isFatal()) state.SkipWithError(status.toString().c_str());
   }

   void runControl(benchmark::State& state, bool captureOn)
   {
      tAnalogTask analog;
      std::unique_ptr<tCaptureOn> capture = captureOn ? std::make_unique<tCaptureOn>() : nullptr;
      tStatus2 status;
      auto direct = [&] { nTarvex::MAPIControl(analog.task, nTarvex::kTaskActionVerify, status); };
      auto wrapper = [&] { TarvexTaskControl(analog.task, Tarvex_Val_Task_Verify, status); };
      const uint64_t calls = compare(state, batchSize(state, captureOn), direct, wrapper);
      if (captureOn) reportTimeToDisk(state, calls);
      if (status.isFatal()) state.SkipWithError(status.toString().c_str());
   }

   void BM_ReadAnalog_CaptureOff(benchmark::State& state) { runRead(state, false); }
   void BM_ReadAnalog_CaptureOn(benchmark::State& state) { runRead(state, true); }
   void BM_TaskControl_CaptureOff(benchmark::State& state) { runControl(state, false); }
   void BM_TaskControl_CaptureOn(benchmark::State& state) { runControl(state, true); }

   // With capture on every call writes a line to the log; a bounded number
   // of calls (about 20,000 for each size of burst) keeps the file small.
   BENCHMARK(BM_ReadAnalog_CaptureOff);
   BENCHMARK(BM_ReadAnalog_CaptureOn)->Arg(10)->Iterations(2000);
   BENCHMARK(BM_ReadAnalog_CaptureOn)->Arg(100)->Iterations(200);
   BENCHMARK(BM_ReadAnalog_CaptureOn)->Arg(1000)->Iterations(20);
   BENCHMARK(BM_ReadAnalog_CaptureOn)->Arg(10000)->Iterations(2);
   BENCHMARK(BM_TaskControl_CaptureOff);
   BENCHMARK(BM_TaskControl_CaptureOn)->Arg(10)->Iterations(2000);
   BENCHMARK(BM_TaskControl_CaptureOn)->Arg(10000)->Iterations(2);
}

BENCHMARK_MAIN();
