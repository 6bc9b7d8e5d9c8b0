/*
 * Checks number parsing, bounded comparison of 16-bit text, line reading and module lookup against
 * literal expectations. The tests share no state: the line test writes its own temporary file, and
 * the module test looks at the running process itself. Many of the inputs sit at an edge, where a
 * number breaks off, a buffer fills up or a name is not found.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "common/tTestEnvironment.h"
#include "platform/services/nOSServices.h"
#include "qvsrvru/qvsrvruVersion.h"

namespace
{
   using namespace nPAL::nOS;

   TEST(nOSServices, parsesNumbersLikeTheRuntimeLibrary)
   {
      struct tCase
      {
         const char16_t* text;
         double expected;
      };
      // Parsing stops at the first character that cannot continue the number: "1e" gives 1.0
      // because no digit follows the exponent mark, and text without a leading number gives 0.0.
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
      // The 256-unit buffer keeps one place for the terminator, so the 300 x's arrive as 255 and
      // then as 45 with the newline: four reads for three lines.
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
      const std::string library = "qvplatform.dll";
#else
      const std::string library = "libqvplatform.so." + std::to_string(QVSRVRU_VERSION_MAJOR);   // its SONAME
#endif
      const char* platformLibrary = library.c_str();
      EXPECT_TRUE(isModuleLoaded(platformLibrary));
      EXPECT_GT(getModuleFileName(platformLibrary, path, sizeof path), 0u);
      EXPECT_NE(std::string(path).find(platformLibrary), std::string::npos);
      EXPECT_FALSE(isModuleLoaded("no-such-module.so"));
      char tiny[8];
      const uint32_t cut = getModuleFileName(nullptr, tiny, sizeof tiny);
      // Eight bytes hold seven characters and the terminator, and the result is the length stored.
      EXPECT_EQ(cut, 7u);
      EXPECT_EQ(tiny[7], '\0');
   }
}
