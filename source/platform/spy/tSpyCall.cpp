#include "platform/spy/tSpyCall.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/spy/nSpyValueDecoder.h"

namespace nSpyLog
{
   namespace
   {
      constexpr const char* kExtendedErrorInfo = "extendedErrorInfo";

      nlohmann::json renderRecord(const tSpyCall::tRecord& record)
      {
         return nlohmann::json{{"name", record.name},
                               {"type", record.typeCode},
                               {"elementSize", record.elementSize},
                               {"size", record.bytes.size()},
                               {"value", decodeValue(record.typeCode, record.elementSize, record.bytes)}};
      }

      // Records in the order of their positions (a caller may hand them over
      // in another order).
      std::vector<const tSpyCall::tRecord*> inPositionOrder(const std::vector<tSpyCall::tRecord>& records)
      {
         std::vector<const tSpyCall::tRecord*> ordered;
         ordered.reserve(records.size());
         for (const tSpyCall::tRecord& record : records) ordered.push_back(&record);
         std::stable_sort(ordered.begin(), ordered.end(),
                          [](const auto* a, const auto* b) { return a->position < b->position; });
         return ordered;
      }
   }

   tSpyCall::tSpyCall(uint32_t sequence, std::string functionName, std::string time, uint32_t thread)
      : _sequence(sequence), _functionName(std::move(functionName)), _time(std::move(time)), _thread(thread)
   {
   }

   void tSpyCall::addParameter(tRecord record)
   {
      _parameters.push_back(std::move(record));
   }

   void tSpyCall::addResult(tRecord record)
   {
      _results.push_back(std::move(record));
   }

   void tSpyCall::setReturnValue(int32_t value, bool success) noexcept
   {
      _hasReturnValue = true;
      _returnValue = value;
      _success = success;
   }

   std::string tSpyCall::render(bool complete) const
   {
      nlohmann::json line{{"seq", _sequence}, {"time", _time}, {"thread", _thread}, {"function", _functionName}};
      nlohmann::json parameters = nlohmann::json::array();
      for (const tRecord* record : inPositionOrder(_parameters)) parameters.push_back(renderRecord(*record));
      line["params"] = std::move(parameters);

      // The extended error information is a result record; the log shows it
      // beside the return value.
      nlohmann::json results = nlohmann::json::array();
      std::string extendedErrorInfo;
      for (const tRecord* record : inPositionOrder(_results))
      {
         if (record->name == kExtendedErrorInfo)
         {
            extendedErrorInfo = record->bytes;
            continue;
         }
         results.push_back(renderRecord(*record));
      }
      line["results"] = std::move(results);
      line[kExtendedErrorInfo] = extendedErrorInfo;
      if (_hasReturnValue)
      {
         line["retval"] = _returnValue;
         line["success"] = _success;
      }
      if (!complete) line["complete"] = false;
      // Text cut in the middle of a character must not stop the line.
      return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
   }
}
