#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "common/tTestEnvironment.h"
#include "platform/services/nOSServices.h"

namespace
{
   using namespace nPAL::nOS;

   std::string toUtf8(const std::u16string& text)
   {
      const int32_t size = utf16ToUtf8(text.data(), static_cast<int32_t>(text.size()), nullptr, 0);
      std::string result(static_cast<size_t>(size), '\0');
      utf16ToUtf8(text.data(), static_cast<int32_t>(text.size()), result.data(), size);
      return result;
   }

   TEST(nOSServices, convertsBetweenUtf16AndUtf8)
   {
      EXPECT_EQ(toUtf8(u"Gr\u00FC\u00DFe"), "Gr\xC3\xBC\xC3\x9F" "e");
      EXPECT_EQ(toUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
      EXPECT_EQ(toUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");   // unpaired surrogate
      // -1 counts the terminating zero.
      EXPECT_EQ(utf16ToUtf8(u"ab", -1, nullptr, 0), 3);
      char small[2];
      EXPECT_EQ(utf16ToUtf8(u"abc", 3, small, 2), 0);   // too small: failure

      const char* utf8 = "Gr\xC3\xBC\xC3\x9F" "e\xF0\x9F\x98\x80";
      char16_t back[16] = {};
      const int32_t units = utf8ToUtf16(utf8, -1, back, 16);
      EXPECT_EQ(std::u16string(back), u"Gr\u00FC\u00DFe\U0001F600");
      EXPECT_EQ(units, 8);
   }

   TEST(nOSServices, parsesNumbersLikeTheRuntimeLibrary)
   {
      struct tCase
      {
         const char16_t* text;
         double expected;
      };
      const tCase cases[] = {{u"5Hz", 5.0},     {u"2e1", 20.0},  {u"fast", 0.0},    {u"  -1.5e-2x", -0.015},
                             {u".5", 0.5},      {u"1e", 1.0},    {u"+3.", 3.0},     {u"", 0.0},
                             {u"0.001", 0.001}, {u"1000.5", 1000.5}};
      for (const tCase& c : cases) EXPECT_DOUBLE_EQ(wideToDouble(c.text), c.expected);
   }

   TEST(nOSServices, comparesAsciiLettersWithoutCase)
   {
      EXPECT_EQ(compareIgnoringCaseOverLength(u"Dev1", u"dEV1", 4), 0);
      EXPECT_LT(compareIgnoringCaseOverLength(u"ai1", u"AI2", 3), 0);
      EXPECT_EQ(compareIgnoringCaseOverLength(u"ab", u"abc", 2), 0);
   }

   TEST(nOSServices, readsBoundedLines)
   {
      const std::string path = nQVTest::uniqueTemporaryPath("qv_lines", ".txt");
      {
         std::ofstream file(path);
         file << "first\n" << std::string(300, 'x') << "\nlast";
      }
      tTextFile file;
      ASSERT_TRUE(file.open(path.c_str()));
      char16_t buffer[256];
      std::u16string lines[5];
      int count = 0;
      while (!file.atEnd() && count < 5)
      {
         if (!file.readLine(buffer, 256)) break;
         lines[count++] = buffer;
      }
      ASSERT_EQ(count, 4);
      EXPECT_EQ(lines[0], u"first\n");
      EXPECT_EQ(lines[1].size(), 255u);
      EXPECT_EQ(lines[2], std::u16string(45, u'x') + u"\n");
      EXPECT_EQ(lines[3], u"last");
      file.close();
      std::remove(path.c_str());
      EXPECT_FALSE(file.open((path + ".missing").c_str()));
   }

   TEST(nOSServices, findsTheExecutableAndLoadedModules)
   {
      char path[512];
      EXPECT_GT(getModuleFileName(nullptr, path, sizeof path), 9u);
#if defined(_WIN32)
      const char* platformLibrary = "qvplatform.dll";
#else
      const char* platformLibrary = "libqvplatform.so";
#endif
      EXPECT_TRUE(isModuleLoaded(platformLibrary));
      EXPECT_GT(getModuleFileName(platformLibrary, path, sizeof path), 0u);
      EXPECT_NE(std::string(path).find(platformLibrary), std::string::npos);
      EXPECT_FALSE(isModuleLoaded("no-such-module.so"));
      char tiny[8];
      const uint32_t cut = getModuleFileName(nullptr, tiny, sizeof tiny);
      EXPECT_EQ(cut, 7u);
      EXPECT_EQ(tiny[7], '\0');
   }
}
