/*
 * Moves channel values between the command line's words, the item manager and printable text, with
 * tValue as the common form. Digital channels use its lines, one byte each, and the other kinds
 * use its numbers: one for an analog value, two for a pulse pair. For output, parseWrite() checks
 * the words before write() adds the item and sends them. For input, an item is added with add(),
 * then polled by read() or delivered through fromCallback(), and format() turns the result into
 * text. The channel's data type selects the branch at each step.
 */
#include "nChannelIO.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "nText.h"

using nQVSRVR100::tItemDataType;

namespace nQVIO::nChannelIO
{
   namespace
   {
      constexpr int32_t kWarningItemPending = 215500;   // the item waits for its task

      // The unsigned pair counts as a pulse because it holds high and low ticks. Types that match
      // neither this nor isLines() are handled as a single number when parsed and written.
      bool isPulse(tItemDataType type)
      {
         return type == nQVSRVR100::kItemDataTypePulseTimeF64 || type == nQVSRVR100::kItemDataTypePulseFrequencyF64 ||
                type == nQVSRVR100::kItemDataType1DU32;
      }

      bool isLines(tItemDataType type)
      {
         return type == nQVSRVR100::kItemDataType1DU8 || type == nQVSRVR100::kItemDataType1DBool ||
                type == nQVSRVR100::kItemDataTypeBool;
      }

      // An empty text needs its own test, because strtod then stops at the terminator and looks
      // successful. Overflow gives infinity, which the finite test refuses together with "nan" and
      // "inf".
      bool parseNumber(const std::string& text, double& value)
      {
         char* end = nullptr;
         value = std::strtod(text.c_str(), &end);
         return !text.empty() && end != nullptr && *end == '\0' && std::isfinite(value);
      }

      // Decimal, 0x... or 0b...; the packed lines of a digital channel.
      bool parsePacked(const std::string& text, uint64_t& value)
      {
         int base = 10;
         std::string digits = text;
         // The length test leaves a bare "0x" or "0b" in base 10, where it fails at its letter.
         if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) base = 16;
         if (text.size() > 2 && text[0] == '0' && (text[1] == 'b' || text[1] == 'B')) base = 2;
         // The prefix is cut off since strtoull does not understand "0b" in every C library.
         // "0b1101" is read as "1101" in base 2, which is 13.
         if (base != 10) digits = text.substr(2);
         // strtoull accepts a minus sign and wraps the result round to a large number, so signs
         // are refused first.
         if (digits.empty() || digits[0] == '-' || digits[0] == '+') return false;
         char* end = nullptr;
         value = std::strtoull(digits.c_str(), &end, base);
         return end != nullptr && *end == '\0';
      }

      uint64_t packLines(const std::vector<uint8_t>& lines)
      {
         uint64_t packed = 0;
         for (size_t line = 0; line < lines.size() && line < 64; ++line)
         {
            if (lines[line] != 0) packed |= uint64_t{1} << line;
         }
         return packed;
      }

      // Six significant digits without trailing zeros: 0.5 prints as "0.5" and 200 as "200".
      std::string number(double value)
      {
         char text[64];
         std::snprintf(text, sizeof text, "%g", value);
         return text;
      }

      // One read of the item's value in the channel's data type.
      void readOnce(nQVSRVR100::tIOManager& manager, const tChannel& channel, nQVSRVR100::tItemHandle& handle,
                    tValue& value, tStatus2& status)
      {
         // read() calls this again with the same value on each attempt, so without the reset the
         // elements added below would pile up.
         value = tValue{};
         const tItemDataType type = channel.dataType;
         if (type == nQVSRVR100::kItemDataTypeF64)
         {
            double number = 0.0;
            manager.ReadItemF64(handle, number, status);
            // Stored whatever the status says. After a failed read the value may be no more than
            // the zero set above, so callers must check the status before using it.
            value.numbers.push_back(number);
         }
         else if (type == nQVSRVR100::kItemDataTypeBool)
         {
            bool line = false;
            manager.ReadItemBool(handle, line, status);
            value.lines.push_back(line ? 1 : 0);
         }
         else if (type == nQVSRVR100::kItemDataType1DU8)
         {
            // The count goes in as the size of the buffer, and the lines are then resized to the
            // count as it stands after the call.
            uint32_t count = handle.getNumElements(status);
            value.lines.assign(count, 0);
            manager.ReadItem1DU8(handle, value.lines.data(), count, status);
            value.lines.resize(count);
         }
         else if (type == nQVSRVR100::kItemDataType1DBool)
         {
            uint32_t count = handle.getNumElements(status);
            // A plain array, because std::vector<bool> packs its elements and has no bool pointer
            // to hand out. The trailing parentheses set the elements to false.
            std::unique_ptr<bool[]> lines(new bool[count]());
            manager.ReadItem1DBool(handle, lines.get(), count, status);
            for (uint32_t line = 0; line < count; ++line) value.lines.push_back(lines[line] ? 1 : 0);
         }
         else if (type == nQVSRVR100::kItemDataType1DU32)
         {
            uint32_t pair[2] = {0, 0};
            uint32_t count = 2;
            manager.ReadItem1DU32(handle, pair, count, status);
            // A double holds every 32-bit count exactly, so widening the pair loses nothing.
            value.numbers = {static_cast<double>(pair[0]), static_cast<double>(pair[1])};
         }
         else
         {
            // Every data type not named above ends here and is read as a pair of doubles, which
            // suits the two floating-point pulse types.
            double pair[2] = {0.0, 0.0};
            uint32_t count = 2;
            manager.ReadItem1DF64(handle, pair, count, status);
            value.numbers = {pair[0], pair[1]};
         }
      }
   }

   // There is at least one word in the result, and empty words are kept: "0.5,200" gives two
   // words, "1," gives "1" and an empty one, and an empty text gives one empty word. The callers'
   // count and number checks can then reject them.
   std::vector<std::string> splitValue(const std::string& text)
   {
      std::vector<std::string> words;
      size_t start = 0;
      while (true)
      {
         const size_t comma = text.find(',', start);
         // A comma at the very end leaves start equal to the text's length, which substr() accepts
         // and answers with an empty string.
         words.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
         if (comma == std::string::npos) return words;
         start = comma + 1;
      }
   }

   // Works from the channel's description alone, without an item, so mistakes can be reported
   // before anything is added. The problem is set just when the result is false. asLines matters
   // for digital channels and is not looked at for the others.
   bool parseWrite(const tChannel& channel, const std::vector<std::string>& words, bool asLines, tValue& value,
                   std::string& problem)
   {
      value = tValue{};
      const std::string name = "\"" + channel.displayName + "\"";
      if (!isOutput(channel.type))
      {
         problem = name + ": " + std::string(channelTypeText(channel.type)) + " channels are not written; outputs are";
         return false;
      }
      // Pulse channels come before the test for a single word because they need two.
      if (isPulse(channel.dataType))
      {
         double first = 0.0;
         double second = 0.0;
         if (words.size() != 2 || !parseNumber(words[0], first) || !parseNumber(words[1], second))
         {
            problem = name + " takes two numbers: " +
                      (channel.dataType == nQVSRVR100::kItemDataTypePulseFrequencyF64 ? "duty cycle and frequency"
                       : channel.dataType == nQVSRVR100::kItemDataType1DU32          ? "high and low ticks"
                                                                                    : "high and low time");
            return false;
         }
         value.numbers = {first, second};
         return true;
      }
      if (words.size() != 1)
      {
         problem = name + " takes one value";
         return false;
      }
      if (isLines(channel.dataType))
      {
         if (asLines)
         {
            for (const char c : words[0])
            {
               if (c != '0' && c != '1')
               {
                  problem = words[0] + " is no string of lines (0 and 1, line 0 first)";
                  return false;
               }
               value.lines.push_back(c == '1' ? 1 : 0);
            }
            // An empty word runs through the loop without an error, so it is caught here.
            if (value.lines.empty())
            {
               problem = "no lines given";
               return false;
            }
            return true;
         }
         uint64_t packed = 0;
         if (!parsePacked(words[0], packed))
         {
            problem = words[0] + " is no number of packed lines (13, 0x0d or 0b1101)";
            return false;
         }
         // Spread over the lines once the channel's line count is known.
         value.numbers.push_back(static_cast<double>(packed));
         return true;
      }
      double number = 0.0;
      if (!parseNumber(words[0], number))
      {
         problem = words[0] + " is not a number";
         return false;
      }
      value.numbers.push_back(number);
      return true;
   }

   // A null callback adds the item without notifications, as write() does. The handle filled here
   // is what reading and writing the item need.
   void add(nQVSRVR100::tIOManager& manager, const tChannel& channel, nQVSRVR100::tItemHandle& handle,
            nQVSRVR100::iItemCallback* callback, tStatus2& status)
   {
      manager.AddItem(nQVTool::nText::units(channel.name), channel.dataType, handle, callback, status);
   }

   // Expects a value that parseWrite() accepted for the same channel, because the elements of
   // numbers are used below without a size check. The handle stays added afterwards for the caller
   // to use.
   void write(nQVSRVR100::tIOManager& manager, const tChannel& channel, const tValue& value,
              nQVSRVR100::tItemHandle& handle, tStatus2& status)
   {
      add(manager, channel, handle, nullptr, status);
      // Only a fatal status stops the write; a warning from adding the item does not.
      if (status.isFatal()) return;
      const tItemDataType type = channel.dataType;
      if (isLines(type))
      {
         std::vector<uint8_t> lines = value.lines;
         if (lines.empty() && !value.numbers.empty())
         {
            const auto packed = static_cast<uint64_t>(value.numbers[0]);
            // The element count comes from the handle, which is why the spreading waits until the
            // item has been added. Packed 13 on 8 lines becomes 1, 0, 1, 1, 0, 0, 0, 0.
            lines.assign(handle.getNumElements(status), 0);
            for (size_t line = 0; line < lines.size() && line < 64; ++line) lines[line] = (packed >> line) & 1;
         }
         if (type == nQVSRVR100::kItemDataType1DU8)
         {
            manager.WriteItem1DU8(handle, lines.data(), static_cast<uint32_t>(lines.size()), status);
         }
         else
         {
            // One element more than needed, so that flags[0] exists, as false, even when there are
            // no lines.
            std::unique_ptr<bool[]> flags(new bool[lines.size() + 1]());
            for (size_t line = 0; line < lines.size(); ++line) flags[line] = lines[line] != 0;
            if (type == nQVSRVR100::kItemDataTypeBool) manager.WriteItemBool(handle, flags[0], status);
            else manager.WriteItem1DBool(handle, flags.get(), static_cast<uint32_t>(lines.size()), status);
         }
      }
      else if (type == nQVSRVR100::kItemDataType1DU32)
      {
         // This branch must stay ahead of the isPulse() one, which is also true for this type and
         // would send doubles. Fractions are cut off: 2.9 ticks become 2.
         const uint32_t pair[2] = {static_cast<uint32_t>(value.numbers[0]), static_cast<uint32_t>(value.numbers[1])};
         manager.WriteItem1DU32(handle, pair, 2, status);
      }
      else if (isPulse(type))
      {
         manager.WriteItem1DF64(handle, value.numbers.data(), 2, status);
      }
      else
      {
         manager.WriteItemF64(handle, value.numbers[0], status);
      }
   }

   void read(nQVSRVR100::tIOManager& manager, const tChannel& channel, nQVSRVR100::tItemHandle& handle,
             double timeout, tValue& value, tStatus2& status)
   {
      // The steady clock keeps the timeout right when the wall clock is changed.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
      while (true)
      {
         // A fresh status for each attempt keeps the pending warnings of earlier attempts out of
         // the caller's status; only the last attempt is merged.
         tStatus2 attempt;
         readOnce(manager, channel, handle, value, attempt);
         // Anything but the pending warning, success or error, ends the wait at once. The deadline
         // is tested after the read, so a timeout of 0 still makes one attempt, and an item still
         // pending at the end passes its warning to the caller.
         if (attempt.getCode() != kWarningItemPending || std::chrono::steady_clock::now() >= deadline)
         {
            status.merge(attempt);
            return;
         }
         // Keeps the loop from spinning. A timeout of 0.5 seconds allows about 25 attempts, and
         // the last one may finish slightly after the deadline.
         std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
   }

   std::string format(const tChannel& channel, const tValue& value)
   {
      const tItemDataType type = channel.dataType;
      if (isLines(type))
      {
         std::string lines;
         for (const uint8_t line : value.lines) lines += line != 0 ? '1' : '0';
         const uint64_t packed = packLines(value.lines);
         char text[64];
         std::snprintf(text, sizeof text, " = %llu (0x%llx)", static_cast<unsigned long long>(packed),
                       static_cast<unsigned long long>(packed));
         return "lines " + lines + text;
      }
      // Two numbers mean a pulse pair, and the data type then supplies the labels and units.
      if (value.numbers.size() == 2)
      {
         if (type == nQVSRVR100::kItemDataTypePulseFrequencyF64)
         {
            return "duty cycle " + number(value.numbers[0]) + ", frequency " + number(value.numbers[1]) + " Hz";
         }
         if (type == nQVSRVR100::kItemDataType1DU32)
         {
            return "high " + number(value.numbers[0]) + " ticks, low " + number(value.numbers[1]) + " ticks";
         }
         return "high " + number(value.numbers[0]) + " s, low " + number(value.numbers[1]) + " s";
      }
      // A value that was never filled has no numbers and prints as a question mark.
      if (value.numbers.empty()) return "?";
      char text[64];
      // Counter values print without padding zeros, so 5 is "5", while an analog 5 is "5.000000".
      if (channel.type == kCounterInput) std::snprintf(text, sizeof text, "%g", value.numbers[0]);
      else std::snprintf(text, sizeof text, "%.6f", value.numbers[0]);
      std::string result = text;
      if (!channel.units.empty()) result += " " + channel.units;
      return result;
   }

   bool fromCallback(const tChannel& channel, tItemDataType dataType, const void* data, uint32_t count, tValue& value)
   {
      // Emptied first, so a false result leaves no old data behind.
      value = tValue{};
      // A digital item reports its lines as bytes whether it was added for
      // bytes or Bools; the other kinds report in the type they were added with.
      if (data == nullptr || isLines(dataType) != isLines(channel.dataType) ||
          isPulse(dataType) != isPulse(channel.dataType))
      {
         return false;
      }
      if (dataType == nQVSRVR100::kItemDataTypeF64)
      {
         // The count is in elements, not bytes, and is checked before the data is touched.
         if (count < 1) return false;
         value.numbers.push_back(*static_cast<const double*>(data));
      }
      else if (isLines(dataType))
      {
         // A Bool is one byte, as a line of 1DU8 is.
         const auto* bytes = static_cast<const uint8_t*>(data);
         // Copied, so the value does not depend on the callback's buffer afterwards. A count of 0
         // is accepted and gives no lines.
         value.lines.assign(bytes, bytes + count);
      }
      else if (dataType == nQVSRVR100::kItemDataType1DU32)
      {
         if (count < 2) return false;
         const auto* pair = static_cast<const uint32_t*>(data);
         value.numbers = {static_cast<double>(pair[0]), static_cast<double>(pair[1])};
      }
      else
      {
         // The remaining types are read as a pair of doubles, so fewer than two elements would
         // mean reading past the data.
         if (count < 2) return false;
         const auto* pair = static_cast<const double*>(data);
         value.numbers = {pair[0], pair[1]};
      }
      return true;
   }
}
