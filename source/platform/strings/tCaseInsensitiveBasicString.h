// tCaseInsensitiveBasicString: the wide string of the driver framework and of
// the system. It holds 16-bit UTF-16 code units (char16_t) on every platform,
// takes its memory from the platform allocator, and compares without regard
// to case (compareIgnoringCase) through its operators; exactlyEquals and
// compareExactly compare code unit by code unit where a name must match
// exactly.
//
// Operations that allocate throw std::bad_alloc when the platform allocator
// fails; the module that called them catches it and records -50352. They are
// all inline, so that the exception starts in the calling module: none may
// cross a module boundary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/services/nPALMemory.h"
#include "platform/strings/nCaseFolding.h"
#include "platform/strings/nUnicode.h"

namespace nPAL
{
   class tCaseInsensitiveBasicString
   {
   public:
      using tUnit = char16_t;
      using tStorage = std::basic_string<char16_t, std::char_traits<char16_t>, tAllocator<char16_t>>;

      tCaseInsensitiveBasicString() noexcept = default;
      tCaseInsensitiveBasicString(const char16_t* text) : _units(text != nullptr ? text : u"") {}
      tCaseInsensitiveBasicString(std::u16string_view text) : _units(text.data(), text.size()) {}
      tCaseInsensitiveBasicString(const char16_t* text, size_t length) : _units(text, length) {}
      // A terminated string as the boundary of the library passes it.
      static tCaseInsensitiveBasicString fromUnsignedShort(const unsigned short* text)
      {
         size_t length = 0;
         if (text != nullptr)
         {
            while (text[length] != 0) ++length;
         }
         return fromUnsignedShort(text, length);
      }
      static tCaseInsensitiveBasicString fromUnsignedShort(const unsigned short* text, size_t length)
      {
         tCaseInsensitiveBasicString result;
         result._units.resize(length);
         for (size_t i = 0; i < length; ++i) result._units[i] = static_cast<char16_t>(text[i]);
         return result;
      }
      // Plain ASCII text (each byte becomes one unit).
      static tCaseInsensitiveBasicString fromASCII(std::string_view text)
      {
         tCaseInsensitiveBasicString result;
         result._units.resize(text.size());
         for (size_t i = 0; i < text.size(); ++i) result._units[i] = static_cast<unsigned char>(text[i]);
         return result;
      }
      // UTF-8 text, decoded by the platform.
      static tCaseInsensitiveBasicString fromUTF8(std::string_view text)
      {
         tCaseInsensitiveBasicString result;
         if (text.empty()) return result;
         const auto length = static_cast<int32_t>(text.size());
         const int32_t needed = nUnicode::utf8ToUtf16(text.data(), length, nullptr, 0);
         if (needed <= 0) return result;
         result._units.resize(static_cast<size_t>(needed));
         nUnicode::utf8ToUtf16(text.data(), length, result._units.data(), needed);
         return result;
      }

      size_t size() const noexcept { return _units.size(); }
      size_t length() const noexcept { return _units.size(); }
      bool empty() const noexcept { return _units.empty(); }
      const char16_t* data() const noexcept { return _units.data(); }
      const char16_t* c_str() const noexcept { return _units.c_str(); }
      // The terminated units as the boundary of the library hands them out.
      const unsigned short* asUnsignedShort() const noexcept
      {
         return reinterpret_cast<const unsigned short*>(_units.c_str());
      }
      std::u16string_view units() const noexcept { return {_units.data(), _units.size()}; }
      char16_t operator[](size_t index) const noexcept { return _units[index]; }
      tStorage& storage() noexcept { return _units; }
      const tStorage& storage() const noexcept { return _units; }

      void clear() noexcept { _units.clear(); }
      void reserve(size_t capacity) { _units.reserve(capacity); }
      tCaseInsensitiveBasicString& append(std::u16string_view text)
      {
         _units.append(text.data(), text.size());
         return *this;
      }
      tCaseInsensitiveBasicString& append(char16_t unit)
      {
         _units.push_back(unit);
         return *this;
      }
      tCaseInsensitiveBasicString substr(size_t position, size_t count = std::u16string_view::npos) const
      {
         return tCaseInsensitiveBasicString(units().substr(position, count));
      }

      // Code unit by code unit.
      bool exactlyEquals(const tCaseInsensitiveBasicString& other) const noexcept { return _units == other._units; }
      bool exactlyEquals(std::u16string_view other) const noexcept { return units() == other; }
      // A terminated string (a literal would otherwise fit both overloads above).
      bool exactlyEquals(const char16_t* other) const noexcept
      {
         return units() == std::u16string_view(other != nullptr ? other : u"");
      }
      static int compareExactly(std::u16string_view a, std::u16string_view b) noexcept
      {
         const int result = a.compare(b);
         return result < 0 ? -1 : (result > 0 ? 1 : 0);
      }

      // Without regard to case.
      int compareIgnoringCase(std::u16string_view other) const noexcept
      {
         return nPAL::compareIgnoringCase(_units.data(), _units.size(), other.data(), other.size());
      }
      friend bool operator==(const tCaseInsensitiveBasicString& a, const tCaseInsensitiveBasicString& b) noexcept
      {
         return a.compareIgnoringCase(b.units()) == 0;
      }
      friend bool operator!=(const tCaseInsensitiveBasicString& a, const tCaseInsensitiveBasicString& b) noexcept
      {
         return !(a == b);
      }
      friend bool operator<(const tCaseInsensitiveBasicString& a, const tCaseInsensitiveBasicString& b) noexcept
      {
         return a.compareIgnoringCase(b.units()) < 0;
      }

      // UTF-8 form (for logs and messages); unpaired surrogates become U+FFFD.
      std::string toUTF8() const
      {
         std::string result;
         if (_units.empty()) return result;
         const auto length = static_cast<int32_t>(_units.size());
         const int32_t needed = nUnicode::utf16ToUtf8(_units.data(), length, nullptr, 0);
         if (needed <= 0) return result;
         result.resize(static_cast<size_t>(needed));
         nUnicode::utf16ToUtf8(_units.data(), length, result.data(), needed);
         return result;
      }

   private:
      tStorage _units;
   };

   // Orders strings by exact comparison of their code units (shorter first
   // when one is a prefix of the other), for maps keyed by exact names.
   struct tExactStringLess
   {
      bool operator()(const tCaseInsensitiveBasicString& a, const tCaseInsensitiveBasicString& b) const noexcept
      {
         return a.units() < b.units();
      }
   };
}
