// Operations on wide strings (16-bit UTF-16 code units) that the library
// relies on: conversion to UTF-8, the white-space searches behind trimming,
// the comparison of names without regard to case, and the natural order in
// which channel names are sorted.
//
// All of them work on code units. Only toUTF8 allocates (the result) and only
// toUTF8 can fail; the searches and comparisons never fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "qvsrvru/tStatus2.h"
#include "platform/services/nPALMemory.h"
#include "platform/strings/tCaseInsensitiveBasicString.h"

namespace nQVSRVR100::nString
{
   using nPAL::tCaseInsensitiveBasicString;

   // An 8-bit string on the platform allocator.
   using tUTF8String = std::basic_string<char, std::char_traits<char>, nPAL::tAllocator<char>>;

   // Result of the searches when nothing is found.
   inline constexpr int32_t kNotFound = -1;

   // The code toUTF8 records when the platform refuses the conversion; when
   // the result cannot be allocated it records nPAL::kStatusOutOfMemory.
   // Both with component "qvsrvru" and source "nString".
   inline constexpr int32_t kStatusUTF8ConversionFailed = -200810;

   // The white-space set: space, tab, carriage return, line feed, form feed,
   // vertical tab.
   constexpr bool isWhitespace(char16_t unit) noexcept
   {
      return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n' || unit == u'\f' || unit == u'\v';
   }

   // The UTF-8 form of a string up to its first zero unit. An empty input
   // gives an empty output without asking the platform. When the platform
   // refuses the conversion (-200810) or the result cannot be allocated
   // (-50352) the output is left as it was. Does nothing when the status
   // already holds an error.
   void toUTF8(const tCaseInsensitiveBasicString& text, tUTF8String& out, tStatus2& status) noexcept;
   // The same for a zero-terminated string (null counts as empty).
   void toUTF8(const char16_t* text, tUTF8String& out, tStatus2& status) noexcept;

   // Index of the first (last) unit that is not white space, or kNotFound for
   // an empty string or one of white space only.
   int32_t findFirstNotOfWhitespace(std::u16string_view text) noexcept;
   int32_t findLastNotOfWhitespace(std::u16string_view text) noexcept;

   // Index of the first "/" at or after start, or kNotFound when there is none
   // or start is not inside the string.
   int32_t findFirstSeparator(std::u16string_view text, int32_t start) noexcept;

   // The units from the first to the last that is not white space (a view of
   // the same storage; empty for a string of white space only).
   std::u16string_view trimmedView(std::u16string_view text) noexcept;

   // Removes the leading and trailing white space of a string in place (no
   // allocation). Does nothing when the status already holds an error.
   void trimWhitespace(tCaseInsensitiveBasicString& text, tStatus2& status) noexcept;

   // The case-insensitive comparison of names: -1, 0 or 1. Names are equal
   // for the system exactly when this gives 0 (the comparison that
   // tCaseInsensitiveBasicString uses).
   inline int compareIgnoringCase(const char16_t* a, size_t aLength, const char16_t* b, size_t bLength) noexcept
   {
      return nPAL::compareIgnoringCase(a, aLength, b, bLength);
   }
   inline int compareIgnoringCase(std::u16string_view a, std::u16string_view b) noexcept
   {
      return compareIgnoringCase(a.data(), a.size(), b.data(), b.size());
   }

   // Natural order of one name: the trailing run of digits compares as a
   // number (ch9 before ch10), the rest without regard to the case of the
   // letters A to Z (as the runtime library's comparison of wide strings);
   // with equal numbers fewer leading zeros sort first (ch1 before ch01).
   bool isNaturallyLess(const char16_t* a, size_t aLength, const char16_t* b, size_t bLength) noexcept;
   inline bool isNaturallyLess(std::u16string_view a, std::u16string_view b) noexcept
   {
      return isNaturallyLess(a.data(), a.size(), b.data(), b.size());
   }

   // Natural order of "/"-separated names, segment by segment, so that
   // Dev1/ai2 sorts before Dev1/ai10. An empty name sorts first. Names that
   // begin with "/" compare among themselves segment by segment after it;
   // against other names they stand as if their first segment were "/" in
   // natural order: after names whose first unit is below "/" or whose first
   // segment is digits only, before all others (for these the same answer
   // as comparing the whole names as text). This makes the order a strict
   // weak order, which sorting needs.
   bool naturalNameLess(std::u16string_view a, std::u16string_view b) noexcept;

   // naturalNameLess as the ordering of a sorted container of names.
   struct tNaturalNameLess
   {
      bool operator()(const tCaseInsensitiveBasicString& a, const tCaseInsensitiveBasicString& b) const noexcept
      {
         return naturalNameLess(a.units(), b.units());
      }
   };
}
