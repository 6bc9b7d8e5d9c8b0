/*
 * Translates between the library's typed item data and JSON text, in both directions. formatValue
 * and formatError each build an ordered message and hand it to finish, which adds the status
 * fields and the time and serialises it. parseWrite goes the other way: it parses the payload,
 * unwraps an object that holds a value and decodes the rest by data type, with isLine, parseLines
 * and parsePair doing the checks. A bad request ends in a false return and an error text.
 */
#include "nPayload.h"

#include <cmath>
#include <ctime>
#include <limits>

#include <nlohmann/json.hpp>
#include <qvsrvru/version.h>

#include "nText.h"

namespace nQVGateway::nPayload
{
   using nlohmann::json;

   namespace
   {
      // first and second follow the order of the two elements in the library's data and in the
      // array form of a request.
      struct tPairNames
      {
         const char* first;
         const char* second;
      };

      // The element names of the pulse pairs, in element order; null names
      // for data types that are no pair.
      tPairNames pairNames(tItemDataType dataType)
      {
         switch (dataType)
         {
            case nQVSRVR100::kItemDataTypePulseTimeF64: return {"highTime", "lowTime"};
            case nQVSRVR100::kItemDataTypePulseFrequencyF64: return {"dutyCycle", "frequency"};
            case nQVSRVR100::kItemDataType1DU32: return {"highTicks", "lowTicks"};
            default: return {nullptr, nullptr};
         }
      }

      // Reads data as the C++ type that belongs to dataType, so pointer, type and count must
      // match. A null pointer, a count of 0, a pair with fewer than two elements or an unlisted
      // type gives JSON null.
      json valueOf(tItemDataType dataType, const void* data, uint32_t count)
      {
         if (data == nullptr || count == 0) return nullptr;
         switch (dataType)
         {
            case nQVSRVR100::kItemDataTypeF64:
               return *static_cast<const double*>(data);
            case nQVSRVR100::kItemDataTypeBool:
               return *static_cast<const bool*>(data);
            case nQVSRVR100::kItemDataType1DU8:
            {
               json lines = json::array();
               // Any nonzero byte counts as a line that is on, so 255 is sent as 1.
               for (uint32_t i = 0; i < count; ++i) lines.push_back(static_cast<const uint8_t*>(data)[i] != 0 ? 1 : 0);
               return lines;
            }
            case nQVSRVR100::kItemDataType1DBool:
            {
               json lines = json::array();
               for (uint32_t i = 0; i < count; ++i) lines.push_back(static_cast<const bool*>(data)[i]);
               return lines;
            }
            case nQVSRVR100::kItemDataTypePulseTimeF64:
            case nQVSRVR100::kItemDataTypePulseFrequencyF64:
            {
               if (count < 2) return nullptr;
               const tPairNames names = pairNames(dataType);
               const double* pair = static_cast<const double*>(data);
               // Each inner list is a string followed by a value, which makes the JSON library
               // build an object here and not an array.
               return json{{names.first, pair[0]}, {names.second, pair[1]}};
            }
            case nQVSRVR100::kItemDataType1DU32:
            {
               if (count < 2) return nullptr;
               const uint32_t* pair = static_cast<const uint32_t*>(data);
               // These names repeat the ones in pairNames, which parsePair uses for requests, so a
               // rename has to change both places.
               return json{{"highTicks", pair[0]}, {"lowTicks", pair[1]}};
            }
            default:
               return nullptr;
         }
      }

      // Sets line only when it returns true. 1.0 is refused because the JSON library holds it as a
      // floating-point number, and -1 because it is held as a signed integer.
      bool isLine(const json& element, uint8_t& line)
      {
         if (element.is_boolean())
         {
            line = element.get<bool>() ? 1 : 0;
            return true;
         }
         if (element.is_number_unsigned() && element.get<uint64_t>() <= 1)
         {
            line = static_cast<uint8_t>(element.get<uint64_t>());
            return true;
         }
         return false;
      }

      bool parseLines(const json& value, uint32_t elements, std::vector<uint8_t>& lines, std::string& error)
      {
         lines.clear();
         if (value.is_array())
         {
            if (value.size() != elements)
            {
               error = "the channel has " + std::to_string(elements) + " line" + (elements == 1 ? "" : "s") +
                       ", the request " + std::to_string(value.size());
               return false;
            }
            for (const json& element : value)
            {
               uint8_t line = 0;
               if (!isLine(element, line))
               {
                  error = "a line is true, false, 0 or 1";
                  return false;
               }
               lines.push_back(line);
            }
            return true;
         }
         if (value.is_number_unsigned())
         {
            const uint64_t packed = value.get<uint64_t>();
            // Bits above the last line must be zero: with 4 lines, 16 >> 4 is 1 and is refused,
            // while 15 >> 4 is 0 and passes.
            if (elements < 64 && packed >> elements != 0)
            {
               error = "the packed number " + std::to_string(packed) + " needs more than the channel's " +
                       std::to_string(elements) + " lines";
               return false;
            }
            // The lowest bit goes first: 13 is binary 1101, so four lines become 1, 0, 1, 1.
            for (uint32_t k = 0; k < elements; ++k) lines.push_back(static_cast<uint8_t>((packed >> k) & 1u));
            return true;
         }
         // Unsigned numbers were handled above, so in parsed JSON this is one written with a minus
         // sign. The branch only gives it a clearer message than a fraction such as 1.5 gets.
         if (value.is_number_integer())
         {
            error = "a packed number of lines is not negative";
            return false;
         }
         error = "lines are an array of true, false, 0 or 1, or a packed whole number";
         return false;
      }

      // Separates the two members without looking at their types, which the caller checks.
      // dataType must be one of the pair types, because the names are null for the others and are
      // used here to build strings.
      bool parsePair(const json& value, tItemDataType dataType, json& first, json& second, std::string& error)
      {
         const tPairNames names = pairNames(dataType);
         const std::string expected = std::string("a pulse is {\"") + names.first + "\": ..., \"" + names.second +
                                      "\": ...} or a two-element array";
         // The array form relies on order alone: [0.25, 1000] for a frequency pulse means
         // dutyCycle 0.25 and frequency 1000.
         if (value.is_array() && value.size() == 2)
         {
            first = value[0];
            second = value[1];
            return true;
         }
         // The size test refuses an object with an additional member instead of ignoring that
         // member.
         if (value.is_object() && value.size() == 2 && value.contains(names.first) && value.contains(names.second))
         {
            first = value[names.first];
            second = value[names.second];
            return true;
         }
         error = expected;
         return false;
      }
   }

   std::string describeStatus(const tStatus2& status)
   {
      struct tCollector final : nQVSRVR100::iTarvexItemAdder<const unsigned short*>
      {
         void add(const unsigned short* const& value, tStatus2&) override { text = nQVTool::nText::toUTF8(value); }
         std::string text;
      } collector;
      nQVSRVR100::GetTarvexErrorDescription(status, collector);
      // Only the line breaks at the end are removed; those between the description's lines stay.
      while (!collector.text.empty() && (collector.text.back() == '\n' || collector.text.back() == '\r'))
      {
         collector.text.pop_back();
      }
      return collector.text;
   }

   namespace
   {
      // The fields every message ends with; bytes of the texts that are no
      // UTF-8 are replaced.
      std::string finish(nlohmann::ordered_json& message, int32_t code, std::string_view description,
                         std::chrono::system_clock::time_point time)
      {
         // Positive codes are reported here too, although formatValue keeps the value for them.
         if (code != 0)
         {
            message["status"] = code;
            message["description"] = std::string(description);
         }
         message["timestamp"] = formatTimestamp(time);
         return message.dump(-1, ' ', false, json::error_handler_t::replace);
      }
   }

   std::string formatTimestamp(std::chrono::system_clock::time_point time)
   {
      const auto sinceEpoch = time.time_since_epoch();
      // floor, unlike duration_cast, rounds down before 1970 as well, so the remainder stays from
      // 0 to 999 ms: -0.25 s becomes second -1 and 750 ms.
      const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
      const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds).count();
      const std::time_t whole = static_cast<std::time_t>(seconds.count());
      std::tm utc{};
      // gmtime_r fills the caller's own structure, where gmtime would use a static one shared
      // between threads.
      gmtime_r(&whole, &utc);
      char text[64];
      std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                    utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(milliseconds));
      return text;
   }

   std::string formatValue(tItemDataType dataType, const void* data, uint32_t count, int32_t code,
                           std::string_view description, std::chrono::system_clock::time_point time)
   {
      nlohmann::ordered_json message;
      // A negative code is an error, and the data is then not read at all.
      message["value"] = code < 0 ? json(nullptr) : valueOf(dataType, data, count);
      return finish(message, code, description, time);
   }

   std::string formatError(std::string_view what, std::string_view request, int32_t code,
                           std::string_view description, std::chrono::system_clock::time_point time)
   {
      constexpr size_t kRequestShown = 256;
      nlohmann::ordered_json message;
      message["error"] = std::string(what);
      // The cut counts bytes and may split a UTF-8 character. finish copes with the broken
      // remainder through its replace handler; the default handler would throw.
      message["request"] = std::string(request.substr(0, kRequestShown));
      return finish(message, code, description, time);
   }

   // Fills the vector of value that suits dataType. After a false return error holds the reason
   // and value may be partly filled. elements matters only for the types that carry one entry per
   // line.
   bool parseWrite(std::string_view payload, tItemDataType dataType, uint32_t elements, tWriteValue& value,
                   std::string& error)
   {
      // Starts from empty vectors, so nothing of an earlier request in the same object is left.
      value = tWriteValue{};
      // The last argument turns parse exceptions off; malformed text gives a discarded value
      // instead.
      json request = json::parse(payload.begin(), payload.end(), nullptr, false);
      if (request.is_discarded())
      {
         error = "the request is not JSON";
         return false;
      }
      if (request.is_object() && request.contains("value"))
      {
         if (request.size() != 1)
         {
            error = "a request object holds \"value\" only";
            return false;
         }
         // inner is a copy, so replacing request does not depend on a value that request itself
         // owns.
         json inner = request["value"];
         request = std::move(inner);
      }

      switch (dataType)
      {
         case nQVSRVR100::kItemDataTypeF64:
            if (!request.is_number())
            {
               error = "the channel takes a number";
               return false;
            }
            // Whole numbers are accepted as well: 5 and 5.0 both give 5.0.
            value.f64.push_back(request.get<double>());
            return true;
         case nQVSRVR100::kItemDataTypeBool:
         {
            uint8_t line = 0;
            if (!isLine(request, line))
            {
               error = "the channel takes true, false, 0 or 1";
               return false;
            }
            value.lines.push_back(line);
            return true;
         }
         case nQVSRVR100::kItemDataType1DU8:
         case nQVSRVR100::kItemDataType1DBool:
            return parseLines(request, elements, value.lines, error);
         case nQVSRVR100::kItemDataTypePulseTimeF64:
         case nQVSRVR100::kItemDataTypePulseFrequencyF64:
         {
            json first;
            json second;
            if (!parsePair(request, dataType, first, second, error)) return false;
            if (!first.is_number() || !second.is_number())
            {
               error = "the pulse's values are numbers";
               return false;
            }
            value.f64 = {first.get<double>(), second.get<double>()};
            return true;
         }
         case nQVSRVR100::kItemDataType1DU32:
         {
            json first;
            json second;
            if (!parsePair(request, dataType, first, second, error)) return false;
            for (const json* ticks : {&first, &second})
            {
               // The unsigned test comes first, so -1 and 1.0 are refused before the conversion.
               // 4294967296 is the first whole number that is too large.
               if (!ticks->is_number_unsigned() || ticks->get<uint64_t>() > std::numeric_limits<uint32_t>::max())
               {
                  error = "ticks are whole numbers from 0 to 4294967295";
                  return false;
               }
            }
            // The loop has checked both values against the 32-bit range, so the casts lose
            // nothing.
            value.u32 = {static_cast<uint32_t>(first.get<uint64_t>()), static_cast<uint32_t>(second.get<uint64_t>())};
            return true;
         }
         default:
            error = "the channel takes no writes";
            return false;
      }
   }
}
