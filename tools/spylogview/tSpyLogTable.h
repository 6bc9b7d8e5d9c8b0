// tSpyLogTable: turns the lines of a capture log into table rows, one call a
// row, and keeps the rows that pass the filters. A task handle is compared as
// a number, so that "0x1F", "1f" and "0x000000000000001f" name the same task
// whether the log came from a 32-bit or a 64-bit process.
//
// A log holds runs: each time a process opens the log it writes a line
// {"run":{...}}, and the calls after it belong to that run. Runs are numbered
// 1, 2, ... in file order; calls before the first run line (older logs) form
// run 0. A line that is not a call record, or one whose fields have another
// type or a number out of their range, is skipped and counted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace nSpyLogView
{
   struct tRow
   {
      std::string time;          // hh:mm:ss.uuuuuu
      uint32_t thread = 0;
      std::string function;
      std::string task;          // the task handle, "" when the call has none
      std::string arguments;     // parameters, then "->" and the results
      int32_t returnValue = 0;
      bool hasReturnValue = false;
      bool failed = false;
      std::string error;         // the extended error information, shortened
   };

   struct tFilter
   {
      std::string function;                 // exact wrapper name, "" for any
      std::optional<uint64_t> task;         // task handle
      bool failedOnly = false;
      std::optional<uint32_t> run;          // only the calls of this run
   };

   class tSpyLogTable
   {
   public:
      explicit tSpyLogTable(tFilter filter, size_t errorWidth = 60);

      // Adds one log line; false when it is neither a call record nor a run
      // line (it is then counted as skipped). Rows that the filter rejects
      // are dropped.
      bool addLine(const std::string& line);

      const std::vector<tRow>& rows() const noexcept { return _rows; }
      size_t skippedLines() const noexcept { return _skipped; }
      // Run lines seen so far: the number of the current run.
      uint32_t runs() const noexcept { return _runs; }

      // The rows as aligned text with a heading line.
      std::string render() const;

      // A handle as "0x..." or plain hexadecimal digits; nothing when it is
      // not one.
      static std::optional<uint64_t> parseHandle(const std::string& text);

   private:
      bool readCall(const nlohmann::json& call, tRow& row) const;

      tFilter _filter;
      size_t _errorWidth;
      std::vector<tRow> _rows;
      size_t _skipped = 0;
      uint32_t _runs = 0;
   };
}
