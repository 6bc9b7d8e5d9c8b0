// The case-insensitive comparison against ICU's full case folding, for every
// code unit of the ranges the folding table covers.
#include "platform/strings/nCaseFolding.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <string>

namespace
{
   struct tFoldedRange
   {
      char16_t first;
      char16_t last;
   };

   constexpr tFoldedRange kFoldedRanges[] = {
      {0x0041, 0x0232}, {0x1E00, 0x1E9B}, {0x2160, 0x216F}, {0x24B6, 0x24CF}, {0xFB00, 0xFB06}, {0xFF21, 0xFF3A},
   };

   bool isInFoldedRanges(char16_t unit)
   {
      for (const tFoldedRange& range : kFoldedRanges)
      {
         if (unit >= range.first && unit <= range.last) return true;
      }
      return false;
   }

   std::u16string icuFold(const std::u16string& text)
   {
      UChar out[32];
      UErrorCode error = U_ZERO_ERROR;
      const int32_t length = u_strFoldCase(out, 32, text.data(), static_cast<int32_t>(text.size()),
                                           U_FOLD_CASE_DEFAULT, &error);
      EXPECT_TRUE(U_SUCCESS(error)) << u_errorName(error);
      return std::u16string(out, static_cast<size_t>(length));
   }

   std::u16string icuUpper(const std::u16string& text)
   {
      UChar out[32];
      UErrorCode error = U_ZERO_ERROR;
      const int32_t length =
         u_strToUpper(out, 32, text.data(), static_cast<int32_t>(text.size()), "", &error);
      EXPECT_TRUE(U_SUCCESS(error)) << u_errorName(error);
      return std::u16string(out, static_cast<size_t>(length));
   }

   // Whether our comparison can see the case of every unit of the text: the
   // table folds only its ranges, so a unit outside them that ICU folds to
   // something else (U+039C, the upper case of U+00B5) is out of its reach.
   bool isWithinReach(const std::u16string& text)
   {
      for (char16_t unit : text)
      {
         if (!isInFoldedRanges(unit) && icuFold(std::u16string(1, unit)) != std::u16string(1, unit)) return false;
      }
      return true;
   }

   int compare(const std::u16string& a, const std::u16string& b)
   {
      return nPAL::compareIgnoringCase(a.data(), a.size(), b.data(), b.size());
   }

   std::string hex(char16_t unit)
   {
      char text[8];
      std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(unit));
      return text;
   }

   TEST(nCaseFoldingIcu, TableEqualsTheFullCaseFoldingOfICU)
   {
      for (const tFoldedRange& range : kFoldedRanges)
      {
         for (uint32_t code = range.first; code <= range.last; ++code)
         {
            const auto unit = static_cast<char16_t>(code);
            char16_t folded[3] = {};
            const uint32_t length = nPAL::foldUnit(unit, folded);
            EXPECT_EQ(std::u16string(folded, length), icuFold(std::u16string(1, unit))) << hex(unit);
         }
      }
   }

   TEST(nCaseFoldingIcu, EveryUnitEqualsItsFoldingAndItsUpperCase)
   {
      int upperCasesChecked = 0;
      for (const tFoldedRange& range : kFoldedRanges)
      {
         for (uint32_t code = range.first; code <= range.last; ++code)
         {
            const std::u16string unit(1, static_cast<char16_t>(code));
            const std::u16string folded = icuFold(unit);
            EXPECT_EQ(compare(unit, folded), 0) << hex(unit[0]) << " against its folding";
            EXPECT_EQ(compare(folded, unit), 0) << "the folding of " << hex(unit[0]) << " against it";
            if (folded == unit) continue;

            const std::u16string upper = icuUpper(unit);
            if (upper == unit || icuFold(upper) != folded || !isWithinReach(upper)) continue;
            ++upperCasesChecked;
            EXPECT_EQ(compare(unit, upper), 0) << hex(unit[0]) << " against its upper case";
            EXPECT_EQ(compare(upper, unit), 0) << "the upper case of " << hex(unit[0]) << " against it";
         }
      }
      // Sharp s, long s, the ligatures, the title-case digraphs and more.
      EXPECT_GE(upperCasesChecked, 20);
   }
}
