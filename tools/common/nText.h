// Text helpers of the tools: the library's names are UTF-16, the terminal
// and the command line UTF-8 (through the platform's codec).
#pragma once

#include <string>

namespace nQVTool::nText
{
   std::string toUTF8(const unsigned short* text);
   std::string toUTF8(const std::u16string& text);
   std::u16string toUTF16(const std::string& text);
   // The terminated units the library's calls take.
   inline const unsigned short* units(const std::u16string& text)
   {
      return reinterpret_cast<const unsigned short*>(text.c_str());
   }

   // Number of characters a terminal shows for UTF-8 text (code points).
   size_t displayWidth(const std::string& text);
   // Pads on the right to the display width.
   std::string padRight(const std::string& text, size_t width);
}
