// How the capture log shows the value of one record: decoded by its type
// code and sizes into JSON text.
//
//   1   unsigned 32-bit; with an element of 8 bytes a double (the counter
//       read records its value so)
//   3   element count (unsigned 32-bit)
//   10  array of bytes
//   19  double
//   20  array of doubles
//   21  boolean (32-bit)
//   75  signed 32-bit
//   79  UTF-8 text (malformed bytes, such as a character cut at the end,
//       become U+FFFD)
//   81  double with 8 bytes, unsigned 32-bit with 4
//   93  task handle of 4 or 8 bytes, as "0x..." text
//   103 attribute pair: {"attribute": identifier, "value": signed value}
//
// Doubles that are not finite are shown as "nan", "inf" or "-inf".
// A record that fits none of these (another code, or sizes the code does not
// take) is shown as {"hex": "..."} with its bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nSpyLog
{
   // Appends the value's JSON text to out.
   void appendValue(std::string& out, uint32_t typeCode, uint32_t elementSize, std::string_view bytes);
}
