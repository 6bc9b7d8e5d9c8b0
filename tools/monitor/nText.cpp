/*
 * Converts names between UTF-16 and UTF-8, and measures and pads UTF-8 text for columns. Both
 * directions decode one code point at a time and put U+FFFD where a surrogate is unpaired or a
 * byte sequence breaks off, so such text does not survive a round trip. Widths count code points,
 * not terminal cells.
 */
#include "nText.h"

#include <cstdint>

namespace nQVMonitor::nText
{
   namespace
   {
      // Takes the shortest form that fits. U+00E9 needs two bytes: 0xC0 | 3 gives C3 and 0x80 |
      // 0x29 gives A9.
      void appendUTF8(std::string& out, uint32_t codePoint)
      {
         if (codePoint < 0x80)
         {
            out += static_cast<char>(codePoint);
         }
         else if (codePoint < 0x800)
         {
            out += static_cast<char>(0xC0 | (codePoint >> 6));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
         }
         else if (codePoint < 0x10000)
         {
            out += static_cast<char>(0xE0 | (codePoint >> 12));
            out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
         }
         else
         {
            out += static_cast<char>(0xF0 | (codePoint >> 18));
            out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
         }
      }
   }

   std::string toUTF8(const std::u16string& text)
   {
      std::string out;
      for (size_t i = 0; i < text.size(); ++i)
      {
         uint32_t unit = text[i];
         if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
         {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of i skips
            // the low half.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
         }
         else if (unit >= 0xD800 && unit < 0xE000)
         {
            unit = 0xFFFD;   // an unpaired surrogate
         }
         appendUTF8(out, unit);
      }
      return out;
   }

   // Null gives an empty string; other text must end with a 0 unit.
   std::string toUTF8(const unsigned short* text)
   {
      std::u16string units;
      if (text != nullptr)
      {
         while (*text != 0) units += static_cast<char16_t>(*text++);
      }
      return toUTF8(units);
   }

   std::u16string toUTF16(const std::string& text)
   {
      std::u16string out;
      for (size_t i = 0; i < text.size();)
      {
         const auto lead = static_cast<unsigned char>(text[i]);
         // Stays in place for a stray continuation byte or an unknown lead byte, which is replaced
         // alone.
         uint32_t codePoint = 0xFFFD;
         size_t length = 1;
         if (lead < 0x80) codePoint = lead;
         else if ((lead >> 5) == 0x6) { codePoint = lead & 0x1F; length = 2; }
         else if ((lead >> 4) == 0xE) { codePoint = lead & 0x0F; length = 3; }
         else if ((lead >> 3) == 0x1E) { codePoint = lead & 0x07; length = 4; }
         if (length > 1)
         {
            // Only the lead byte is consumed when the text ends too early, so a final E2 82
            // becomes two U+FFFD.
            if (i + length > text.size()) { codePoint = 0xFFFD; length = 1; }
            else
            {
               for (size_t k = 1; k < length; ++k)
               {
                  const auto next = static_cast<unsigned char>(text[i + k]);
                  // Stops before the offending byte so that it is decoded next: E2 41 42 gives
                  // U+FFFD, A, B.
                  if ((next >> 6) != 0x2) { codePoint = 0xFFFD; length = k; break; }
                  codePoint = (codePoint << 6) | (next & 0x3F);
               }
            }
         }
         i += length;
         if (codePoint >= 0x10000)
         {
            // The reverse of the pairing in toUTF8: 0x1F600 leaves 0xF600, which splits into D83D
            // and DE00.
            codePoint -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (codePoint >> 10));
            out += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
         }
         else
         {
            out += static_cast<char16_t>(codePoint);
         }
      }
      return out;
   }

   size_t displayWidth(const std::string& text)
   {
      size_t width = 0;
      for (const char c : text)
      {
         // Skips continuation bytes (10xxxxxx), so a two-byte character counts once.
         if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
      }
      return width;
   }

   std::string padRight(const std::string& text, size_t width)
   {
      const size_t shown = displayWidth(text);
      // Longer text is returned uncut, which also keeps the unsigned subtraction from wrapping.
      return shown >= width ? text : text + std::string(width - shown, ' ');
   }
}
