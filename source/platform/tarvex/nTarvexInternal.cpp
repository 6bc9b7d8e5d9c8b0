#include "platform/tarvex/nTarvexInternal.h"

#include <cstdio>

#include "platform/services/nOSServices.h"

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
      if (capacity == 0) return;
      va_list arguments;
      va_start(arguments, format);
      std::vsnprintf(buffer, capacity, format, arguments);
      va_end(arguments);
   }

   namespace
   {
      // The code point at text[i] (moving i past a surrogate pair).
      uint32_t codePointAt(std::u16string_view text, size_t& i) noexcept
      {
         uint32_t codePoint = text[i];
         if (codePoint >= 0xD800 && codePoint <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
             text[i + 1] <= 0xDFFF)
         {
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
         }
         else if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
         {
            codePoint = 0xFFFD;
         }
         return codePoint;
      }

      size_t encode(uint32_t codePoint, char (&bytes)[4]) noexcept
      {
         if (codePoint < 0x80)
         {
            bytes[0] = static_cast<char>(codePoint);
            return 1;
         }
         if (codePoint < 0x800)
         {
            bytes[0] = static_cast<char>(0xC0 | (codePoint >> 6));
            bytes[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
            return 2;
         }
         if (codePoint < 0x10000)
         {
            bytes[0] = static_cast<char>(0xE0 | (codePoint >> 12));
            bytes[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            bytes[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
            return 3;
         }
         bytes[0] = static_cast<char>(0xF0 | (codePoint >> 18));
         bytes[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
         bytes[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
         bytes[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
         return 4;
      }
   }

   size_t copyUTF8(std::u16string_view text, char* buffer, size_t capacity) noexcept
   {
      if (capacity == 0) return 0;
      size_t used = 0;
      for (size_t i = 0; i < text.size(); ++i)
      {
         char bytes[4];
         const size_t count = encode(codePointAt(text, i), bytes);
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
      for (size_t i = 0; i < text.size(); ++i)
      {
         char bytes[4];
         result.append(bytes, encode(codePointAt(text, i), bytes));
      }
      return result;
   }

   tCaseInsensitiveBasicString wideOfUTF8(std::string_view text)
   {
      tCaseInsensitiveBasicString result;
      result.reserve(text.size());
      size_t i = 0;
      while (i < text.size())
      {
         const auto lead = static_cast<unsigned char>(text[i]);
         uint32_t codePoint = 0xFFFD;
         size_t length = 1;
         const size_t needed = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : 4;
         if (needed == 0)
         {
            codePoint = lead;
         }
         else if (needed < 4)
         {
            uint32_t value = lead & (0x3F >> needed);
            bool valid = true;
            for (size_t k = 1; valid && k <= needed; ++k)
            {
               const auto next = i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
               valid = (next & 0xC0) == 0x80;
               value = (value << 6) | (next & 0x3F);
            }
            static const uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
            if (valid && value >= kSmallest[needed] && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF))
            {
               codePoint = value;
               length = needed + 1;
            }
         }
         i += length;
         if (codePoint >= 0x10000)
         {
            result.append(static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10)));
            result.append(static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF)));
         }
         else
         {
            result.append(static_cast<char16_t>(codePoint));
         }
      }
      return result;
   }

}
