/*
 * Converts between UTF-16 and UTF-8 into buffers of the caller, without allocating. Both public
 * functions check their arguments, settle the source length and pass a decoder and encoder to one
 * shared loop, which either measures or writes.
 */
#include "platform/strings/nUnicode.h"

#include <cstring>
#include <string>

namespace nPAL::nUnicode
{
   namespace
   {
      // Runs the decoder over the source and hands each code point's units to
      // the destination while they fit; returns the units needed or written,
      // 0 when they do not fit.
      template <class tSource, class tUnit, class tDecode, class tEncode>
      int32_t convert(tSource source, tUnit* destination, int32_t capacity, tDecode decode, tEncode encode) noexcept
      {
         int64_t size = 0;
         // No increment here, because decode moves position itself, by at least one unit.
         for (size_t position = 0; position < source.size();)
         {
            tUnit units[4];
            const size_t count = encode(decode(source, position), units);
            if (capacity > 0)
            {
               // A code point is written whole or not at all: U+00E9 needs two bytes, so capacity
               // 1 gives 0. Earlier code points remain in the destination after such a failure.
               if (size + static_cast<int64_t>(count) > capacity) return 0;
               std::memcpy(destination + size, units, count * sizeof(tUnit));
            }
            size += static_cast<int64_t>(count);
            // The 64-bit sum can pass the limit without overflowing, so this check comes before
            // the narrowing return.
            if (size > INT32_MAX) return 0;
         }
         return static_cast<int32_t>(size);
      }
   }

   int32_t utf16ToUtf8(const char16_t* source, int32_t sourceLength, char* destination, int32_t capacity) noexcept
   {
      if (source == nullptr || capacity < 0 || (capacity > 0 && destination == nullptr)) return 0;
      // Any negative length counts the terminator too: "ab" converts 3 units.
      const size_t length = sourceLength < 0 ? std::char_traits<char16_t>::length(source) + 1
                                             : static_cast<size_t>(sourceLength);
      return convert(std::u16string_view(source, length), destination, capacity, decodeUtf16, encodeUtf8);
   }

   int32_t utf8ToUtf16(const char* source, int32_t sourceLength, char16_t* destination, int32_t capacity) noexcept
   {
      if (source == nullptr || capacity < 0 || (capacity > 0 && destination == nullptr)) return 0;
      const size_t length = sourceLength < 0 ? std::strlen(source) + 1 : static_cast<size_t>(sourceLength);
      return convert(std::string_view(source, length), destination, capacity, decodeUtf8, encodeUtf16);
   }
}
