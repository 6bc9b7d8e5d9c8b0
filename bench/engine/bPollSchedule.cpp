// The reader thread of an analog input task of N channels at 1000 Hz, on the
// real clock, for a quarter of a second per iteration; the polls are counted
// by the callback of the channel whose value changes all the time (the
// driver's journal is off). Counter:
//   polls_per_slot: the polls made over the 1 ms slots that passed (1.0: every
//   slot polled; a reader that paused one period after each poll ended would
//   fall behind by the poll's own duration).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "nEngineJournal.h"
#include "qvsrvr/registry/nProcessSettings.h"
#include "qvsrvru/tIOManager.h"
#include "qvsrvru/tarvex/nTarvexTesting.h"
#include "tBenchEngine.h"

namespace
{
   using tClock = std::chrono::steady_clock;

   // Counts what it hears.
   struct tCounting final : nQVSRVR100::iItemCallback
   {
      void valueChanged(nQVSRVR100::tItemDataType, const void*, uint32_t, tStatus2&) override { ++heard; }
      std::atomic<uint64_t> heard{0};
   };

   // Dev1 with constants on ai0 to ai<inputs - 2> and a ramp (a new value at
   // every poll) on the last one, added last: once it reports, every channel
   // is in the task.
   void useRampStore(uint32_t inputs)
   {
      std::string json = R"({ "objects": [ { "class": "device", "name": "Dev1" } ], "channels": [)";
      for (uint32_t i = 0; i + 1 < inputs; ++i)
      {
         json += R"({ "name": "Dev1/ai)" + std::to_string(i) +
                 R"(", "type": "analogInput", "device": "Dev1", "signal": { "model": "constant", "value": 1 } },)";
      }
      json += R"({ "name": "Dev1/ai)" + std::to_string(inputs - 1) +
              R"(", "type": "analogInput", "device": "Dev1", "signal": { "model": "ramp", "low": 0, "high": 10, "period": 1 } })";
      nQVTest::nEngineJournal::replaceSystemStore(json + "] }");
   }

   void BM_PollSchedule(benchmark::State& state)
   {
      const auto channels = static_cast<uint32_t>(state.range(0));
      useRampStore(channels);
      nTarvex::nTesting::setJournalEnabled(false);
      tCounting polled;
      nQVSRVR100::nProcessSettings::batchPeriod.store(10);
      tStatus2 status;
      nQVSRVR100::tIOManager* io = nQVSRVR100::tIOManager::getInstance(status);
      io->refreshZEBItemList(status);
      for (uint32_t i = 0; i < channels; ++i)
      {
         nQVSRVR100::tItemHandle handle;
         const std::u16string name = nQVBench::channelName("ai", i);
         io->AddItem(reinterpret_cast<const unsigned short*>(name.c_str()), nQVSRVR100::kItemDataTypeF64, handle,
                     i + 1 == channels ? &polled : nullptr, status);
      }
      nQVSRVR100::tItemHandle rate;
      io->AddItem(reinterpret_cast<const unsigned short*>(u"Server Polling Rate"), nQVSRVR100::kItemDataTypeF64, rate,
                  nullptr, status);
      io->WriteItemF64(rate, 1000.0, status);
      // The batch takes the channels in; the first poll reports.
      const auto giveUp = tClock::now() + std::chrono::seconds(30);
      while (polled.heard.load() == 0 && tClock::now() < giveUp) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      double polls = 0, slots = 0;
      for (auto _ : state)
      {
         const uint64_t before = polled.heard.load();
         const auto start = tClock::now();
         std::this_thread::sleep_for(std::chrono::milliseconds(250));
         const auto elapsed = tClock::now() - start;
         polls += static_cast<double>(polled.heard.load() - before);
         slots += static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()) / 1000.0;
      }
      if (status.isFatal()) state.SkipWithError(status.toString().c_str());
      state.counters["polls_per_slot"] = polls / slots;
      nQVSRVR100::tIOManager::releaseInstance(status);
      nQVSRVR100::nProcessSettings::resetForTesting();
      nTarvex::nTesting::setJournalEnabled(true);
   }
   BENCHMARK(BM_PollSchedule)->Arg(64)->Arg(256)->Arg(1024)->Iterations(4)->Unit(benchmark::kMillisecond);
}
