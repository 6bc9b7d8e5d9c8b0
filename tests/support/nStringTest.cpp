#include "support/nString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/tTestEnvironment.h"
#include "platform/services/nPALMemory.h"

namespace
{
   using namespace nQVSRVR100::nString;
   using nPAL::tCaseInsensitiveBasicString;

   // ---- toUTF8 -------------------------------------------------------------

   TEST(nStringToUTF8, ConvertsToTheBytesOfUTF8)
   {
      tStatus2 status;
      tUTF8String out;
      toUTF8(tCaseInsensitiveBasicString(u"Gr\u00FC\u00DFe"), out, status);
      EXPECT_EQ(status.getCode(), 0);
      EXPECT_EQ(std::string(out.c_str(), out.size()), "Gr\xC3\xBC\xC3\x9F" "e");

      // A character outside the basic plane, from its surrogate pair.
      toUTF8(u"\U0001F600x", out, status);
      EXPECT_EQ(std::string(out.c_str(), out.size()), "\xF0\x9F\x98\x80x");
   }

   TEST(nStringToUTF8, StopsAtTheFirstZeroUnit)
   {
      tStatus2 status;
      tUTF8String out = "previous";
      toUTF8(tCaseInsensitiveBasicString(u"ab\0cd", 5), out, status);
      EXPECT_EQ(out, "ab");

      // Not empty, but nothing before the zero: an empty result, no error.
      out = "previous";
      toUTF8(tCaseInsensitiveBasicString(u"\0ab", 3), out, status);
      EXPECT_EQ(status.getCode(), 0);
      EXPECT_TRUE(out.empty());
   }

   TEST(nStringToUTF8, EmptyInputGivesEmptyOutput)
   {
      tStatus2 status;
      tUTF8String out = "previous";
      toUTF8(tCaseInsensitiveBasicString(), out, status);
      EXPECT_TRUE(out.empty());
      out = "previous";
      toUTF8(static_cast<const char16_t*>(nullptr), out, status);
      EXPECT_TRUE(out.empty());
      EXPECT_EQ(status.getCode(), 0);
   }

   TEST(nStringToUTF8, DoesNothingAfterAnErrorAndKeepsAWarning)
   {
      tStatus2 failed;
      failed.setCode(-1, "caller", "caller", 1);
      tUTF8String out = "previous";
      toUTF8(u"text", out, failed);
      EXPECT_EQ(out, "previous");
      EXPECT_EQ(failed.getCode(), -1);

      tStatus2 warned;
      warned.setCode(7, "caller", "callerFile", 12);
      toUTF8(u"text", out, warned);
      EXPECT_EQ(out, "text");
      EXPECT_EQ(warned.getCode(), 7);
      EXPECT_STREQ(warned.getSourceFile(), "callerFile");
   }

   TEST(nStringToUTF8, AllocationFailureRecordsOutOfMemoryAndKeepsTheOutput)
   {
      nQVTest::tFaultGuard faults;
      // Long enough that the result cannot live inside the string object.
      const tCaseInsensitiveBasicString text(u"a text that needs memory of its own");

      tStatus2 status;
      status.setCode(7, "caller", "caller", 1);   // an error replaces a warning
      tUTF8String out = "previous";
      nPAL::nTesting::failAllocation(1);
      toUTF8(text, out, status);
      EXPECT_EQ(status.getCode(), nPAL::kStatusOutOfMemory);
      EXPECT_STREQ(status.getComponent(), "qvsrvru");
      EXPECT_STREQ(status.getSourceFile(), "nString");
      EXPECT_EQ(out, "previous");
   }

   // ---- White space and separators ------------------------------------------

   struct tWhitespaceCase
   {
      std::u16string_view text;
      int32_t first;
      int32_t last;
      std::u16string_view trimmed;
   };

   TEST(nStringWhitespace, SearchesAndTrimsTheSixWhitespaceUnits)
   {
      const tWhitespaceCase cases[] = {
         {u" \tx ", 2, 2, u"x"},
         {u"   ", kNotFound, kNotFound, u""},
         {u"", kNotFound, kNotFound, u""},
         {u"\r\n\f\va b\t\v\f\n\r ", 4, 6, u"a b"},
         {u"x", 0, 0, u"x"},
         // No-break space, next line and a zero unit are not white space.
         {u"\u00A0 \u0085", 0, 2, u"\u00A0 \u0085"},
         {std::u16string_view(u" \0 ", 3), 1, 1, std::u16string_view(u"\0", 1)},
      };
      for (const tWhitespaceCase& c : cases)
      {
         SCOPED_TRACE(::testing::Message() << "case with " << c.text.size() << " units, first " << c.first);
         EXPECT_EQ(findFirstNotOfWhitespace(c.text), c.first);
         EXPECT_EQ(findLastNotOfWhitespace(c.text), c.last);
         EXPECT_TRUE(trimmedView(c.text) == c.trimmed);

         tStatus2 status;
         tCaseInsensitiveBasicString text(c.text);
         trimWhitespace(text, status);
         EXPECT_TRUE(text.units() == c.trimmed);
         EXPECT_EQ(status.getCode(), 0);
      }
   }

   TEST(nStringWhitespace, TrimDoesNothingAfterAnError)
   {
      tStatus2 status;
      status.setCode(-1, "caller", "caller", 1);
      tCaseInsensitiveBasicString text(u" x ");
      trimWhitespace(text, status);
      EXPECT_TRUE(text.exactlyEquals(u" x "));
   }

   TEST(nStringSeparator, FindsTheFirstSeparatorFromTheStart)
   {
      struct tCase
      {
         std::u16string_view text;
         int32_t start;
         int32_t expected;
      };
      const tCase cases[] = {
         {u"a/b/c", 0, 1}, {u"a/b/c", 1, 1}, {u"a/b/c", 2, 3}, {u"a/b/c", 4, kNotFound},
         {u"/a", 0, 0},    {u"a/b", 3, kNotFound}, {u"a/b", 30, kNotFound}, {u"a/b", -1, kNotFound},
         {u"abc", 0, kNotFound}, {u"", 0, kNotFound}, {u"a\\b", 0, kNotFound},
      };
      for (const tCase& c : cases)
      {
         EXPECT_EQ(findFirstSeparator(c.text, c.start), c.expected) << "start " << c.start;
      }
   }

   // ---- Case-insensitive comparison -------------------------------------------

   struct tCompareCase
   {
      std::u16string_view a;
      std::u16string_view b;
      int expected;
   };

   TEST(nStringCompareIgnoringCase, ComparesByFullCaseFolding)
   {
      const tCompareCase cases[] = {
         {u"STRASSE", u"stra\u00DFe", 0},
         {u"\uFF21", u"\uFF41", 0},               // fullwidth A and a
         {u"\uFB03", u"FFI", 0},                  // the ffi ligature
         {u"\uFB03x", u"ffIX", 0},
         {u"\u0130", u"i\u0307", 0},              // capital I with dot above
         {u"\u2160", u"\u2170", 0},               // Roman numeral one
         {u"\u24B6", u"\u24D0", 0},               // circled A
         {u"\u1E9E", u"ss", 1},                   // outside the folded ranges: itself
         {u"Dev1/AI0", u"dev1/ai0", 0},
         {u"ab", u"abc", -1},
         {u"", u"", 0},
         {u"", u"a", -1},
         {u"B", u"a", 1},                         // folded, so b against a
         {u"_", u"a", -1},
         {u"\u00DF", u"st", -1},                  // ss against st
         {u"\u00DF", u"s", 1},                    // a folding longer than the rest
      };
      for (const tCompareCase& c : cases)
      {
         SCOPED_TRACE(::testing::Message() << "units " << c.a.size() << " and " << c.b.size()
                                           << ", expected " << c.expected);
         EXPECT_EQ(compareIgnoringCase(c.a, c.b), c.expected);
         EXPECT_EQ(compareIgnoringCase(c.b, c.a), -c.expected);
         // The wide string's own comparison is the same one.
         EXPECT_EQ(tCaseInsensitiveBasicString(c.a) == tCaseInsensitiveBasicString(c.b), c.expected == 0);
      }
   }

   // ---- Natural order -----------------------------------------------------------

   TEST(nStringNaturalOrder, TrailingNumbersCompareAsNumbers)
   {
      const tCompareCase cases[] = {
         // expected 1: a sorts before b; 0: it does not
         {u"ch1", u"ch01", 1},
         {u"ch01", u"ch2", 1},
         {u"ch9", u"ch10", 1},
         {u"ch007", u"ch7", 0},
         {u"ch7", u"ch007", 1},
         {u"ch1", u"ch1", 0},
         {u"CH1", u"ch2", 1},                     // the head ignores letter case
         {u"ch", u"ch0", 1},
         {u"ab2", u"abc1", 1},                    // a shorter head sorts first
         {u"a_1", u"aA1", 1},                     // letters compare as lower case
         {u"ch99999999999999999999", u"ch100000000000000000000", 1},
         {u"ch1x", u"ch10", 0},                   // no trailing digits: heads ch1x and ch
      };
      for (const tCompareCase& c : cases)
      {
         SCOPED_TRACE(::testing::Message() << "units " << c.a.size() << " and " << c.b.size());
         EXPECT_EQ(isNaturallyLess(c.a, c.b), c.expected == 1);
      }
   }

   TEST(nStringNaturalOrder, SortsNamesSegmentBySegment)
   {
      // In natural order: each name sorts before every later one.
      const std::vector<std::u16string_view> ordered = {
         u"",          u"/a",        u"/a/b2",     u"/a/b10",    u"/b",        u"b",
         u"Dev1",      u"Dev1/ai1",  u"Dev1/ai01", u"Dev1/ai2",  u"dev1/AI3",  u"Dev1/ai10",
         u"Dev1/ai10/x", u"Dev2/ai0", u"Dev10/ai0",
      };
      for (size_t i = 0; i < ordered.size(); ++i)
      {
         for (size_t j = 0; j < ordered.size(); ++j)
         {
            EXPECT_EQ(naturalNameLess(ordered[i], ordered[j]), i < j) << "positions " << i << " and " << j;
         }
      }
   }

   TEST(nStringNaturalOrder, NamesThatBeginWithTheSeparatorStandWhereTheirTextWouldAgainstOthers)
   {
      const tCompareCase cases[] = {
         {u"/a", u"b", 1},          // as text: "/" before "b"
         {u"/z/9", u"Dev1", 1},
         {u"!x", u"/a", 1},         // "!" is below "/"
         {u".", u"/", 1},
         {u"/", u"1a", 1},
         {u"1", u"/", 1},           // a first segment of digits sorts before every other
         {u"12/x", u"/a", 1},
         {u"/a", u"12/x", 0},
      };
      for (const tCompareCase& c : cases)
      {
         SCOPED_TRACE(::testing::Message() << "units " << c.a.size() << " and " << c.b.size());
         EXPECT_EQ(naturalNameLess(c.a, c.b), c.expected == 1);
      }
   }

   // Sorting needs a strict weak order: never a < a, never both a < b and
   // b < a, and both "less" and "neither is less" pass on (checked over every
   // triple of many short names of the units that matter).
   TEST(nStringNaturalOrder, IsAStrictWeakOrder)
   {
      const std::u16string units = u"/.!1 0aA_bZ9";
      std::mt19937 random(5);
      std::vector<std::u16string> names{u"", u"/", u"1", u"."};
      while (names.size() < 150)
      {
         std::u16string name;
         for (size_t length = random() % 7; length > 0; --length) name += units[random() % units.size()];
         names.push_back(name);
      }
      const size_t count = names.size();
      std::vector<char> less(count * count);
      for (size_t i = 0; i < count; ++i)
      {
         for (size_t j = 0; j < count; ++j) less[i * count + j] = naturalNameLess(names[i], names[j]);
      }
      auto lt = [&](size_t i, size_t j) { return less[i * count + j] != 0; };
      auto same = [&](size_t i, size_t j) { return !lt(i, j) && !lt(j, i); };
      for (size_t i = 0; i < count; ++i)
      {
         ASSERT_FALSE(lt(i, i)) << i;
         for (size_t j = 0; j < count; ++j)
         {
            ASSERT_FALSE(lt(i, j) && lt(j, i)) << i << " " << j;
            for (size_t k = 0; k < count; ++k)
            {
               if (lt(i, j) && lt(j, k))
               {
                  ASSERT_TRUE(lt(i, k)) << i << " " << j << " " << k;
               }
               if (same(i, j) && same(j, k))
               {
                  ASSERT_TRUE(same(i, k)) << i << " " << j << " " << k;
               }
            }
         }
      }
   }
}
