// Replay against recording of the same session of driver calls, in one run:
// each iteration makes the session's calls through the wrappers with capture
// on (the simulation answers and the capture library writes the log), then
// replays that log and makes the same calls again (the replay answers from
// the log, capture off). The session: an analog input task of four channels
// read many times, an analog output, a digital output and a counter output
// written now and then, each task created, set up and cleared. Counters:
//
//   record_calls_per_s   calls per second while recording
//   replay_calls_per_s   calls per second while replaying
//   ratio                replay speed / recording speed
//   load_us              reading a log and starting its replay, per iteration
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "qvsrvru/nMiniDAQ.h"
#include "qvsrvru/tarvex/nTarvexReplay.h"
#include "qvsrvru/tarvex/nTarvexSettings.h"

namespace
{
   using namespace nQVSRVR100::nMiniDAQ;
   using tClock = std::chrono::steady_clock;

   constexpr uint32_t kReads = 400;
   constexpr uint32_t kWriteEvery = 10;

   tTask* createTask(const std::vector<const char*>& channels, uint32_t activation, uint64_t& calls,
                     tStatus2& status)
   {
      tTask* task = nullptr;
      tCaseInsensitiveBasicString name;
      TarvexCreateTask(&task, name, tCaseInsensitiveBasicString(), status);
      for (const char* channel : channels)
      {
         TarvexAddGlobalChansToTask(task, tCaseInsensitiveBasicString::fromUTF8(channel), status);
      }
      TarvexTaskControl(task, activation, status);
      calls += channels.size() + 2;
      return task;
   }

   // The session's calls on the embedded default store; returns how many.
   uint64_t runSession(tStatus2& status)
   {
      uint64_t calls = 0;
      tTask* inputs = createTask({"Sine", "Ramp", "Square", "Noise"}, Tarvex_Val_Task_Start, calls, status);
      tTask* output = createTask({"Setpoint"}, Tarvex_Val_Task_Verify, calls, status);
      tTask* relays = createTask({"Relays"}, Tarvex_Val_Task_Verify, calls, status);
      tTask* pulses = createTask({"Pulse Train"}, Tarvex_Val_Task_Start, calls, status);
      tF64Vector values(4, 0.0);
      uint8_t lines[8] = {};
      const tBufferVector buffers{lines};
      const tU32Vector lineCounts{8};
      for (uint32_t read = 0; read < kReads; ++read)
      {
         TarvexReadAnalogNChan1Samp1DF64(inputs, values, status);
         ++calls;
         if (read % kWriteEvery != 0) continue;
         tF64Vector setpoint(1, static_cast<double>(read) / kReads);
         TarvexWriteAnalogNChan1Samp1DF64(output, setpoint, status);
         for (uint32_t line = 0; line < 8; ++line) lines[line] = static_cast<uint8_t>(((read / kWriteEvery) >> line) & 1u);
         TarvexWriteDigitalU8(relays, buffers, 1, lineCounts, status);
         TarvexWriteCtrFreqScalar(pulses, 1000.0 + read, 0.25, status);
         calls += 3;
      }
      for (tTask* task : {inputs, output, relays, pulses})
      {
         TarvexTaskControl(task, Tarvex_Val_Task_Stop, status);
         TarvexClearTask(task, status);
         calls += 2;
      }
      return calls;
   }

   double seconds(tClock::duration duration) { return std::chrono::duration<double>(duration).count(); }

   void BM_ReplayAgainstRecording(benchmark::State& state)
   {
      double recording = 0;
      double replaying = 0;
      double loading = 0;
      uint64_t calls = 0;
      uint32_t iteration = 0;
      for (auto _ : state)
      {
         // A log of its own each time: the capture library keeps its file open.
         const std::string log = "bench-replay-session-" + std::to_string(++iteration) + ".jsonl";
         std::remove(log.c_str());
         tStatus2 status;
         nTarvex::nSettings::setCaptureLogPath(log.c_str());
         nTarvex::nSettings::setCaptureEnabled(true);
         const auto recordStart = tClock::now();
         calls += runSession(status);
         recording += seconds(tClock::now() - recordStart);
         nTarvex::nSettings::setCaptureEnabled(false);

         const auto loadStart = tClock::now();
         nTarvex::nReplay::start(nTarvex::nReplay::tOptions{log}, status);
         loading += seconds(tClock::now() - loadStart);
         const auto replayStart = tClock::now();
         runSession(status);
         replaying += seconds(tClock::now() - replayStart);
         nTarvex::nReplay::finish();
         const uint64_t divergences = nTarvex::nReplay::progress().divergences;
         nTarvex::nReplay::stop();
         std::remove(log.c_str());
         if (status.isFatal() || divergences != 0)
         {
            state.SkipWithError(status.isFatal() ? status.toString().c_str() : "the replay diverged");
            return;
         }
      }
      const double recordRate = recording > 0 ? static_cast<double>(calls) / recording : 0;
      const double replayRate = replaying > 0 ? static_cast<double>(calls) / replaying : 0;
      state.counters["record_calls_per_s"] = recordRate;
      state.counters["replay_calls_per_s"] = replayRate;
      state.counters["ratio"] = recordRate > 0 ? replayRate / recordRate : 0;
      state.counters["load_us"] = loading * 1e6 / static_cast<double>(state.iterations());
      state.SetItemsProcessed(static_cast<int64_t>(calls));
   }

   // Every iteration writes a log of some hundred kilobytes and removes it.
   BENCHMARK(BM_ReplayAgainstRecording)->Iterations(20)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
