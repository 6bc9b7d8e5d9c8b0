#include "support/nString.h"

#include <algorithm>
#include <cstring>

#include "platform/services/nOSServices.h"
#include "platform/status/nPALStatusCodes.h"
#include "platform/status/tStatusRecord.h"
#include "platform/strings/nCaseFolding.h"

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
         const int32_t size = nPAL::nOS::utf16ToUtf8(text, -1, nullptr, 0);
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
         if (nPAL::nOS::utf16ToUtf8(text, -1, converted.data(), size) <= 0)
         {
            record.fill(kStatusUTF8ConversionFailed, kComponent, kSourceName, __LINE__);
            return;
         }
         converted.resize(std::strlen(converted.c_str()));   // shrinking does not allocate
         out.swap(converted);
      }

      // Compares the first `length` units of both strings, folding letters
      // the way the runtime library does: <0, 0 or >0.
      int compareOverLength(std::u16string_view a, std::u16string_view b, size_t length) noexcept
      {
         // Empty views may carry a null pointer, which the runtime rejects.
         return length == 0 ? 0 : nPAL::nOS::compareIgnoringCaseOverLength(a.data(), b.data(), length);
      }

      // Compares over the shorter length; on a tie the shorter sorts first.
      bool lessOverShorterLength(std::u16string_view a, std::u16string_view b) noexcept
      {
         const int result = compareOverLength(a, b, std::min(a.size(), b.size()));
         if (result != 0) return result < 0;
         return a.size() < b.size();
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

      std::u16string_view prefixUpTo(std::u16string_view text, int32_t end) noexcept
      {
         return end == kNotFound ? text : text.substr(0, static_cast<size_t>(end));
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
      // Each side is a head followed by its trailing run of digits.
      const size_t aHead = headLength(a, aLength);
      const size_t bHead = headLength(b, bLength);
      const int heads = compareOverLength({a, aHead}, {b, bHead}, std::min(aHead, bHead));
      if (heads != 0) return heads < 0;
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

   bool naturalNameLess(std::u16string_view a, std::u16string_view b) noexcept
   {
      if (b.empty()) return false;
      if (a.empty()) return true;

      int32_t aEnd = findFirstSeparator(a, 0);
      int32_t bEnd = findFirstSeparator(b, 0);
      // A name that begins with the separator against one that does not:
      // the whole names decide.
      if ((aEnd == 0) != (bEnd == 0)) return lessOverShorterLength(a, b);
      if (aEnd == 0)
      {
         aEnd = findFirstSeparator(a, 1);
         bEnd = findFirstSeparator(b, 1);
      }

      // Grow both prefixes one segment at a time until they differ.
      for (;;)
      {
         const std::u16string_view aPrefix = prefixUpTo(a, aEnd);
         const std::u16string_view bPrefix = prefixUpTo(b, bEnd);
         if (aPrefix.size() != bPrefix.size() || compareOverLength(aPrefix, bPrefix, aPrefix.size()) != 0)
         {
            return isNaturallyLess(aPrefix, bPrefix);
         }
         if (bEnd == kNotFound) return false;
         if (aEnd == kNotFound) return true;
         aEnd = findFirstSeparator(a, aEnd + 1);
         bEnd = findFirstSeparator(b, bEnd + 1);
      }
   }
}
