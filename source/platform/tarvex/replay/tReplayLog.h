// tReplayLog: one run of an API-call capture log, read for replaying. The log
// is one JSON object per line: a run record ({"run":{...}}) begins each run,
// the call lines after it belong to that run, and lines before the first run
// record (logs written before runs were recorded) form run 0. Each call line
// of the chosen run becomes a tRecordedCall with what a replay compares (the
// parameters the driver sees) and what it answers (results, return value,
// extended error text, the place the code was recorded), ordered by "seq".
//
// Lines that are not JSON objects (a line cut short when a process died) and
// calls of wrappers the replay does not know are counted and left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qvsrvru/tStatus2.h"

namespace nTarvex
{
   // The driver call wrappers of a log, by what the framework sees of them.
   enum class tCallKind : uint8_t
   {
      kCreateTask,
      kAddChannels,
      kControl,
      kClearTask,
      kGetTaskChannels,
      kReadAnalog,
      kReadCounter,
      kReadDigital,
      kWriteAnalog,
      kWriteDigital,
      kWriteCounterFrequency,
      kWriteCounterTime,
      kWriteCounterTicks,
      kSetTimingType,
      kSetSampleMode,
      kSetChannelsToRead,
      kGetAttribute,
   };

   // What a call's parameters (or its data) hold, in one form for comparing:
   // a text, numbers, or bytes (digital line levels).
   struct tCallValues
   {
      std::string text;
      std::vector<double> numbers;
      std::vector<uint8_t> bytes;
   };

   // Numbers compare by value, and NaN equals NaN.
   bool sameValues(const tCallValues& a, const tCallValues& b) noexcept;

   // The wrapper's name of a kind of call ("TarvexTaskControl").
   const char* functionName(tCallKind kind, uint32_t attribute) noexcept;
   // The call as a message shows it: "TarvexTaskControl(action=Tarvex_Val_Task_Start)".
   std::string describeCall(tCallKind kind, uint32_t attribute, const tCallValues& parameters, uint32_t count);

   struct tRecordedCall
   {
      uint32_t seq = 0;
      uint32_t line = 0;               // line number in the file, from 1
      std::string function;
      tCallKind kind = tCallKind::kCreateTask;
      uint32_t attribute = 0;          // kGetAttribute: the identifier
      uint64_t handle = 0;             // the task handle parameter (0: none or null)

      tCallValues parameters;          // what the replay compares
      uint32_t valueCount = 0;         // "data.size": channel buffers of a transfer
      bool digitalSummaryOnly = false; // digital data: only the one-byte summary of each channel

      std::string createdName;         // kCreateTask: the name the task got
      uint64_t createdHandle = 0;      // kCreateTask: the new handle
      tCallValues data;                // reads: the values delivered; getters: the value
      std::vector<uint8_t> lineCounts; // digital transfers: lines of each channel buffer
      bool hasSamples = false;
      uint32_t samples = 0;            // numSampsPerChanRead / numSampsPerChanWritten

      bool hasReturnValue = false;
      int32_t returnValue = 0;
      std::string extendedErrorInfo;
      bool hasPlace = false;           // "statusRecordedBy" was recorded
      std::string component;
      std::string sourceFile;
      int32_t sourceLine = 0;
   };

   struct tRunRecord
   {
      bool present = false;            // false for run 0 and logs without run records
      std::string process;
      int64_t pid = 0;
      std::string started;
      std::string version;
   };

   class tReplayLog
   {
   public:
      static constexpr int32_t kLastRun = -1;

      // Reads the file and keeps the calls of one run (kLastRun: the last one
      // in the file). An unreadable file, a run that is not there or a run
      // without a call record -209029 with a text that says which.
      void load(const std::string& path, int32_t run, tStatus2& status);

      const std::vector<tRecordedCall>& calls() const noexcept { return _calls; }
      // Hands the calls over (the log keeps none).
      std::vector<tRecordedCall> takeCalls() noexcept { return std::move(_calls); }
      int32_t runNumber() const noexcept { return _run; }
      uint32_t runCount() const noexcept { return _runCount; }
      const tRunRecord& runRecord() const noexcept { return _record; }
      uint32_t skippedLines() const noexcept { return _skippedLines; }
      uint32_t unknownCalls() const noexcept { return _unknownCalls; }

   private:
      std::vector<tRecordedCall> _calls;
      int32_t _run = 0;
      uint32_t _runCount = 0;
      tRunRecord _record;
      uint32_t _skippedLines = 0;
      uint32_t _unknownCalls = 0;
   };
}
