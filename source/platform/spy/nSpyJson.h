// Writing the capture log's JSON text straight into a buffer, in the form in
// which nlohmann-json dumps a value without indentation: strings escaped as
// it escapes them (malformed UTF-8 replaced by U+FFFD), doubles in its
// shortest form. Every function appends to `out`; none allocates once `out`
// has grown to the size of the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nSpyLog::nJson
{
   // A JSON string: the bytes in quotes, escaped.
   void appendString(std::string& out, std::string_view bytes);
   void appendUnsigned(std::string& out, uint64_t value);
   void appendSigned(std::string& out, int64_t value);
   // A finite double; not a number and the infinities as the strings "nan",
   // "inf" and "-inf" (JSON has no numbers for them).
   void appendDouble(std::string& out, double value);
   void appendBool(std::string& out, bool value);
   // `"key":`
   void appendKey(std::string& out, const char* key);
}
