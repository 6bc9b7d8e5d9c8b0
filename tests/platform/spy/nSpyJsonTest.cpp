// The capture log's string escaping against the JSON library's own dump of
// the same bytes (malformed UTF-8 replaced): plain runs, escapes and broken
// sequences next to each other, wherever they fall.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "platform/spy/nSpyJson.h"

namespace
{
   std::string libraryDump(const std::string& bytes)
   {
      return nlohmann::json(bytes).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
   }

   TEST(nSpyJson, StringsAreEscapedAsTheJsonLibraryEscapesThem)
   {
      using namespace std::string_literals;
      const std::string cases[] = {
         "",
         "Dev1/ai0",
         "a \"quoted\" name\\with\\backslashes",
         "\x01\x1f tab\t new\nline \x7f del"s,
         "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 end",
         "cut \xe2\x82",              // an unfinished sequence at the end
         "\xe2\x82 broken then plain", // broken before a plain run
         "plain\xff" "after\xc3" "x\xc3\xa9",
         "\xc0\xaf overlong, \xed\xa0\x80 surrogate",
         "zero \0 inside"s,
      };
      for (const std::string& bytes : cases)
      {
         std::string out = "prefix";
         nSpyLog::nJson::appendString(out, bytes);
         EXPECT_EQ(out, "prefix" + libraryDump(bytes)) << testing::PrintToString(bytes);
      }
   }
}
