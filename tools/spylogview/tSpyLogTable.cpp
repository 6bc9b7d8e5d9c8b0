#include "tSpyLogTable.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <nlohmann/json.hpp>

namespace nSpyLogView
{
   namespace
   {
      using nlohmann::json;

      // A value as the table shows it: text unquoted, numbers compact,
      // attribute pairs as identifier=value, arrays in brackets.
      std::string showValue(const json& value)
      {
         if (value.is_string()) return value.get<std::string>();
         if (value.is_number_float())
         {
            char text[32];
            std::snprintf(text, sizeof text, "%.10g", value.get<double>());
            return text;
         }
         if (value.is_object() && value.contains("attribute") && value.contains("value"))
         {
            char text[48];
            std::snprintf(text, sizeof text, "0x%X=%d", value["attribute"].get<uint32_t>(),
                          value["value"].get<int32_t>());
            return text;
         }
         if (value.is_array())
         {
            std::string text = "[";
            for (size_t i = 0; i < value.size(); ++i)
            {
               if (i != 0) text += ",";
               text += showValue(value[i]);
            }
            return text + "]";
         }
         return value.dump();
      }

      std::string shorten(const std::string& text, size_t width)
      {
         if (text.size() <= width) return text;
         // Keep whole UTF-8 characters.
         size_t cut = width > 3 ? width - 3 : 0;
         while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
         return text.substr(0, cut) + "...";
      }

      std::string clockTime(const std::string& time)
      {
         const size_t t = time.find('T');
         std::string clock = t == std::string::npos ? time : time.substr(t + 1);
         if (!clock.empty() && clock.back() == 'Z') clock.pop_back();
         return clock;
      }

      void appendRecords(const json& records, std::string& text, std::string& task)
      {
         if (!records.is_array()) return;
         for (const json& record : records)
         {
            const std::string name = record.value("name", "");
            const json value = record.contains("value") ? record["value"] : json();
            if (name == "taskHandle")
            {
               task = showValue(value);
               continue;
            }
            if (!text.empty() && text.back() != ' ') text += " ";
            text += name + "=" + showValue(value);
         }
      }

      std::string pad(const std::string& text, size_t width)
      {
         return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
      }
   }

   tSpyLogTable::tSpyLogTable(tFilter filter, size_t errorWidth) : _filter(std::move(filter)), _errorWidth(errorWidth)
   {
   }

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
      const json call = json::parse(line, nullptr, false);
      if (call.is_discarded() || !call.is_object() || !call.contains("function"))
      {
         ++_skipped;
         return false;
      }

      tRow row;
      row.time = clockTime(call.value("time", ""));
      row.thread = call.value("thread", 0u);
      row.function = call.value("function", "");
      std::string parameters, results;
      appendRecords(call.contains("params") ? call["params"] : json(), parameters, row.task);
      appendRecords(call.contains("results") ? call["results"] : json(), results, row.task);
      row.arguments = results.empty() ? parameters : parameters + " -> " + results;
      if (call.contains("retval"))
      {
         row.hasReturnValue = true;
         row.returnValue = call.value("retval", 0);
         row.failed = !call.value("success", true) || row.returnValue < 0;
      }
      row.error = shorten(call.value("extendedErrorInfo", ""), _errorWidth);
      // Control characters would break the table's lines.
      std::replace_if(row.error.begin(), row.error.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; },
                      ' ');

      if (!_filter.function.empty() && row.function != _filter.function) return true;
      if (_filter.task && parseHandle(row.task) != _filter.task) return true;
      if (_filter.failedOnly && !row.failed) return true;
      _rows.push_back(std::move(row));
      return true;
   }

   std::string tSpyLogTable::render() const
   {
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
         const std::string returned = row.hasReturnValue ? std::to_string(row.returnValue) : "-";
         std::string line = pad(row.time, 15) + "  " + pad(std::to_string(row.thread), 6) + "  " +
                            pad(row.function, functionWidth) + "  " + pad(row.task, taskWidth) + "  " +
                            pad(row.arguments, argumentsWidth) + "  " + pad(returned, 8) + "  " + row.error;
         while (!line.empty() && line.back() == ' ') line.pop_back();
         text += line + "\n";
      }
      return text;
   }
}
