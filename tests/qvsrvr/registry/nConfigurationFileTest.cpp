/*
 * Checks how the driver's configuration file is located, cut into lines, split into key and value,
 * and applied to process-wide settings. The fixture writes a file, has it read and compares the
 * settings with expected values; an accepted rate in reads per second also sets a period of 1000
 * divided by that rate, in milliseconds. The settings outlive a single test, so the fixture resets
 * them before and after each one. The split and the search for the path are called directly, and
 * injected allocation failures show what a lack of memory costs.
 */
#include "qvsrvr/registry/nConfigurationFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "common/tTestEnvironment.h"
#include "qvsrvr/registry/nProcessSettings.h"
#include "platform/services/nOSServices.h"
#include "platform/services/nPALMemory.h"
#include "platform/strings/nCaseFolding.h"

namespace
{
   using namespace nQVSRVR100;
   using namespace nQVSRVR100::nConfigurationFile;

   // DefaultServerPollingRate changes the first two members together, the rate and the period
   // derived from it. BatchManagementLoopRate changes only the third, so comparing all three also
   // catches a key that sets the wrong one.
   struct tSettings
   {
      double pollingRate;
      uint32_t readerPeriod;
      uint32_t batchPeriod;
   };

   // What resetForTesting leaves behind: one read per second, thus periods of 1000 ms. A refused
   // line is expected to end with exactly these values.
   constexpr tSettings kInitial{1.0, 1000, 1000};

   tSettings currentSettings()
   {
      // The three loads are not one atomic step. That is enough here, because the call that
      // changes the settings has returned before they are read.
      return {nProcessSettings::defaultServerPollingRate.load(), nProcessSettings::readerPeriod.load(),
              nProcessSettings::batchPeriod.load()};
   }

   void expectSettings(const tSettings& expected)
   {
      const tSettings actual = currentSettings();
      // Tolerates a rounding difference in the last bits of a rate such as 0.001. The periods are
      // whole numbers and have to match exactly.
      EXPECT_DOUBLE_EQ(actual.pollingRate, expected.pollingRate);
      EXPECT_EQ(actual.readerPeriod, expected.readerPeriod);
      EXPECT_EQ(actual.batchPeriod, expected.batchPeriod);
   }

   // Writes configuration files of its own beside the test executable's
   // working folder and starts and ends with the initial process settings.
   class tConfigurationFileTest : public ::testing::Test
   {
   protected:
      void SetUp() override { nProcessSettings::resetForTesting(); }

      void TearDown() override
      {
         nProcessSettings::resetForTesting();
         std::error_code ignored;
         // A test that never called read() has an empty path and nothing to remove. The error code
         // keeps remove from throwing when the file is already gone or cannot be deleted.
         if (!_path.empty()) std::filesystem::remove(_path, ignored);
      }

      // Writes the bytes as they are (line ends included) and reads the file.
      tStatus2 read(const std::string& content)
      {
         // The path is chosen once per test and later reads overwrite the same file, so TearDown
         // has only one file to delete.
         if (_path.empty()) _path = uniquePath();
         {
            // Binary mode keeps Windows from writing "\n" as "\r\n", which would add characters to
            // lines whose length matters. The inner block ends the stream, so the file is flushed
            // and closed before it is read.
            std::ofstream file(_path, std::ios::binary | std::ios::trunc);
            file << content;
         }
         tStatus2 status;
         readConfigurationFileAt(_path.string().c_str(), status);
         return status;
      }

      static std::filesystem::path uniquePath()
      {
         const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
         // Suite and test name together give each test its own file, so tests that run at the same
         // time in one folder do not overwrite each other's content.
         std::string name = std::string("config_") + test->test_suite_name() + "_" + test->name() + ".ini";
         for (char& c : name)
         {
            // The names of parameterized tests contain slashes, as in AppliesTheLine/BatchRate,
            // which would otherwise be taken for folders that do not exist.
            if (c == '/') c = '_';
         }
         return std::filesystem::current_path() / name;
      }

   private:
      std::filesystem::path _path;
   };

   // ---- Single lines ---------------------------------------------------------

   struct tLineCase
   {
      const char* name;
      const char* line;
      tSettings expected;
   };

   // GoogleTest finds this function by argument-dependent lookup and uses it to print the
   // parameter. Without it a failure would show the bytes of the struct instead of the line.
   void PrintTo(const tLineCase& c, std::ostream* out)
   {
      *out << '"' << c.line << '"';
   }

   class tConfigurationLineTest : public tConfigurationFileTest, public ::testing::WithParamInterface<tLineCase>
   {
   };

   TEST_P(tConfigurationLineTest, AppliesTheLine)
   {
      const tLineCase& c = GetParam();
      SCOPED_TRACE(c.line);
      const tStatus2 status = read(std::string(c.line) + "\n");
      EXPECT_EQ(status.getCode(), 0);
      expectSettings(c.expected);
   }

   // The case stores only the pointer from c_str(), so the string has to live as long as the
   // tests, which is why it stands at namespace scope. The whole line has 156 characters and stays
   // below the 255 at which a line is cut.
   const std::string kLeadingZeros = "DefaultServerPollingRate=" + std::string(130, '0') + "5";

   // Rates from 0.001 to 1000 are accepted, both bounds included, and others leave the settings
   // alone. The period is 1000 divided by the rate, cut to a whole number: 3 gives 333 and 7 gives
   // 142. A value counts as far as it reads as a number, so "5Hz" is 5 and "2=3" is 2. Keys ignore
   // letter case but must match in full. White space around key and value is dropped, and an "="
   // at the very start of the line does not end the key.
   INSTANTIATE_TEST_SUITE_P(
      nConfigurationFile, tConfigurationLineTest,
      ::testing::Values(
         tLineCase{"KeyInLowerCase", "defaultserverpollingrate=4", {4.0, 250, 1000}},
         tLineCase{"PeriodTruncated", "DefaultServerPollingRate = 3", {3.0, 333, 1000}},
         tLineCase{"BatchRate", "BatchManagementLoopRate=7", {1.0, 1000, 142}},
         tLineCase{"HighestRate", "DefaultServerPollingRate=1000", {1000.0, 1, 1000}},
         tLineCase{"LowestRate", "DefaultServerPollingRate=0.001", {0.001, 1000000, 1000}},
         tLineCase{"ZeroRefused", "DefaultServerPollingRate=0", kInitial},
         tLineCase{"BelowLowestRefused", "DefaultServerPollingRate=0.0009", kInitial},
         tLineCase{"AboveHighestRefused", "DefaultServerPollingRate=1000.5", kInitial},
         tLineCase{"NegativeRefused", "DefaultServerPollingRate=-5", kInitial},
         tLineCase{"NoNumberRefused", "DefaultServerPollingRate=fast", kInitial},
         tLineCase{"NotANumberRefused", "BatchManagementLoopRate=nan", kInitial},
         tLineCase{"NumberThenText", "DefaultServerPollingRate=5Hz", {5.0, 200, 1000}},
         tLineCase{"Exponent", "DefaultServerPollingRate=2e1", {20.0, 50, 1000}},
         tLineCase{"FirstEqualsSplits", "DefaultServerPollingRate=2=3", {2.0, 500, 1000}},
         tLineCase{"ManyLeadingZeros", kLeadingZeros.c_str(), {5.0, 200, 1000}},
         tLineCase{"Comment", "#DefaultServerPollingRate=5", kInitial},
         // No comment, but its key "#DefaultServerPollingRate" is no key.
         tLineCase{"WhiteSpaceBeforeHash", " #DefaultServerPollingRate=5", kInitial},
         tLineCase{"LeadingEquals", "=DefaultServerPollingRate=5", {5.0, 200, 1000}},
         tLineCase{"EmptyValue", "DefaultServerPollingRate=", kInitial},
         tLineCase{"NoEquals", "DefaultServerPollingRate 5", kInitial},
         tLineCase{"LongerKey", "DefaultServerPollingRateX=5", kInitial},
         tLineCase{"ShorterKey", "DefaultServerPollingRat=5", kInitial},
         tLineCase{"WhiteSpaceAround", " \t\vBatchManagementLoopRate\t =\f 8 \r", {1.0, 1000, 125}}),
      [](const ::testing::TestParamInfo<tLineCase>& testCase) { return std::string(testCase.param.name); });

   // ---- Files ------------------------------------------------------------------

   TEST_F(tConfigurationFileTest, ReadsTheExampleWithWindowsLineEnds)
   {
      // With Windows line ends each line still carries a "\r" in front of the "\n". It has to be
      // dropped with the other white space, and a rate of 10 then gives 1000 / 10 = 100 ms.
      read("# polling every 100 ms\r\nDefaultServerPollingRate = 10\r\nBatchManagementLoopRate=10\r\n");
      expectSettings({10.0, 100, 100});
   }

   TEST_F(tConfigurationFileTest, LaterAcceptedEntriesWinAndRefusedOnesChangeNothing)
   {
      // The second polling rate replaces the first, so 8 remains with a period of 125. The batch
      // rate of 2000 is above the limit of 1000, so the earlier 5 stands with a period of 200. The
      // blank lines and the key without "=" are passed over.
      read("DefaultServerPollingRate=4\n"
           "DefaultServerPollingRate=8\n"
           "BatchManagementLoopRate=5\n"
           "BatchManagementLoopRate=2000\n"
           "\n"
           "   \t\n"
           "BatchManagementLoopRate");   // the last line without its line end
      expectSettings({8.0, 125, 200});
   }

   TEST_F(tConfigurationFileTest, ValuesOutliveLaterFilesThatDoNotSetThem)
   {
      read("DefaultServerPollingRate=4\n");
      read("BatchManagementLoopRate=2\n");
      // The rate of 4 comes from the first file and the period of 500 from the second. Reading a
      // file does not put the keys it lacks back to their initial values.
      expectSettings({4.0, 250, 500});

      // No file at all changes nothing either.
      tStatus2 status;
      readConfigurationFileAt((std::filesystem::current_path() / "no such folder" / "tarvex.ini").string().c_str(),
                              status);
      // The file is optional: when it cannot be opened the status stays 0, so a caller sees no
      // difference from an empty file.
      EXPECT_EQ(status.getCode(), 0);
      expectSettings({4.0, 250, 500});
   }

   TEST_F(tConfigurationFileTest, ReadsAtMost255CharactersOfALine)
   {
      // The rest of a long line is a line of its own...
      read(std::string(255, 'x') + "DefaultServerPollingRate=6\n");
      // The 255 x fill the first piece, which has no "=" and changes nothing. The next piece is
      // then a complete entry, and 1000 / 6 is cut to 166.
      expectSettings({6.0, 166, 1000});

      // ...so a value cut at 255 characters is read as what it is there.
      nProcessSettings::resetForTesting();
      const std::string key = "BatchManagementLoopRate=";
      // The key with its "=" takes 24 characters, so 231 zeros fill the piece up to 255. Its value
      // is 0 and is refused, and the 5 is left alone on the next piece. Read as one line, the
      // value would be 5 and the batch period 200.
      read(key + std::string(255 - key.size(), '0') + "5\n");
      expectSettings(kInitial);
   }

   TEST_F(tConfigurationFileTest, DoesNothingAfterAnError)
   {
      tStatus2 status;
      // The negative code stands for an error from an earlier step. Both functions have to keep
      // that first error and leave the settings alone.
      status.setCode(-1, "caller", "caller", 1);
      readConfigurationFileAt("unused", status);
      readConfigurationFile(status);
      EXPECT_EQ(status.getCode(), -1);
      expectSettings(kInitial);
   }

   // ---- Memory ---------------------------------------------------------------

   TEST(nConfigurationFileSplit, RecordsOutOfMemoryForTheKeyTheValueAndTheWholeLine)
   {
      nQVTest::tFaultGuard faults;
      struct tCase
      {
         const char16_t* line;
         uint32_t failing;   // which allocation of the split fails
         // The line number that the status must carry. It differs between the three cases and so
         // tells which part of the split ran out of memory.
         int32_t lineNumber;
      };
      // Parts long enough to need memory of their own.
      const tCase cases[] = {
         {u"LongEnoughKey=LongEnoughValue", 1, 1575},
         {u"LongEnoughKey=LongEnoughValue", 2, 1578},
         {u"=NoSeparatorInThisLine", 1, 1569},
      };
      for (const tCase& c : cases)
      {
         tCaseInsensitiveBasicString key;
         tCaseInsensitiveBasicString value;
         const tCaseInsensitiveBasicString line(c.line);
         tStatus2 status;
         // Armed after the line has been built, so that the count covers the split alone: the
         // first allocation is for the key, the second for the value.
         nPAL::nTesting::failAllocation(c.failing);
         splitKeyValue(line, key, value, status);
         EXPECT_EQ(status.getCode(), nPAL::kStatusOutOfMemory) << c.lineNumber;
         EXPECT_STREQ(status.getComponent(), "qvsrvru");
         // The component, the source file and the line are expected as fixed values, so they have
         // to stay the same when the code of the split moves.
         EXPECT_STREQ(status.getSourceFile(), "tIOManagerImpl");
         EXPECT_EQ(status.getLine(), c.lineNumber);
      }

      tCaseInsensitiveBasicString key;
      tCaseInsensitiveBasicString value;
      tStatus2 status;
      // An "=" in first place is passed over when another one follows, so "=a=b" gives the key a
      // and the value b. When it is the only one, as in "=ab", the key is empty and the rest
      // becomes the value.
      splitKeyValue(tCaseInsensitiveBasicString(u"=a=b"), key, value, status);
      EXPECT_TRUE(key.exactlyEquals(u"a"));
      EXPECT_TRUE(value.exactlyEquals(u"b"));
      splitKeyValue(tCaseInsensitiveBasicString(u"=ab"), key, value, status);
      EXPECT_TRUE(key.empty());
      EXPECT_TRUE(value.exactlyEquals(u"ab"));
      EXPECT_EQ(status.getCode(), 0);
   }

   TEST_F(tConfigurationFileTest, AnAllocationFailureLosesOnlyItsOwnLine)
   {
      nQVTest::tFaultGuard faults;
      const std::string content = "DefaultServerPollingRate=4\nBatchManagementLoopRate=5\n";
      // A first read without failures counts the allocations that one read needs. The loop below
      // takes its upper limit from that number.
      const uint64_t before = nPAL::nTesting::allocationCount();
      read(content);
      const uint64_t allocations = nPAL::nTesting::allocationCount() - before;
      // With a count of 0 the loop would not run at all, and no failure would be tried.
      ASSERT_GT(allocations, 0u);

      // Fail each allocation of the read in turn: the line it belongs to is
      // ignored, the other still applies. Failures while splitting are not
      // reported; only a line that could not be kept is.
      bool splitFailureSeen = false;
      for (uint32_t nth = 1; nth <= allocations; ++nth)
      {
         SCOPED_TRACE(::testing::Message() << "allocation " << nth);
         // The round before has applied one of the two lines. Without the reset its value would
         // still be there and look as if this round had set it.
         nProcessSettings::resetForTesting();
         nPAL::nTesting::failAllocation(nth);
         const tStatus2 status = read(content);
         EXPECT_TRUE(nPAL::nTesting::allocationFailureHappened());
         nPAL::nTesting::cancelAllocationFailure();

         const tSettings settings = currentSettings();
         // A rate of 4 gives 250 ms and a rate of 5 gives 200 ms. A lost line leaves its period at
         // the initial 1000.
         const bool pollingApplied = settings.readerPeriod == 250;
         const bool batchApplied = settings.batchPeriod == 200;
         // Exactly one of the two lines must have been applied. Both would mean that the failure
         // had no effect, none that it cost more than its own line.
         EXPECT_NE(pollingApplied, batchApplied);
         EXPECT_TRUE(status.getCode() == 0 || status.getCode() == nPAL::kStatusOutOfMemory) << status.toString();
         if (status.getCode() == 0) splitFailureSeen = true;
      }
      // At least one failure has to fall into a split, where the status stays 0. Otherwise the
      // loop would have tried only failures that are reported.
      EXPECT_TRUE(splitFailureSeen);
   }

   // ---- Where the file is ------------------------------------------------------

   struct tPathCase
   {
      const char* modulePath;
      bool isExecutable;
      const char* expected;   // null: no file
   };

   TEST(nConfigurationFilePath, ReplacesTheExtensionOrAppendsOne)
   {
      // A module's last three characters are replaced whatever they are, so tarvexmnd becomes
      // tarvexini. For an executable only a dot behind the last separator starts an extension, and
      // ".ini" is appended where there is none. An executable path also needs at least 10
      // characters: C:\a\b.exe has 10 and is accepted, while C:\a\.exe and /bin/host have 9 and
      // give no file.
      const tPathCase cases[] = {
         {"/opt/daq/bin/tarvex.mnd", false, "/opt/daq/bin/tarvex.ini"},
         {"C:\\Program Files\\daq\\tarvex.mnd", false, "C:\\Program Files\\daq\\tarvex.ini"},
         {"C:\\Program Files\\host.exe", true, "C:\\Program Files\\host.ini"},
         {"/usr/local/bin/hostdemo", true, "/usr/local/bin/hostdemo.ini"},
         {"/usr/lib.d/bin/hostdemo", true, "/usr/lib.d/bin/hostdemo.ini"},   // a "." in a folder only
         {"/usr/lib/daq/tarvexmnd", false, "/usr/lib/daq/tarvexini"},        // a module always loses three
         {"C:\\a\\b.exe", true, "C:\\a\\b.ini"},                             // 10 characters
         {"C:\\a\\.exe", true, nullptr},                                     // 9 characters
         {"/bin/host", true, nullptr},
         {"", true, nullptr},
      };
      for (const tPathCase& c : cases)
      {
         tConfigurationPath path;
         const bool found = configurationPathFor(c.modulePath, c.isExecutable, path);
         ASSERT_EQ(found, c.expected != nullptr) << c.modulePath;
         if (found)
         {
            EXPECT_STREQ(path.text, c.expected);
         }
      }
   }

   // Returns the folder with its trailing separator and accepts both kinds of slash. For a path
   // without a separator find_last_of returns npos, and adding 1 wraps it to 0, so the result is
   // an empty string.
   std::string folderOf(const std::string& path)
   {
      return path.substr(0, path.find_last_of("/\\") + 1);
   }

   TEST(nConfigurationFilePath, LiesBesideTheLoadedModule)
   {
      // The platform library stands in for the driver's module: loaded in
      // every process of the project, under a file name of its own.
      char modulePath[kModulePathCapacity] = {};
      // The address of a function in the library is enough to identify the module that contains
      // it. A length of 0 would mean that no name was found.
      ASSERT_GT(nPAL::nOS::getModuleFileNameOfAddress(reinterpret_cast<const void*>(&nPAL::compareIgnoringCase),
                                                      modulePath, kModulePathCapacity),
                0u);
      const std::string full(modulePath);
      const std::string fileName = full.substr(folderOf(full).size());

      tConfigurationPath path;
      ASSERT_TRUE(findConfigurationFile(fileName.c_str(), path));
      // The rule of the last three characters holds here too: a name ending in ".dll" keeps its
      // dot and ends in ".ini", while one ending in ".so" loses the dot with its extension.
      EXPECT_EQ(std::string(path.text), full.substr(0, full.size() - 3) + "ini");
   }

   TEST(nConfigurationFilePath, FallsBackToTheExecutable)
   {
      char executable[kModulePathCapacity] = {};
      ASSERT_GT(nPAL::nOS::getModuleFileName(nullptr, executable, kModulePathCapacity), 0u);

      // qvsrvr_registry_tests on Linux, qvsrvr_registry_tests.exe on Windows.
      tConfigurationPath path;
      // No module of this name is loaded, so the search goes on with the path of the running
      // program.
      ASSERT_TRUE(findConfigurationFile("no-such-module.mnd", path));
      // The name of the test program is written out, so this expectation has to change together
      // with the name of the test target.
      EXPECT_EQ(std::string(path.text), folderOf(executable) + "qvsrvr_registry_tests.ini");
   }
}
