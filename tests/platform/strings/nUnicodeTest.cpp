/*
 * Checks the conversions between UTF-8 and UTF-16 in two forms: one appends to a string, the other
 * writes into a buffer of limited size. Tables of valid and malformed text go through both forms,
 * which must give the same result. The bounded form is called twice, first without a buffer to
 * learn the size and then to write. The last test fixes what its sizes and its zero result mean.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/strings/nUnicode.h"

namespace
{
   using namespace nPAL::nUnicode;

   // The bounded conversions, sized first as their callers do.
   std::string boundedUtf8(std::u16string_view text)
   {
      const auto length = static_cast<int32_t>(text.size());
      // A null buffer of size 0 asks only for the number of bytes needed.
      const int32_t size = utf16ToUtf8(text.data(), length, nullptr, 0);
      std::string result(static_cast<size_t>(size), '\0');
      // Empty text needs no bytes, so there is nothing to write and no second call.
      if (size > 0)
      {
         EXPECT_EQ(utf16ToUtf8(text.data(), length, result.data(), size), size);
      }
      return result;
   }

   std::u16string boundedUtf16(std::string_view text)
   {
      const auto length = static_cast<int32_t>(text.size());
      const int32_t size = utf8ToUtf16(text.data(), length, nullptr, 0);
      std::u16string result(static_cast<size_t>(size), u'\0');
      if (size > 0)
      {
         EXPECT_EQ(utf8ToUtf16(text.data(), length, result.data(), size), size);
      }
      return result;
   }

   // Serves both directions: the first table reads utf8 as the input and utf16 as the expected
   // result, the second the other way round.
   struct tDecodeCase
   {
      const char* what;
      std::string utf8;
      std::u16string utf16;
   };

   // UTF-8 to UTF-16: one replacement for every byte that starts no valid sequence.
   const tDecodeCase kUtf8Cases[] = {
      {"ASCII", "abc", u"abc"},
      {"two and three bytes", "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC", u"Gr\u00FC\u00DF \u20AC"},
      {"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"stray continuation byte", "a\x80" "b", u"a\uFFFDb"},
      {"sequence cut by the end", "\xE2\x82", u"\uFFFD\uFFFD"},
      {"sequence cut by an ASCII byte", "\xE2\x82x", u"\uFFFD\uFFFDx"},
      {"overlong form of '/'", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"no such lead byte", "\xF8" "a", u"\uFFFDa"},
   };

   TEST(nUnicode, decodesUtf8AndReplacesWhatIsMalformed)
   {
      for (const tDecodeCase& c : kUtf8Cases)
      {
         std::u16string appended;
         appendUtf16(appended, c.utf8);
         EXPECT_EQ(appended, c.utf16) << c.what;
         // The appending and the bounded form must replace malformed bytes alike, in the sizing
         // call as well as in the writing one.
         EXPECT_EQ(boundedUtf16(c.utf8), c.utf16) << c.what;
      }
   }

   // UTF-16 to UTF-8: an unpaired surrogate becomes U+FFFD (EF BF BD).
   const tDecodeCase kUtf16Cases[] = {
      {"BMP text", "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC", u"Gr\u00FC\u00DF \u20AC"},
      {"surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"high surrogate at the end", "a\xEF\xBF\xBD", std::u16string(u"a") + char16_t(0xD800)},
      {"low surrogate alone", "\xEF\xBF\xBD" "a", std::u16string(1, char16_t(0xDC00)) + u"a"},
      {"pair in the wrong order", "\xEF\xBF\xBD\xEF\xBF\xBD", std::u16string{char16_t(0xDC00), char16_t(0xD800)}},
   };

   TEST(nUnicode, encodesUtf16AndReplacesUnpairedSurrogates)
   {
      for (const tDecodeCase& c : kUtf16Cases)
      {
         std::string appended;
         // Appending starts from an empty string, so the result can be compared whole.
         appendUtf8(appended, c.utf16);
         EXPECT_EQ(appended, c.utf8) << c.what;
         EXPECT_EQ(boundedUtf8(c.utf16), c.utf8) << c.what;
      }
   }

   TEST(nUnicode, boundedConversionsKeepTheirSizeConventions)
   {
      // -1 converts through the terminating zero, which is counted.
      EXPECT_EQ(utf16ToUtf8(u"ab", -1, nullptr, 0), 3);
      // Two bytes make one unit, and the terminating zero is the second.
      EXPECT_EQ(utf8ToUtf16("\xC3\xBC", -1, nullptr, 0), 2);
      // Filled with x so that a missing terminator would show: the string built from the buffer
      // below would then not end after one unit.
      char16_t units[4] = {u'x', u'x', u'x', u'x'};
      EXPECT_EQ(utf8ToUtf16("\xC3\xBC", -1, units, 4), 2);
      EXPECT_EQ(std::u16string(units), u"\u00FC");

      // An exact fit is written; one byte less is a failure that writes nothing past the end.
      char bytes[4] = {'-', '-', '-', '-'};
      // With an explicit length no terminating zero is counted or written, so the bytes are
      // compared by length.
      EXPECT_EQ(utf16ToUtf8(u"\u20AC", 1, bytes, 3), 3);
      EXPECT_EQ(std::string(bytes, 3), "\xE2\x82\xAC");
      char small[3] = {'-', '-', '-'};
      // The letter takes one byte and the euro sign three, so four are needed and three are given.
      EXPECT_EQ(utf16ToUtf8(u"a\u20AC", 2, small, 3), 0);
      EXPECT_EQ(utf8ToUtf16("\xF0\x9F\x98\x80", 4, units, 1), 0);   // a pair needs two units

      // A null text, a negative size and a null buffer with a size other than 0 are all refused
      // with 0.
      EXPECT_EQ(utf16ToUtf8(nullptr, 1, bytes, 4), 0);
      EXPECT_EQ(utf8ToUtf16("a", 1, units, -1), 0);
      EXPECT_EQ(utf8ToUtf16("a", 1, nullptr, 4), 0);
      // Empty text gives 0 too, so a caller cannot tell it from a failure by the result alone.
      EXPECT_EQ(utf16ToUtf8(u"", 0, nullptr, 0), 0);
   }
}
