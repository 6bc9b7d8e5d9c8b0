// tSpyLogTable: turns the lines of a capture log into table rows, one call a
// row, and keeps the rows that pass the filters. A task handle is compared as
// a number, so that "0x1F", "1f" and "0x000000000000001f" name the same task
// whether the log came from a 32-bit or a 64-bit process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
   };

   class tSpyLogTable
   {
   public:
      explicit tSpyLogTable(tFilter filter, size_t errorWidth = 60);

      // Adds one log line; false when it is not a call record (it is then
      // counted as skipped). Rows that the filter rejects are dropped.
      bool addLine(const std::string& line);

      const std::vector<tRow>& rows() const noexcept { return _rows; }
      size_t skippedLines() const noexcept { return _skipped; }

      // The rows as aligned text with a heading line.
      std::string render() const;

      // A handle as "0x..." or plain hexadecimal digits; nothing when it is
      // not one.
      static std::optional<uint64_t> parseHandle(const std::string& text);

   private:
      tFilter _filter;
      size_t _errorWidth;
      std::vector<tRow> _rows;
      size_t _skipped = 0;
   };
}
