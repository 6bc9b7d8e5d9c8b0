// Replay of an API-call capture log. While a replay runs, the framework
// answers the driver calls on the tasks it creates from one run of a capture
// log instead of from its signal models, and the system store is the store
// derived from the devices and channels that the log names. Calls that do
// not fit the log are recorded as divergences.
//
// Replay is off unless something names a log: the settings ("replay" in
// tarvex.json, read when the module is loaded) or start() below. Tasks that
// existed before the replay started stay with the simulation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qvsrvru/tStatus2.h"
#include "qvsrvru/tarvex/nTarvexTypes.h"
#include "qvsrvru/tarvex/tarvexExport.h"

namespace nTarvex::nReplay
{
   // Runs of a log are numbered 1, 2, ... in file order; the calls before the
   // first run record of an older log are run 0.
   constexpr int32_t kLastRun = -1;

   struct tOptions
   {
      std::string logPath;
      int32_t run = kLastRun;
      bool strict = false;   // the first divergence stops the replay
   };

   // Reads the log, takes the run, installs the derived store and starts
   // answering calls from it (a replay that ran before is ended first). A log
   // that cannot be read or has no such run records -209029 and leaves the
   // framework as it was.
   TARVEX_API void start(const tOptions& options, tStatus2& status);
   // Ends the replay and puts back the system store the settings name.
   TARVEX_API void stop() noexcept;
   TARVEX_API bool isActive() noexcept;

   // The replayed run.
   struct tRunInfo
   {
      int32_t run = 0;
      uint32_t runCount = 0;          // run records in the file
      bool hasRunRecord = false;
      std::string process;
      int64_t pid = 0;
      std::string started;
      std::string version;
      uint32_t skippedLines = 0;      // lines that are not JSON objects
      uint32_t unknownCalls = 0;      // calls of wrappers a replay does not know
      uint32_t unboundCalls = 0;      // calls on tasks the run did not create
   };
   TARVEX_API tRunInfo runInfo();

   // A channel of the derived store, in store order.
   struct tChannel
   {
      std::string name;
      tChannelType type = 0;
      uint32_t lines = 0;             // digital channels
      int32_t outputType = 0;         // counter outputs: kCOOutput*, 0 when the log does not tell
      std::string device;
      bool typeGuessed = false;       // the log's calls did not show the type
   };
   TARVEX_API std::vector<tChannel> channels();
   TARVEX_API std::string storeText();

   // A recorded call of the run, in the order the calls began. task is the
   // recorded task's number in creation order (-1: a creation, or a call
   // without a task); position is the call's place among that task's calls
   // (for a creation, among the creations). channels: the task's channels at
   // the call, in task order. values: what a write wrote, what a read or a
   // getter gave, a setter's value; lines: the line levels of a digital
   // transfer, lineCounts the lines of each channel.
   struct tCall
   {
      uint32_t seq = 0;
      uint32_t line = 0;
      std::string function;
      int32_t task = -1;
      uint32_t position = 0;
      int32_t createdTask = -1;       // a creation: the task it made
      std::vector<std::string> channels;
      std::string text;               // channel names, a task name
      std::vector<double> values;
      std::vector<uint8_t> lines;
      std::vector<uint8_t> lineCounts;
      int32_t returnValue = 0;
   };
   TARVEX_API std::vector<tCall> calls();
   // The recorded tasks' names, in creation order.
   TARVEX_API std::vector<std::string> recordedTasks();
   // The position of the next call the replay expects of a recorded task
   // (-1: of the creations); the number of its calls when all are answered.
   TARVEX_API uint32_t nextPosition(int32_t task);

   struct tProgress
   {
      uint64_t recordedCalls = 0;     // calls of the run that a replay can answer
      uint64_t replayedCalls = 0;     // of those, answered
      uint64_t divergences = 0;
      bool stopped = false;           // strict mode met a divergence
      bool finished = false;
   };
   TARVEX_API tProgress progress();

   // expected and made read "TarvexTaskControl(action=Tarvex_Val_Task_Start)";
   // "(none)" stands for a call the log does not have, or one never made.
   struct tDivergence
   {
      uint32_t seq = 0;               // of the expected call (0: none)
      uint32_t line = 0;              // its line in the log
      std::string task;               // the recorded task's name
      std::string expected;
      std::string made;
   };
   // The first divergences, at most most of them (the first 100 are kept).
   TARVEX_API std::vector<tDivergence> divergences(size_t most = 100);
   // Counts the calls that were never made as missing divergences; the
   // replay answers no call after it (-209030).
   TARVEX_API void finish();
}
