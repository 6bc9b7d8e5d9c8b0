// The JSON of the gateway's messages.
//
// A value message: {"value": V, "timestamp": "2026-12-24T15:04:05.123Z"}, and
// "status" (the code) with "description" (its text) when the code is not 0.
// V by the item's data type: a number (F64), true or false (Bool), an array of
// 0 and 1 (U8 per line) or of true and false (Bool per line), and for counter
// outputs {"highTime", "lowTime"} (seconds), {"dutyCycle", "frequency"} or
// {"highTicks", "lowTicks"}. V is null when the status holds an error or the
// item has no data.
//
// A write request is V itself or {"value": V}. Lines also take a packed
// number (line k is bit k), a Bool also 0 and 1, pulse pairs also a
// two-element array in the order above.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <qvsrvru/tIOManager.h>
#include <qvsrvru/tStatus2.h>

namespace nQVGateway::nPayload
{
   using nQVSRVR100::tItemDataType;

   // The library's description of a status (GetTarvexErrorDescription), UTF-8.
   std::string describeStatus(const tStatus2& status);

   // "YYYY-MM-DDTHH:MM:SS.mmmZ", UTC.
   std::string formatTimestamp(std::chrono::system_clock::time_point time);

   std::string formatValue(tItemDataType dataType, const void* data, uint32_t count, int32_t code,
                           std::string_view description, std::chrono::system_clock::time_point time);

   // The answer to a failed write request: {"error": what, "request": the
   // request (at most 256 bytes of it), "timestamp"} and, when the library
   // refused it, "status" and "description".
   std::string formatError(std::string_view what, std::string_view request, int32_t code,
                           std::string_view description, std::chrono::system_clock::time_point time);

   // A write request decoded for an item of the data type with the number of
   // elements: exactly one of the vectors is filled (F64 for data types 0, 4
   // and 5; U32 for 6; bytes of 0 and 1 for 1, 2 and 3).
   struct tWriteValue
   {
      std::vector<double> f64;
      std::vector<uint32_t> u32;
      std::vector<uint8_t> lines;
   };

   bool parseWrite(std::string_view payload, tItemDataType dataType, uint32_t elements, tWriteValue& value,
                   std::string& error);
}
