// The escaping of channel names into topic levels and the parsing of request topics.
#include <gtest/gtest.h>

#include "nTopic.h"

namespace nQVGateway
{
   namespace
   {
      // Checks how channel names become MQTT topic levels and come back, how a set request is
      // recognised and how a prefix is tidied. A name has to fit into a single level, so
      // separators, wildcards, percent signs and control characters turn into percent escapes.
      // Each name and level pair is run in both directions, since a request topic must lead back
      // to the exact channel name.
      struct tEscapeCase
      {
         const char* name;
         const char* level;
      };

      // Prints the escaped form, because a raw name may hold control characters such as the tab in
      // the list below.
      void PrintTo(const tEscapeCase& c, std::ostream* out)
      {
         *out << nTopic::escapeChannel(c.name);
      }

      class tEscapeTest : public ::testing::TestWithParam<tEscapeCase>
      {
      };

      TEST_P(tEscapeTest, EscapesAndComesBack)
      {
         const tEscapeCase& c = GetParam();
         EXPECT_EQ(nTopic::escapeChannel(c.name), c.level);
         std::string name;
         ASSERT_TRUE(nTopic::unescapeChannel(c.level, name));
         EXPECT_EQ(name, c.name);
      }

      // The exact name "status" gets its first letter escaped (s is 0x73), while "Status" does
      // not. A name that already reads %73tatus has its percent sign escaped as %25, so the two
      // keep different levels. The last literal is split before the C, which would otherwise be
      // read as another hex digit.
      INSTANTIATE_TEST_SUITE_P(Names, tEscapeTest,
                               ::testing::Values(tEscapeCase{"Setpoint Readback", "Setpoint Readback"},
                                                 tEscapeCase{"Line 3/Tank #1", "Line 3%2FTank %231"},
                                                 tEscapeCase{"a+b%c", "a%2Bb%25c"},
                                                 tEscapeCase{"tab\there\x7f", "tab%09here%7F"},
                                                 tEscapeCase{"status", "%73tatus"},
                                                 tEscapeCase{"Status", "Status"},
                                                 tEscapeCase{"status/x", "status%2Fx"},
                                                 tEscapeCase{"set", "set"},
                                                 tEscapeCase{"%73tatus", "%2573tatus"},
                                                 tEscapeCase{"Temp\xC2\xB0" "C", "Temp\xC2\xB0" "C"}));

      TEST(tTopicTest, RefusesLevelsNoNameEscapesTo)
      {
         // The bare "status" and the raw / + # are forms that escaping would have changed; the
         // others are broken escapes.
         for (const char* level : {"status", "a%2", "a%zz", "a/b", "a+b", "a#", "%"})
         {
            std::string name;
            EXPECT_FALSE(nTopic::unescapeChannel(level, name)) << level;
         }
      }

      TEST(tTopicTest, FindsTheChannelLevelOfSetRequestsOnly)
      {
         struct tCase
         {
            const char* topic;
            bool request;
            const char* level;
         };
         // Exactly one level must stand between the prefix and the final "set", and the prefix
         // must end at a level boundary, so lineX does not match line. The level is handed back
         // still escaped, as a%2Fb shows.
         const tCase cases[] = {
            {"plant/line/Setpoint/set", true, "Setpoint"},
            {"plant/line/set/set", true, "set"},      // the channel named "set"
            {"plant/line/set", false, ""},            // the value topic of that channel
            {"plant/line/a%2Fb/set", true, "a%2Fb"},
            {"plant/line/a/b/set", false, ""},
            {"plant/line/Setpoint/error", false, ""},
            {"plant/lineX/Setpoint/set", false, ""},
            {"other/Setpoint/set", false, ""},
         };
         for (const tCase& c : cases)
         {
            std::string level;
            EXPECT_EQ(nTopic::setRequestLevel("plant/line", c.topic, level), c.request) << c.topic;
            if (c.request)
            {
               EXPECT_EQ(level, c.level) << c.topic;
            }
         }
      }

      TEST(tTopicTest, PrefixesAreLevelsWithoutWildcards)
      {
         struct tCase
         {
            const char* prefix;
            bool valid;
            const char* normalised;
         };
         const tCase cases[] = {
            {"plant/line3/", true, "plant/line3"}, {"qv", true, "qv"},     {"", false, ""},
            {"/", false, ""},                      {"a/+/b", false, ""},   {"a/#", false, ""},
            {"$SYS/x", false, ""},
         };
         for (const tCase& c : cases)
         {
            // A copy to work on, since normalisePrefix() rewrites its argument: "plant/line3/"
            // loses its trailing slash.
            std::string prefix = c.prefix;
            std::string reason;
            EXPECT_EQ(nTopic::normalisePrefix(prefix, reason), c.valid) << c.prefix;
            if (c.valid)
            {
               EXPECT_EQ(prefix, c.normalised);
            }
            else
            {
               EXPECT_FALSE(reason.empty());
            }
         }
      }
   }
}
