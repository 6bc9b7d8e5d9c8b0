/*
 * Holds one captured call in a single byte buffer and later renders it as a JSON object. The
 * buffer starts with the function name; each record follows as a header, its name and its value
 * bytes, packed without gaps. begin resets the object for a new call, addRecord and setReturnValue
 * fill it, and render walks the buffer by the lengths in the headers. Values are decoded only
 * during rendering, so recording is little more than copying.
 */
#include "platform/spy/tSpyCall.h"

#include <cstring>
#include <string_view>

#include "platform/spy/nSpyJson.h"
#include "platform/spy/nSpyValueDecoder.h"

namespace nSpyLog
{
   namespace
   {
      constexpr std::string_view kExtendedErrorInfo = "extendedErrorInfo";
      // Room for the records of a usual call (a few scalars, eight values, a
      // message of the driver).
      constexpr size_t kUsualBytes = 1536;

      // Writes exactly width digits, padded with zeros: 7 with width 2 gives "07". The value must
      // not be negative, the width is at most 20, and higher digits that do not fit are dropped.
      void appendDigits(std::string& out, int64_t value, int width)
      {
         char digits[20];
         for (int i = width - 1; i >= 0; --i)
         {
            digits[i] = static_cast<char>('0' + value % 10);
            value /= 10;
         }
         out.append(digits, static_cast<size_t>(width));
      }
   }

   void appendTime(std::string& out, int64_t microseconds)
   {
      // Days since 1970 to the civil date (the proleptic Gregorian calendar).
      int64_t days = microseconds / 86'400'000'000;
      // Division rounds toward zero, so a time before 1970 leaves a negative remainder that is
      // moved into the previous day. For -1 microsecond, day 0 becomes day -1 and the time of day
      // 23:59:59.999999.
      int64_t ofDay = microseconds % 86'400'000'000;
      if (ofDay < 0)
      {
         ofDay += 86'400'000'000;
         --days;
      }
      // Moves the start of the count to 1 March of year 0. With years that begin in March, the
      // leap day is the last day of a year and does not shift the months before it.
      days += 719468;
      // An era is 400 years, always 146097 days. The subtraction for negative counts makes the
      // division round down.
      const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
      const int64_t dayOfEra = days - era * 146097;
      // Takes the leap days out before dividing by 365. For 2024-05-01 the shifted count is
      // 739312: era 5, day 8827 of the era, year 24 and day 61 of that year.
      const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
      const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
      // From March on, five months in a row have 153 days, which this formula spreads over whole
      // months. Day 61 gives shifted month 2, which is May, and then day 1.
      const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
      const int64_t day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
      const int64_t month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
      // January and February belong to the March-based year before, so they need one more.
      const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

      appendDigits(out, year, 4);
      out += '-';
      appendDigits(out, month, 2);
      out += '-';
      appendDigits(out, day, 2);
      out += 'T';
      appendDigits(out, ofDay / 3'600'000'000, 2);
      out += ':';
      appendDigits(out, ofDay / 60'000'000 % 60, 2);
      out += ':';
      appendDigits(out, ofDay / 1'000'000 % 60, 2);
      out += '.';
      appendDigits(out, ofDay % 1'000'000, 6);
      out += 'Z';
   }

   void tSpyCall::prepare()
   {
      _data.reserve(kUsualBytes);
   }

   void tSpyCall::begin(uint32_t cookie, const char* functionName, int64_t startMicroseconds, uint32_t thread,
                        uint32_t sequence, uint64_t logRevision)
   {
      _cookie = cookie;
      _sequence = sequence;
      _thread = thread;
      _startMicroseconds = startMicroseconds;
      _logRevision = logRevision;
      _hasReturnValue = false;
      _returnValue = 0;
      _success = false;
      _complete = true;
      // Clearing normally keeps the memory, so a reused object rarely has to allocate. The
      // function name goes in first, and its length marks where the records begin; a null name
      // leaves it empty.
      _data.clear();
      if (functionName != nullptr) _data.append(functionName);
      _functionNameLength = _data.size();
   }

   void tSpyCall::addRecord(bool result, uint32_t position, const void* address, uint32_t elementSize,
                            uint32_t totalSize, const char* name, uint32_t typeCode)
   {
      const size_t nameLength = name != nullptr ? std::strlen(name) : 0;
      // A null address is recorded with its name and type but no value bytes, whatever size was
      // given.
      if (address == nullptr) totalSize = 0;
      const tRecordHeader header{position, typeCode, elementSize, totalSize, static_cast<uint32_t>(nameLength),
                                 result ? 1u : 0u};
      // One growth of the buffer for the whole record (room for twice as
      // much, so that a buffer grows only a few times in its life).
      const size_t at = _data.size();
      const size_t needed = sizeof header + nameLength + totalSize;
      // With 1500 bytes used, a capacity of 1536 and 100 more needed, only 36 are free, so 3200
      // are reserved.
      if (_data.capacity() - at < needed) _data.reserve(2 * (at + needed));
      _data.resize(at + needed);
      char* place = _data.data() + at;
      // Headers land at any byte offset behind names and values of any length, so they are copied
      // in and out rather than accessed through a pointer.
      std::memcpy(place, &header, sizeof header);
      if (nameLength != 0) std::memcpy(place + sizeof header, name, nameLength);
      if (totalSize != 0) std::memcpy(place + sizeof header + nameLength, address, totalSize);
   }

   // The last value set before rendering counts. Without one, the line has neither "retval" nor
   // "success".
   void tSpyCall::setReturnValue(int32_t value, bool success) noexcept
   {
      _hasReturnValue = true;
      _returnValue = value;
      _success = success;
   }

   void tSpyCall::renderRecords(std::string& out, std::vector<uint32_t>& order, bool results) const
   {
      // The offsets of this side's records, stably in the order of their
      // positions (a caller may hand them over in another order).
      order.clear();
      // Each step skips a header, its name and its value. render walks the same way, so a change
      // to the layout in addRecord has to be made in both loops.
      for (size_t offset = _functionNameLength; offset < _data.size();)
      {
         tRecordHeader header;
         std::memcpy(&header, _data.data() + offset, sizeof header);
         const std::string_view name(_data.data() + offset + sizeof header, header.nameLength);
         // The extended error information is a result record; the line shows
         // it beside the return value.
         if ((header.result != 0) == results && !(results && name == kExtendedErrorInfo))
         {
            order.push_back(static_cast<uint32_t>(offset));
         }
         offset += sizeof header + header.nameLength + header.size;
      }
      auto positionAt = [this](uint32_t offset) {
         uint32_t position;
         // Reads only the start of the record, which works because the position is the first
         // member of the header.
         std::memcpy(&position, _data.data() + offset, sizeof position);
         return position;
      };
      // An insertion sort in place, cheap for a few records that mostly arrive in order. Positions
      // 0, 2, 1 become 0, 1, 2 by shifting one offset; the strict comparison leaves equal
      // positions in order of arrival.
      for (size_t i = 1; i < order.size(); ++i)
      {
         const uint32_t moved = order[i];
         size_t k = i;
         for (; k > 0 && positionAt(order[k - 1]) > positionAt(moved); --k) order[k] = order[k - 1];
         order[k] = moved;
      }

      out += '[';
      for (size_t i = 0; i < order.size(); ++i)
      {
         tRecordHeader header;
         std::memcpy(&header, _data.data() + order[i], sizeof header);
         const char* name = _data.data() + order[i] + sizeof header;
         const std::string_view bytes(name + header.nameLength, header.size);
         if (i != 0) out += ',';
         out += "{\"elementSize\":";
         nJson::appendUnsigned(out, header.elementSize);
         out += ",\"name\":";
         nJson::appendString(out, std::string_view(name, header.nameLength));
         out += ",\"size\":";
         nJson::appendUnsigned(out, header.size);
         out += ",\"type\":";
         nJson::appendUnsigned(out, header.typeCode);
         out += ",\"value\":";
         appendValue(out, header.typeCode, header.elementSize, bytes);
         out += '}';
      }
      out += ']';
   }

   void tSpyCall::render(std::string& out, std::vector<uint32_t>& order) const
   {
      // The last extended error information handed over (in position order).
      std::string_view extendedErrorInfo;
      uint32_t extendedErrorPosition = 0;
      for (size_t offset = _functionNameLength; offset < _data.size();)
      {
         tRecordHeader header;
         std::memcpy(&header, _data.data() + offset, sizeof header);
         const char* name = _data.data() + offset + sizeof header;
         // A null data pointer means that none was found yet, so the first one is taken even at
         // position 0. After that a lower position never replaces a higher one, and among equal
         // positions the later record wins.
         if (header.result != 0 && std::string_view(name, header.nameLength) == kExtendedErrorInfo &&
             (extendedErrorInfo.data() == nullptr || header.position >= extendedErrorPosition))
         {
            // The bytes are taken as text whatever the record's type code says. The view points
            // into the buffer, which must not change while it is in use.
            extendedErrorInfo = std::string_view(name + header.nameLength, header.size);
            extendedErrorPosition = header.position;
         }
         offset += sizeof header + header.nameLength + header.size;
      }

      out += '{';
      // Written only for an incomplete call, and first, because the members follow the order of
      // their names.
      if (!_complete) out += "\"complete\":false,";
      out += "\"extendedErrorInfo\":";
      nJson::appendString(out, extendedErrorInfo.data() != nullptr ? extendedErrorInfo : std::string_view());
      out += ",\"function\":";
      nJson::appendString(out, std::string_view(_data.data(), _functionNameLength));
      out += ",\"params\":";
      // Both calls share order as scratch space; renderRecords clears it first, so nothing carries
      // over from one side to the other.
      renderRecords(out, order, false);
      out += ",\"results\":";
      renderRecords(out, order, true);
      if (_hasReturnValue)
      {
         out += ",\"retval\":";
         nJson::appendSigned(out, _returnValue);
      }
      out += ",\"seq\":";
      nJson::appendUnsigned(out, _sequence);
      if (_hasReturnValue)
      {
         out += ",\"success\":";
         nJson::appendBool(out, _success);
      }
      out += ",\"thread\":";
      nJson::appendUnsigned(out, _thread);
      out += ",\"time\":\"";
      // Goes between plain quotes without escaping, since the time consists only of digits,
      // separators and the letters T and Z.
      appendTime(out, _startMicroseconds);
      out += "\"}";
   }
}
