/*
 * Parses a capture log line by line and prints the calls that were kept as aligned columns.
 * addLine sorts each line into run line, call record or neither; readCall checks a record and
 * fills a row through the helpers, which report a malformed field by returning false instead of
 * throwing. The filters run only on complete rows, so a bad record is counted as skipped whatever
 * the filter. The run counter is shared state: a call belongs to the run counted last, so lines
 * must be added in file order. render then measures the kept rows and pads them.
 */
#include "tSpyLogTable.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

namespace nSpyLogView
{
   namespace
   {
      using nlohmann::json;

      // A whole number of the JSON value within [low, high]; nothing for any
      // other value (text, a fraction, a number out of range), so that no
      // conversion of the log's numbers can overflow.
      std::optional<int64_t> wholeNumber(const json& value, int64_t low, int64_t high)
      {
         // Must come first, because is_number_integer is also true for unsigned values, and one
         // above INT64_MAX would not fit the signed read below. Low is not tested here, so it must
         // not be above 0, and high must not be negative.
         if (value.is_number_unsigned())
         {
            const uint64_t number = value.get<uint64_t>();
            if (number > static_cast<uint64_t>(high)) return std::nullopt;
            return static_cast<int64_t>(number);
         }
         if (value.is_number_integer())
         {
            const int64_t number = value.get<int64_t>();
            if (number < low || number > high) return std::nullopt;
            return number;
         }
         return std::nullopt;
      }

      // A value as the table shows it: text unquoted, numbers compact,
      // attribute pairs as identifier=value, arrays in brackets. False when
      // the value breaks the record format (an attribute pair whose fields
      // are not 32-bit whole numbers).
      bool showValue(const json& value, std::string& text)
      {
         if (value.is_string())
         {
            text = value.get<std::string>();
            return true;
         }
         if (value.is_number_float())
         {
            // Ten significant digits with sign, point and exponent fit well within 32 characters.
            // Whole numbers do not come here; they reach dump() at the end.
            char number[32];
            std::snprintf(number, sizeof number, "%.10g", value.get<double>());
            text = number;
            return true;
         }
         if (value.is_object() && value.contains("attribute") && value.contains("value"))
         {
            // Attribute 4096 with value -1 shows as 0x1000=-1. The range checks make the narrowing
            // casts below exact.
            const auto attribute = wholeNumber(value["attribute"], 0, UINT32_MAX);
            const auto attributeValue = wholeNumber(value["value"], INT32_MIN, INT32_MAX);
            if (!attribute || !attributeValue) return false;
            char pair[48];
            std::snprintf(pair, sizeof pair, "0x%X=%d", static_cast<uint32_t>(*attribute),
                          static_cast<int32_t>(*attributeValue));
            text = pair;
            return true;
         }
         if (value.is_array())
         {
            text = "[";
            for (size_t i = 0; i < value.size(); ++i)
            {
               std::string element;
               // One bad element, at any depth, rejects the whole array and with it the log line.
               if (!showValue(value[i], element)) return false;
               if (i != 0) text += ",";
               text += element;
            }
            text += "]";
            return true;
         }
         // Whole numbers, booleans, null and other objects appear as their JSON text.
         text = value.dump();
         return true;
      }

      // Width counts bytes, dots included: 20 ASCII characters at width 10 become 7 and "...". If
      // the cut falls on a continuation byte (10xxxxxx), it moves back to the start of that
      // character, so the result can be shorter than the width.
      std::string shorten(const std::string& text, size_t width)
      {
         if (text.size() <= width) return text;
         // Keep whole UTF-8 characters.
         size_t cut = width > 3 ? width - 3 : 0;
         while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
         return text.substr(0, cut) + "...";
      }

      // Keeps what follows the first 'T' and drops a closing 'Z', so a stamp ending in
      // T12:30:45.5Z gives 12:30:45.5. Text without a 'T' is kept from its start.
      std::string clockTime(const std::string& time)
      {
         const size_t t = time.find('T');
         std::string clock = t == std::string::npos ? time : time.substr(t + 1);
         if (!clock.empty() && clock.back() == 'Z') clock.pop_back();
         return clock;
      }

      // The records of "params" or "results" (absent: none); false when they
      // are not an array of records with a name.
      bool appendRecords(const json& call, const char* key, std::string& text, std::string& task)
      {
         const auto records = call.find(key);
         if (records == call.end()) return true;
         if (!records->is_array()) return false;
         for (const json& record : *records)
         {
            if (!record.is_object()) return false;
            const auto name = record.find("name");
            if (name == record.end() || !name->is_string()) return false;
            std::string shown;
            const auto value = record.find("value");
            // A record without a value is shown as null rather than rejected.
            if (!showValue(value != record.end() ? *value : json(), shown)) return false;
            // The handle goes to its own column and not into the arguments. A later one replaces
            // an earlier one, so with params read before results, a handle among the results wins.
            if (*name == "taskHandle")
            {
               task = shown;
               continue;
            }
            if (!text.empty() && text.back() != ' ') text += " ";
            text += name->get<std::string>() + "=" + shown;
         }
         return true;
      }

      // A text field (absent: ""); false when it is present and not text.
      bool textField(const json& call, const char* key, std::string& text)
      {
         const auto field = call.find(key);
         if (field == call.end()) return true;
         if (!field->is_string()) return false;
         text = field->get<std::string>();
         return true;
      }

      // Text at or over the width is returned whole, never cut.
      std::string pad(const std::string& text, size_t width)
      {
         return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
      }
   }

   tSpyLogTable::tSpyLogTable(tFilter filter, size_t errorWidth) : _filter(std::move(filter)), _errorWidth(errorWidth)
   {
   }

   // The limit of 16 digits keeps the value within 64 bits, so the shifts lose nothing. "0x1F"
   // gives 1 * 16 + 15 = 31. A bare "0x" is too short to lose its prefix and fails at the 'x'.
   std::optional<uint64_t> tSpyLogTable::parseHandle(const std::string& text)
   {
      std::string digits = text;
      if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits = digits.substr(2);
      if (digits.empty() || digits.size() > 16) return std::nullopt;
      uint64_t value = 0;
      for (char c : digits)
      {
         int digit = -1;
         if (c >= '0' && c <= '9') digit = c - '0';
         if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
         if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
         if (digit < 0) return std::nullopt;
         value = (value << 4) | static_cast<uint64_t>(digit);
      }
      return value;
   }

   bool tSpyLogTable::addLine(const std::string& line)
   {
      // With exceptions turned off, broken JSON comes back as a discarded value, which readCall
      // rejects.
      const json call = json::parse(line, nullptr, false);
      // A line that also has a function is read as a call, even if it holds a run field.
      if (!call.is_discarded() && call.is_object() && call.contains("run") && !call.contains("function"))
      {
         if (!call["run"].is_object())
         {
            ++_skipped;
            return false;
         }
         ++_runs;
         return true;
      }
      tRow row;
      if (!readCall(call, row))
      {
         ++_skipped;
         return false;
      }
      // From here on a rejected row still returns true: the line was a valid record, so it must
      // not count as skipped.
      if (_filter.run && *_filter.run != _runs) return true;
      if (!_filter.function.empty() && row.function != _filter.function) return true;
      // A call without a handle parses to nothing, which differs from every number, so a task
      // filter drops it.
      if (_filter.task && parseHandle(row.task) != _filter.task) return true;
      if (_filter.failedOnly && !row.failed) return true;
      _rows.push_back(std::move(row));
      return true;
   }

   // The row may be partly filled when this returns false, so the caller must discard it. Only the
   // function name is required; other fields may be absent, but one of the wrong type fails the
   // record.
   bool tSpyLogTable::readCall(const json& call, tRow& row) const
   {
      if (call.is_discarded() || !call.is_object()) return false;
      const auto function = call.find("function");
      if (function == call.end() || !function->is_string()) return false;
      row.function = function->get<std::string>();

      std::string time;
      if (!textField(call, "time", time)) return false;
      row.time = clockTime(time);
      if (const auto thread = call.find("thread"); thread != call.end())
      {
         const auto number = wholeNumber(*thread, 0, UINT32_MAX);
         if (!number) return false;
         row.thread = static_cast<uint32_t>(*number);
      }

      std::string parameters, results;
      if (!appendRecords(call, "params", parameters, row.task) || !appendRecords(call, "results", results, row.task))
      {
         return false;
      }
      row.arguments = results.empty() ? parameters : parameters + " -> " + results;

      bool success = true;
      if (const auto field = call.find("success"); field != call.end())
      {
         if (!field->is_boolean()) return false;
         success = field->get<bool>();
      }
      if (const auto returned = call.find("retval"); returned != call.end())
      {
         const auto number = wholeNumber(*returned, INT32_MIN, INT32_MAX);
         if (!number) return false;
         row.hasReturnValue = true;
         row.returnValue = static_cast<int32_t>(*number);
         // Either sign is enough: success given as false, or a negative return value. A positive
         // return value alone is no failure.
         row.failed = !success || row.returnValue < 0;
      }

      std::string error;
      if (!textField(call, "extendedErrorInfo", error)) return false;
      // Shortening comes first; the replacement below swaps one character for one space, so the
      // length stays the same.
      row.error = shorten(error, _errorWidth);
      // Control characters would break the table's lines.
      std::replace_if(row.error.begin(), row.error.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; },
                      ' ');
      return true;
   }

   std::string tSpyLogTable::render() const
   {
      // The starting widths are the lengths of the headings, so a column is never narrower than
      // its title, even without rows.
      size_t functionWidth = 8, taskWidth = 4, argumentsWidth = 9;
      for (const tRow& row : _rows)
      {
         functionWidth = std::max(functionWidth, row.function.size());
         taskWidth = std::max(taskWidth, row.task.size());
         argumentsWidth = std::max(argumentsWidth, row.arguments.size());
      }
      std::string text = pad("time", 15) + "  " + pad("thread", 6) + "  " + pad("function", functionWidth) + "  " +
                         pad("task", taskWidth) + "  " + pad("arguments", argumentsWidth) + "  " + pad("retval", 8) +
                         "  error\n";
      for (const tRow& row : _rows)
      {
         // The dash tells a call without a return value from one that returned 0.
         const std::string returned = row.hasReturnValue ? std::to_string(row.returnValue) : "-";
         // Time, thread and retval have fixed widths; a longer value there is not cut but pushes
         // the rest of its own row to the right.
         std::string line = pad(row.time, 15) + "  " + pad(std::to_string(row.thread), 6) + "  " +
                            pad(row.function, functionWidth) + "  " + pad(row.task, taskWidth) + "  " +
                            pad(row.arguments, argumentsWidth) + "  " + pad(returned, 8) + "  " + row.error;
         while (!line.empty() && line.back() == ' ') line.pop_back();
         text += line + "\n";
      }
      return text;
   }
}
