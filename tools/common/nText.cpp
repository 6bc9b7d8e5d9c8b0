/*
 * Converts text by appending to a fresh string through the platform's codec, and pads columns by
 * code points instead of bytes.
 */
#include "nText.h"

#include "platform/strings/nUnicode.h"

namespace nQVTool::nText
{
   std::string toUTF8(const std::u16string& text)
   {
      std::string out;
      nPAL::nUnicode::appendUtf8(out, text);
      return out;
   }

   std::string toUTF8(const unsigned short* text)
   {
      // A null pointer gives an empty string.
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
      nPAL::nUnicode::appendUtf16(out, text);
      return out;
   }

   size_t displayWidth(const std::string& text)
   {
      size_t width = 0;
      for (const char c : text)
      {
         // Bytes of the form 10xxxxxx continue a character, so a two-byte one such as C3 A9 counts
         // once.
         if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
      }
      return width;
   }

   std::string padRight(const std::string& text, size_t width)
   {
      const size_t shown = displayWidth(text);
      return shown >= width ? text : text + std::string(width - shown, ' ');
   }
}
