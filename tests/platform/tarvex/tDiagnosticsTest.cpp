// Status texts, error reports, task names, the capture switch, the
// settings and the module's attach record.
#include <cstring>

#include "platform/services/nOSServices.h"
#include "platform/services/tModuleAttachment.h"
#include "qvsrvru/tarvex/nTarvexDiagnostics.h"
#include "qvsrvru/tarvex/nTarvexSettings.h"
#include "tTarvexTestSupport.h"

namespace nTarvexTest
{
   namespace
   {
      using tDiagnosticsTest = tTarvexTest;

      // Stands in for the host's list of texts. Each item is converted to its own UTF-8 string on
      // arrival, so the collected texts do not depend on the pointers passed in.
      class tCollectingAdder final : public nPAL::iItemAdder<const unsigned short*>
      {
      public:
         void add(const unsigned short* const& item, tStatus2&) override
         {
            texts.push_back(tCaseInsensitiveBasicString::fromUnsignedShort(item).toUTF8());
         }
         std::vector<std::string> texts;
      };

      TEST_F(tDiagnosticsTest, everyCodeOfTheSystemHasAText)
      {
         const int32_t codes[] = {-225501, -225505, -225506, -225509, -225510, -225511, -225512, -225513, -225514,
                                  -225515, -50150,  -50352,  -50000,  -50252,  -50253,  -50103,  -50104,  -50105,
                                  -50004,  -200486, -201003, 215500,  215501,  -200092, -200452, -200557, -89000,
                                  -200657, -200658, -200659, -200474, -200524, -200463, -200810, -201266, 88800};
         for (int32_t code : codes) EXPECT_STRNE(describeCode(code), "") << code;
         // The codes are negative, so the loop counts down from the first to the last and takes in
         // each number between them. A new code inside this range needs a text as well.
         for (int32_t code = kStatusInvalidTask; code >= kStatusStorageAttributeWrongType; --code)
         {
            EXPECT_STRNE(describeCode(code), "") << code;
         }
         EXPECT_NE(std::string(describeCode(-225509)).find("0.001 and 1000 Hz"), std::string::npos);
         // A code without a text gives an empty string and not null, which is why the checks above
         // compare with "".
         EXPECT_STREQ(describeCode(-12345), "");
      }

      TEST_F(tDiagnosticsTest, describesAStatusInExactlyOneText)
      {
         tStatus2 status;
         status.setCode(kStatusReadTimeout, "tarvex", "tTaskChannel", 42, "The channel 'Shaft Speed' measured no edges.");
         tCollectingAdder adder;
         // The number of items matters as much as the wording: description, details, code and
         // place must arrive in one text.
         status2ToString(status, 0, adder);
         ASSERT_EQ(adder.texts.size(), 1u);
         const std::string& text = adder.texts[0];
         // Searching backwards from position 0 can match only at the start, so this checks that
         // the description comes first.
         EXPECT_EQ(text.rfind(describeCode(kStatusReadTimeout), 0), 0u) << text;
         EXPECT_NE(text.find("Shaft Speed"), std::string::npos);
         EXPECT_NE(text.find("Status Code: -200474"), std::string::npos);
         EXPECT_NE(text.find("tTaskChannel, line 42"), std::string::npos);

         tCollectingAdder success;
         status2ToString(tStatus2(), 0, success);
         ASSERT_EQ(success.texts.size(), 1u);
         EXPECT_EQ(success.texts[0], describeCode(0));

         tStatus2 unknown;
         unknown.setCode(-12345, "host", "elsewhere", 1);
         tCollectingAdder other;
         status2ToString(unknown, 0, other);
         ASSERT_EQ(other.texts.size(), 1u);
         // A code with no description still shows its number, so the user is not left with an
         // empty message.
         EXPECT_NE(other.texts[0].find("-12345"), std::string::npos);
      }

      TEST_F(tDiagnosticsTest, buildsErrorReportsWithTheTaskName)
      {
         tTestTask task("Sine");
         tCaseInsensitiveBasicString name;
         tStatus2 local;
         // The name is the one generated for the task, and the report below has to carry it. The
         // test stops here if it differs, as the later search would then mean nothing.
         tTaskSyncManager::getInstance().getTaskName(task.task, name, local);
         ASSERT_EQ(name.toUTF8(), task.name);

         tStatus2 failed;
         failed.setCode(kStatusResourceReserved, "tarvex", "tSimTask", 7, "Dev1/ai0 is taken.");
         tErrorReporter reporter("nQVCESR100::tCEnglishStringPack");
         reporter.setDebugMode(0);
         tCaseInsensitiveBasicString report;
         reporter.createErrorReport(failed, &name, report, local);
         const std::string text = report.toUTF8();
         EXPECT_NE(text.find(describeCode(kStatusResourceReserved)), std::string::npos);
         EXPECT_NE(text.find("Task Name: " + task.name), std::string::npos) << text;
         EXPECT_EQ(text.find("line 7"), std::string::npos) << "the place only in debug mode";
         reporter.setDebugMode(1);
         // The task name is optional: with null the report is built without one.
         reporter.createErrorReport(failed, nullptr, report, local);
         EXPECT_NE(report.toUTF8().find("tSimTask, line 7"), std::string::npos);
         // The report still holds the text of the failure before it. Finding it empty shows that a
         // success clears the old report.
         reporter.createErrorReport(tStatus2(), nullptr, report, local);
         EXPECT_TRUE(report.empty());
         EXPECT_EQ(local.getCode(), 0);

         tStatus2 unknown;
         // A null task is answered with an error code.
         tTaskSyncManager::getInstance().getTaskName(nullptr, name, unknown);
         EXPECT_EQ(unknown.getCode(), kStatusInvalidTask);
      }

      TEST_F(tDiagnosticsTest, captureFollowsItsSetting)
      {
         tStatus2 status;
         EXPECT_FALSE(tSpyStatusChecker::IsSpyPossiblyEnabled()) << "off by default";
         nSettings::setCaptureEnabled(true);
         EXPECT_TRUE(tSpyStatusChecker::IsSpyPossiblyEnabled());
         EXPECT_TRUE(tSpyStatusChecker::IsSpyCaptureEnabled(status));
         nSettings::setCaptureEnabled(false);
         EXPECT_FALSE(tSpyStatusChecker::IsSpyCaptureEnabled(status));

         // The log lies beside the module unless the settings say otherwise.
         char module[1024] = {};
         ASSERT_GT(nPAL::nOS::getModuleFileName("tarvex.mnd", module, sizeof module), 0u);
         std::string folder(module);
         // Cuts the path just behind its last separator, of either kind, so "/opt/x/tarvex.mnd"
         // would become "/opt/x/". A path without a separator gives an empty folder, because npos
         // + 1 is 0.
         folder.resize(folder.find_last_of("/\\") + 1);
         EXPECT_EQ(nSettings::getCaptureLogPath(), folder + "tarvex-capture.jsonl");

         // The log file is named without a folder. The check below expects it beside the settings
         // file and not in the current directory.
         const std::string settings =
            writeScratchFile("tarvex.json", R"({ "capture": { "enabled": true, "logFile": "calls.jsonl" } })");
         ASSERT_TRUE(nSettings::loadSettingsFile(settings.c_str()));
         EXPECT_TRUE(tSpyStatusChecker::IsSpyPossiblyEnabled());
         EXPECT_EQ(nSettings::getCaptureLogPath(), scratchFolder() + "calls.jsonl");
         nTesting::resetAll();
         EXPECT_FALSE(tSpyStatusChecker::IsSpyPossiblyEnabled()) << "a reset puts the loaded settings back";
      }

      TEST_F(tDiagnosticsTest, theModuleReportedItsAttach)
      {
         bool attached = false;
         for (uint32_t i = 0; i < nPAL::nTesting::packageEventCount(); ++i)
         {
            nPAL::tPackageEvent event;
            if (!nPAL::nTesting::packageEvent(i, event)) continue;
            // The log holds events of other modules and other stages too. Only the end of this
            // module's attach carries the record to check.
            if (std::strcmp(event.fileName, "tarvex.mnd") != 0 || event.event != nPAL::kPackageEventAttachEnd) continue;
            attached = true;
            EXPECT_STREQ(event.record.moduleName, "tarvex");
            EXPECT_EQ(event.record.version.value, 0x1300C000u);
         }
         // The checks inside the loop run only for a matching event, so without this flag a
         // missing event would go unnoticed.
         EXPECT_TRUE(attached);
      }
   }
}
