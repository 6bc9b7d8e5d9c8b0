// The platform's one codec between UTF-16 (the system's wide strings) and
// UTF-8 (files, logs, terminals, the network), used by every module.
//
// Decoding never fails: an unpaired surrogate in UTF-16, and in UTF-8 a byte
// that starts no valid sequence (a stray continuation byte, a truncated or
// overlong sequence, an encoded surrogate, a value above U+10FFFF), become
// U+FFFD, one replacement per unit or byte skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qvsrvru/qvPlatformExport.h"

namespace nPAL::nUnicode
{
   inline constexpr char32_t kReplacementCharacter = 0xFFFD;

   // The code point at text[position]; moves position past its units.
   constexpr char32_t decodeUtf16(std::u16string_view text, size_t& position) noexcept
   {
      const char32_t unit = text[position++];
      if (unit < 0xD800 || unit > 0xDFFF) return unit;
      if (unit <= 0xDBFF && position < text.size() && text[position] >= 0xDC00 && text[position] <= 0xDFFF)
      {
         return 0x10000 + ((unit - 0xD800) << 10) + (text[position++] - 0xDC00);
      }
      return kReplacementCharacter;
   }

   // The code point at text[position]; moves position past its bytes, or
   // past one byte when they form no valid sequence.
   constexpr char32_t decodeUtf8(std::string_view text, size_t& position) noexcept
   {
      const auto lead = static_cast<unsigned char>(text[position++]);
      if (lead < 0x80) return lead;
      size_t extra = 0;
      char32_t codePoint = 0;
      char32_t smallest = 0;
      if ((lead & 0xE0) == 0xC0) { extra = 1; codePoint = lead & 0x1F; smallest = 0x80; }
      else if ((lead & 0xF0) == 0xE0) { extra = 2; codePoint = lead & 0x0F; smallest = 0x800; }
      else if ((lead & 0xF8) == 0xF0) { extra = 3; codePoint = lead & 0x07; smallest = 0x10000; }
      else return kReplacementCharacter;
      for (size_t k = 0; k < extra; ++k)
      {
         if (position + k >= text.size()) return kReplacementCharacter;
         const auto next = static_cast<unsigned char>(text[position + k]);
         if ((next & 0xC0) != 0x80) return kReplacementCharacter;
         codePoint = (codePoint << 6) | (next & 0x3F);
      }
      if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
      {
         return kReplacementCharacter;
      }
      position += extra;
      return codePoint;
   }

   // Writes the UTF-8 bytes of a code point (at most 4); returns their count.
   constexpr size_t encodeUtf8(char32_t codePoint, char* bytes) noexcept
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

   // Writes the UTF-16 units of a code point (at most 2); returns their count.
   constexpr size_t encodeUtf16(char32_t codePoint, char16_t* units) noexcept
   {
      if (codePoint < 0x10000)
      {
         units[0] = static_cast<char16_t>(codePoint);
         return 1;
      }
      const char32_t offset = codePoint - 0x10000;
      units[0] = static_cast<char16_t>(0xD800 | (offset >> 10));
      units[1] = static_cast<char16_t>(0xDC00 | (offset & 0x3FF));
      return 2;
   }

   // Appends the UTF-8 form of UTF-16 text to any string of char (its
   // allocator may throw).
   template <class tString>
   void appendUtf8(tString& out, std::u16string_view text)
   {
      for (size_t position = 0; position < text.size();)
      {
         char bytes[4];
         out.append(std::string_view(bytes, encodeUtf8(decodeUtf16(text, position), bytes)));
      }
   }

   // Appends the UTF-16 form of UTF-8 text to any string of char16_t.
   template <class tString>
   void appendUtf16(tString& out, std::string_view text)
   {
      for (size_t position = 0; position < text.size();)
      {
         char16_t units[2];
         out.append(std::u16string_view(units, encodeUtf16(decodeUtf8(text, position), units)));
      }
   }

   // Bounded conversions for callers that must not allocate. sourceLength -1
   // converts through the terminating zero, which is then counted. With
   // capacity 0 they return the size needed; otherwise the number of bytes
   // (units) written, or 0 when the destination is too small or the
   // arguments are invalid.
   QVPAL_API int32_t utf16ToUtf8(const char16_t* source, int32_t sourceLength, char* destination,
                                 int32_t capacity) noexcept;
   QVPAL_API int32_t utf8ToUtf16(const char* source, int32_t sourceLength, char16_t* destination,
                                 int32_t capacity) noexcept;
}
