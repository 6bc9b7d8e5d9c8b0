// The case-insensitive comparison against ICU's full case folding, for every
// code unit of the ranges the folding table covers.
#include "platform/strings/nCaseFolding.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <random>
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
      UChar out[256];
      UErrorCode error = U_ZERO_ERROR;
      const int32_t length = u_strFoldCase(out, 256, text.data(), static_cast<int32_t>(text.size()),
                                           U_FOLD_CASE_DEFAULT, &error);
      EXPECT_TRUE(U_SUCCESS(error)) << u_errorName(error);
      return std::u16string(out, static_cast<size_t>(length));
   }

   std::u16string icuUpper(const std::u16string& text)
   {
      UChar out[256];
      UErrorCode error = U_ZERO_ERROR;
      const int32_t length =
         u_strToUpper(out, 256, text.data(), static_cast<int32_t>(text.size()), "", &error);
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

   uint64_t hash(const std::u16string& text)
   {
      return nPAL::hashIgnoringCase(text.data(), text.size());
   }

   std::string hex(char16_t unit);
   std::string units(const std::u16string& text)
   {
      std::string result;
      for (char16_t unit : text) result += hex(unit) + " ";
      return result;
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
            EXPECT_EQ(hash(unit), hash(folded)) << hex(unit[0]);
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

   // Names of ASCII with some units that fold to other units (one or more)
   // at any place, in pairs that are often equal without regard to case:
   // the comparison orders them as ICU's foldings are ordered, unit by unit,
   // and names it finds equal have one hash.
   TEST(nCaseFoldingIcu, OrdersNamesAsTheirFoldingsAndHashesEqualNamesAlike)
   {
      const std::u16string alphabet = u"aAbBsSkKzZ09_/ .\u00DF\u0130\u017F\uFB03\uFF21\uFF41\u216B\u24D0";
      std::mt19937 random(11);
      auto pick = [&](size_t count) { return static_cast<size_t>(random() % count); };
      // Half of the names are ASCII alone.
      auto name = [&] {
         const size_t letters = pick(2) == 0 ? alphabet.size() : 16;
         std::u16string text;
         for (size_t i = pick(24); i > 0; --i) text += alphabet[pick(letters)];
         return text;
      };
      auto otherCase = [&](std::u16string text) {
         for (char16_t& unit : text)
         {
            if (pick(2) == 0) continue;
            const std::u16string upper = icuUpper(std::u16string(1, unit));
            if (upper.size() == 1) unit = upper[0];
         }
         return text;
      };
      int equal = 0;
      for (int round = 0; round < 20000; ++round)
      {
         const std::u16string a = name();
         const std::u16string b = pick(2) == 0 ? otherCase(a) : (pick(2) == 0 ? name() : otherCase(a) + name());
         const int expected = icuFold(a).compare(icuFold(b));
         const int got = compare(a, b);
         ASSERT_EQ(got, expected < 0 ? -1 : (expected > 0 ? 1 : 0)) << round << ": " << units(a) << " / " << units(b);
         if (got == 0)
         {
            ++equal;
            ASSERT_EQ(hash(a), hash(b)) << round;
         }
      }
      EXPECT_GE(equal, 5000);
   }
}
