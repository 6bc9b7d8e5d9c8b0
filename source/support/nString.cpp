#include "support/nString.h"

#include <algorithm>
#include <cstring>

#include "platform/services/nOSServices.h"
#include "platform/status/nPALStatusCodes.h"
#include "platform/status/tStatusRecord.h"
#include "platform/strings/nCaseFolding.h"
#include "platform/strings/nUnicode.h"

namespace nQVSRVR100::nString
{
   namespace
   {
      constexpr const char* kComponent = "qvsrvru";
      constexpr const char* kSourceName = "nString";

      constexpr bool isDigit(char16_t unit) noexcept
      {
         return unit >= u'0' && unit <= u'9';
      }

      // Converts a terminated, non-empty string; failures go to the record.
      void convertTerminated(const char16_t* text, tUTF8String& out, nPAL::tStatusRecord& record) noexcept
      {
         // The size the platform reports counts the terminating zero; 0 means
         // it cannot convert the text.
         const int32_t size = nPAL::nUnicode::utf16ToUtf8(text, -1, nullptr, 0);
         if (size <= 0)
         {
            record.fill(kStatusUTF8ConversionFailed, kComponent, kSourceName, __LINE__);
            return;
         }

         // The result is built on the side so that a failure leaves the
         // caller's string as it was.
         tUTF8String converted;
         if (!nPAL::attempt([&] { converted.resize(static_cast<size_t>(size)); }))
         {
            record.fill(nPAL::kStatusOutOfMemory, kComponent, kSourceName, __LINE__);
            return;
         }
         if (nPAL::nUnicode::utf16ToUtf8(text, -1, converted.data(), size) <= 0)
         {
            record.fill(kStatusUTF8ConversionFailed, kComponent, kSourceName, __LINE__);
            return;
         }
         converted.resize(std::strlen(converted.c_str()));   // shrinking does not allocate
         out.swap(converted);
      }

      // Letters fold as the runtime library's comparison of wide strings
      // folds them: A to Z to lower case, every other unit to itself.
      constexpr char16_t foldLetter(char16_t unit) noexcept
      {
         return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + (u'a' - u'A')) : unit;
      }

      size_t headLength(const char16_t* text, size_t length) noexcept
      {
         while (length > 0 && isDigit(text[length - 1])) --length;
         return length;
      }

      size_t skipZeros(const char16_t* text, size_t position, size_t length) noexcept
      {
         while (position < length && text[position] == u'0') ++position;
         return position;
      }

      // isNaturallyLess, where the first `same` units of both are known to be
      // the same.
      bool naturallyLess(const char16_t* a, size_t aLength, const char16_t* b, size_t bLength, size_t same) noexcept
      {
         // Each side is a head followed by its trailing run of digits.
         const size_t aHead = headLength(a, aLength);
         const size_t bHead = headLength(b, bLength);
         const size_t shorter = std::min(aHead, bHead);
         for (size_t k = std::min(same, shorter); k < shorter; ++k)
         {
            const char16_t x = foldLetter(a[k]);
            const char16_t y = foldLetter(b[k]);
            if (x != y) return x < y;
         }
         if (aHead != bHead) return aHead < bHead;

         // Equal heads: the numbers decide, then the count of leading zeros.
         const size_t aDigit = skipZeros(a, aHead, aLength);
         const size_t bDigit = skipZeros(b, bHead, bLength);
         const size_t aDigits = aLength - aDigit;
         const size_t bDigits = bLength - bDigit;
         if (aDigits != bDigits) return aDigits < bDigits;
         for (size_t k = 0; k < aDigits; ++k)
         {
            if (a[aDigit + k] != b[bDigit + k]) return a[aDigit + k] < b[bDigit + k];
         }
         return aDigit - aHead < bDigit - bHead;
      }

      bool foldsEqual(const char16_t* a, const char16_t* b, size_t from, size_t length) noexcept
      {
         for (size_t k = from; k < length; ++k)
         {
            if (a[k] != b[k] && foldLetter(a[k]) != foldLetter(b[k])) return false;
         }
         return true;
      }

      size_t segmentEnd(std::u16string_view name, size_t start) noexcept
      {
         while (start < name.size() && name[start] != u'/') ++start;
         return start;
      }

      // Whether a name that does not begin with "/" sorts before every name
      // that does. Such names stand as if their first segment were "/":
      // a first segment of digits only (an empty head) sorts first, any other
      // by its first unit against "/", as the two whole names compared as
      // text would.
      bool sortsBeforeRootedNames(std::u16string_view name) noexcept
      {
         return headLength(name.data(), segmentEnd(name, 0)) == 0 || name[0] < u'/';
      }
   }

   void toUTF8(const tCaseInsensitiveBasicString& text, tUTF8String& out, tStatus2& status) noexcept
   {
      if (status.isFatal()) return;
      if (text.empty())
      {
         out.clear();
         return;
      }
      // The conversion reports through a plain record, whose error then joins
      // the caller's status by the merge rule.
      nPAL::tStatusRecord record = nPAL::tStatusRecord::fromStatus(status);
      convertTerminated(text.c_str(), out, record);
      record.mergeInto(status);
   }

   void toUTF8(const char16_t* text, tUTF8String& out, tStatus2& status) noexcept
   {
      if (status.isFatal()) return;
      if (text == nullptr || text[0] == u'\0')
      {
         out.clear();
         return;
      }
      nPAL::tStatusRecord record = nPAL::tStatusRecord::fromStatus(status);
      convertTerminated(text, out, record);
      record.mergeInto(status);
   }

   int32_t findFirstNotOfWhitespace(std::u16string_view text) noexcept
   {
      for (size_t i = 0; i < text.size(); ++i)
      {
         if (!isWhitespace(text[i])) return static_cast<int32_t>(i);
      }
      return kNotFound;
   }

   int32_t findLastNotOfWhitespace(std::u16string_view text) noexcept
   {
      for (size_t i = text.size(); i > 0; --i)
      {
         if (!isWhitespace(text[i - 1])) return static_cast<int32_t>(i - 1);
      }
      return kNotFound;
   }

   int32_t findFirstSeparator(std::u16string_view text, int32_t start) noexcept
   {
      if (start < 0 || static_cast<size_t>(start) >= text.size()) return kNotFound;
      const size_t position = text.find(u'/', static_cast<size_t>(start));
      return position == std::u16string_view::npos ? kNotFound : static_cast<int32_t>(position);
   }

   std::u16string_view trimmedView(std::u16string_view text) noexcept
   {
      const int32_t first = findFirstNotOfWhitespace(text);
      if (first == kNotFound) return text.substr(text.size());
      const int32_t last = findLastNotOfWhitespace(text);
      return text.substr(static_cast<size_t>(first), static_cast<size_t>(last - first + 1));
   }

   void trimWhitespace(tCaseInsensitiveBasicString& text, tStatus2& status) noexcept
   {
      if (status.isFatal()) return;
      const int32_t first = findFirstNotOfWhitespace(text.units());
      if (first == kNotFound)
      {
         text.clear();
         return;
      }
      const int32_t last = findLastNotOfWhitespace(text.units());
      // Erasing never allocates.
      text.storage().erase(static_cast<size_t>(last) + 1);
      text.storage().erase(0, static_cast<size_t>(first));
   }

   bool isNaturallyLess(const char16_t* a, size_t aLength, const char16_t* b, size_t bLength) noexcept
   {
      return naturallyLess(a, aLength, b, bLength, 0);
   }

   bool naturalNameLess(std::u16string_view a, std::u16string_view b) noexcept
   {
      if (b.empty()) return false;
      if (a.empty()) return true;
      const bool aRooted = a[0] == u'/';
      if (aRooted != (b[0] == u'/')) return aRooted ? !sortsBeforeRootedNames(b) : sortsBeforeRootedNames(a);

      // Both names begin alike, so the segments that are the same unit for
      // unit are equal; the comparison starts with the segment of the first
      // unit that differs. Equal segments have equal lengths, so both names
      // have their segments at the same places.
      const size_t same = nPAL::commonPrefixLength(a.data(), b.data(), std::min(a.size(), b.size()));
      if (same == a.size() && same == b.size()) return false;
      const size_t first = aRooted ? 1 : 0;   // a leading "/" is part of no segment
      size_t start = same;
      while (start > first && a[start - 1] != u'/') --start;
      size_t known = same - start;   // units of the segment known to be the same
      for (;;)
      {
         const size_t aEnd = segmentEnd(a, start + known);
         const size_t bEnd = segmentEnd(b, start + known);
         const size_t aLength = aEnd - start;
         const size_t bLength = bEnd - start;
         if (aLength != bLength || !foldsEqual(a.data() + start, b.data() + start, known, aLength))
         {
            return naturallyLess(a.data() + start, aLength, b.data() + start, bLength, known);
         }
         if (bEnd == b.size()) return false;
         if (aEnd == a.size()) return true;
         start = aEnd + 1;
         known = 0;
      }
   }
}
