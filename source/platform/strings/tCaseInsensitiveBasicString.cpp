/*
 * Converts between the string's 16-bit units and outside forms: unsigned short text, ASCII bytes
 * and UTF-8. Each factory sizes and fills the _units of a fresh result; toUTF8 reads them back
 * out. Both UTF-8 directions call the platform twice, first to measure, then to write.
 */
#include "platform/strings/tCaseInsensitiveBasicString.h"

#include "platform/services/nOSServices.h"

namespace nPAL
{
   tCaseInsensitiveBasicString tCaseInsensitiveBasicString::fromUnsignedShort(const unsigned short* text)
   {
      // Null text leaves length at 0, so the counted overload reads nothing and returns an empty
      // string.
      size_t length = 0;
      if (text != nullptr)
      {
         while (text[length] != 0) ++length;
      }
      return fromUnsignedShort(text, length);
   }

   tCaseInsensitiveBasicString tCaseInsensitiveBasicString::fromUnsignedShort(const unsigned short* text, size_t length)
   {
      tCaseInsensitiveBasicString result;
      result._units.resize(length);
      for (size_t i = 0; i < length; ++i) result._units[i] = static_cast<char16_t>(text[i]);
      return result;
   }

   tCaseInsensitiveBasicString tCaseInsensitiveBasicString::fromASCII(std::string_view text)
   {
      tCaseInsensitiveBasicString result;
      result._units.resize(text.size());
      // The cast stops sign extension where char is signed: byte 0xE9 becomes 0x00E9, not 0xFFE9.
      for (size_t i = 0; i < text.size(); ++i) result._units[i] = static_cast<unsigned char>(text[i]);
      return result;
   }

   tCaseInsensitiveBasicString tCaseInsensitiveBasicString::fromUTF8(std::string_view text)
   {
      tCaseInsensitiveBasicString result;
      if (text.empty()) return result;
      const auto length = static_cast<int32_t>(text.size());
      const int32_t needed = nOS::utf8ToUtf16(text.data(), length, nullptr, 0);
      if (needed <= 0) return result;
      result._units.resize(static_cast<size_t>(needed));
      nOS::utf8ToUtf16(text.data(), length, result._units.data(), needed);
      return result;
   }

   std::string tCaseInsensitiveBasicString::toUTF8() const
   {
      std::string result;
      if (_units.empty()) return result;
      const auto length = static_cast<int32_t>(_units.size());
      const int32_t needed = nOS::utf16ToUtf8(_units.data(), length, nullptr, 0);
      // Zero or less gives an empty result; a negative count cast to size_t would ask resize for a
      // huge length.
      if (needed <= 0) return result;
      result.resize(static_cast<size_t>(needed));
      nOS::utf16ToUtf8(_units.data(), length, result.data(), needed);
      return result;
   }
}
