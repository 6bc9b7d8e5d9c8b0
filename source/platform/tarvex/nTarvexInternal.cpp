/*
 * Formats messages into fixed buffers and converts between UTF-16 and UTF-8 for the framework's
 * other sources. The buffer functions cut what does not fit and end it with a zero, while the
 * string conversions allocate and may throw.
 */
#include "platform/tarvex/nTarvexInternal.h"

#include <cstdio>

#include "platform/strings/nUnicode.h"

namespace nTarvex
{
   bool tRecordAt::operator()(tStatus2& status, int32_t code, const char* format, ...) const noexcept
   {
      char text[512];
      va_list arguments;
      va_start(arguments, format);
      std::vsnprintf(text, sizeof text, format, arguments);
      va_end(arguments);
      return status.setCode(code, kComponent, where.file_name(), static_cast<int32_t>(where.line()), text);
   }

   void formatText(char* buffer, size_t capacity, const char* format, ...) noexcept
   {
      // Nothing is written for a zero capacity, not even the ending zero.
      if (capacity == 0) return;
      va_list arguments;
      va_start(arguments, format);
      std::vsnprintf(buffer, capacity, format, arguments);
      va_end(arguments);
   }

   size_t copyUTF8(std::u16string_view text, char* buffer, size_t capacity) noexcept
   {
      if (capacity == 0) return 0;
      size_t used = 0;
      // decodeUtf16 advances position, by two units for a surrogate pair.
      for (size_t position = 0; position < text.size();)
      {
         char bytes[4];
         const size_t count = nPAL::nUnicode::encodeUtf8(nPAL::nUnicode::decodeUtf16(text, position), bytes);
         // One byte stays free for the ending zero: with capacity 4 and 2 used, a two-byte
         // character is left out whole, as 2 + 2 + 1 exceeds 4.
         if (used + count + 1 > capacity) break;
         for (size_t k = 0; k < count; ++k) buffer[used++] = bytes[k];
      }
      buffer[used] = '\0';
      return used;
   }

   std::string utf8Of(std::u16string_view text)
   {
      std::string result;
      result.reserve(text.size());
      nPAL::nUnicode::appendUtf8(result, text);
      return result;
   }

   tCaseInsensitiveBasicString wideOfUTF8(std::string_view text)
   {
      tCaseInsensitiveBasicString result;
      result.reserve(text.size());
      nPAL::nUnicode::appendUtf16(result, text);
      return result;
   }
}
