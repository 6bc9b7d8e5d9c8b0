// Problems with the settings file reach the trace once, with the file's path
// and what is wrong; what the file says right still applies.
#include <filesystem>

#include "common/tTestEnvironment.h"
#include "qvsrvru/tarvex/nTarvexSettings.h"
#include "tTarvexTestSupport.h"

namespace nTarvexTest
{
   namespace
   {
      using namespace nTarvex;
      using tSettingsTest = tTarvexTest;

      // A row holds exactly one problem, because the test below accepts exactly one trace line for
      // it.
      struct tSettingsCase
      {
         const char* text;        // the file's content
         bool loaded;             // what loadSettingsFile answers
         const char* reported;    // the trace line's text after the path
      };

      // Only the first two rows answer false: their text yields no JSON object to take settings
      // from. In the other rows the one bad setting is dropped and the load still succeeds. The
      // first row's expected text ends at the opening bracket, which leaves the parser's own
      // wording open.
      const tSettingsCase kCases[] = {
         {R"({ "systemStore": )", false, ": is not valid JSON ("},
         {"[1, 2]", false, ": must hold a JSON object; the defaults apply"},
         {R"({ "systemStor": "plant.json", "capture": { "enabled": true } })", true,
          ": unknown setting \"systemStor\" is ignored"},
         {R"({ "capture": { "enable": true } })", true, ": unknown setting \"capture.enable\" is ignored"},
         {R"({ "systemStore": 3, "capture": { "enabled": true } })", true,
          ": \"systemStore\" must be a string; the setting is ignored"},
         {R"({ "capture": { "enabled": "yes" } })", true, ": \"capture.enabled\" must be true or false; capture stays off"},
         {R"({ "capture": true })", true, ": \"capture\" must be an object; the setting is ignored"},
         {R"({ "replay": "capture.jsonl" })", true, ": \"replay\" must be an object; the setting is ignored"},
         {R"({ "replay": { "log": 7 } })", true, ": \"replay.log\" must be a string; the setting is ignored"},
         {R"({ "replay": { "run": "last" } })", true,
          ": \"replay.run\" must be a whole number; the last run is replayed"},
         {R"({ "replay": { "strict": 1 } })", true,
          ": \"replay.strict\" must be true or false; the replay goes on past divergences"},
         {R"({ "replay": { "speed": 2 } })", true, ": unknown setting \"replay.speed\" is ignored"},
      };

      TEST_F(tSettingsTest, eachProblemOfTheFileIsReportedOnceWithItsPath)
      {
         for (const tSettingsCase& c : kCases)
         {
            // The scratch folder belongs to the test, not to the row, so each row overwrites the
            // file of the row before.
            const std::string path = writeScratchFile("tarvex.json", c.text);
            // Made anew for each row, so that the count below covers the lines of this one load.
            nQVTest::tCapturedTrace trace;
            EXPECT_EQ(nSettings::loadSettingsFile(path.c_str()), c.loaded) << c.text;
            const std::vector<std::string> lines = trace.lines();
            // Ends the test when no line came, before lines[0] is read.
            ASSERT_EQ(lines.size(), 1u) << c.text;
            // A substring search: what the trace puts before the path is left open, but the
            // problem must follow the path directly.
            EXPECT_NE(lines[0].find(path + c.reported), std::string::npos) << lines[0];
         }
      }

      TEST_F(tSettingsTest, theRightPartsOfAFileWithProblemsApply)
      {
         const std::string path =
            writeScratchFile("tarvex.json", R"({ "systemStor": "x.json", "capture": { "enabled": true, "colour": 1 } })");
         nQVTest::tCapturedTrace trace;
         ASSERT_TRUE(nSettings::loadSettingsFile(path.c_str()));
         EXPECT_TRUE(nSettings::isCaptureEnabled());
         EXPECT_EQ(nSettings::getSystemStorePath(), "") << "the misspelt key changes nothing";
         // One line for systemStor and one for capture.colour: unknown keys are reported one by
         // one, at the top level and inside an object.
         EXPECT_EQ(trace.lines().size(), 2u);
      }

      TEST_F(tSettingsTest, aMissingFileIsSilentAndAFolderIsUnreadable)
      {
         // One capture spans both loads. It is checked to be empty after the first, so the single
         // line counted at the end belongs to the folder.
         nQVTest::tCapturedTrace trace;
         EXPECT_FALSE(nSettings::loadSettingsFile((scratchFolder() + "none.json").c_str()));
         EXPECT_TRUE(trace.lines().empty());

         const std::string folder = scratchFolder() + "tarvex.json";
         // A directory takes the place of the settings file, so the path exists and the load has
         // to fail for another reason than absence.
         std::filesystem::create_directories(folder);
         EXPECT_FALSE(nSettings::loadSettingsFile(folder.c_str()));
         const std::vector<std::string> lines = trace.lines();
         ASSERT_EQ(lines.size(), 1u);
         EXPECT_NE(lines[0].find(folder + ": cannot be read (it is a folder); the defaults apply"), std::string::npos)
            << lines[0];
      }
   }
}
