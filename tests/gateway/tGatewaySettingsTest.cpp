// The command line, the settings file and where the password comes from.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tGatewaySettings.h"
#include "common/tTestEnvironment.h"

namespace nQVGateway
{
   namespace
   {
      // Runs parseSettings() on real files and a real environment variable, and checks the
      // outcome, the settings, the messages and the warnings. Each test starts with a new
      // temporary folder and without QVGATEWAY_PASSWORD; write() puts a file with chosen
      // permissions into that folder, and parse() builds an argv from a list and leaves the
      // results in the fixture's members. Those members describe the latest parse() only, so a
      // test has to check them before it parses again. The variable belongs to the whole process,
      // which is why it is removed both before and after a test.
      class tGatewaySettingsTest : public ::testing::Test
      {
      protected:
         void SetUp() override
         {
            _folder = nQVTest::uniqueTemporaryPath("gateway-settings", "");
            std::filesystem::create_directories(_folder);
            ::unsetenv("QVGATEWAY_PASSWORD");
         }
         void TearDown() override
         {
            ::unsetenv("QVGATEWAY_PASSWORD");
            // Takes away whatever write() put there. TearDown also runs after a failed ASSERT, so
            // the tests need no clean-up of their own.
            std::filesystem::remove_all(_folder);
         }

         // Sets the mode explicitly after creating the file, because the mode a new file gets
         // depends on the umask and the permission tests need exact bits.
         std::string write(const char* name, const std::string& text, mode_t mode)
         {
            const std::string path = (_folder / name).string();
            // The temporary stream closes at the end of this statement, so the text has reached
            // the file before parseSettings() opens it.
            std::ofstream(path) << text;
            ::chmod(path.c_str(), mode);
            return path;
         }

         tParseOutcome parse(std::vector<std::string> arguments)
         {
            arguments.insert(arguments.begin(), "qvgateway");
            std::vector<const char*> argv;
            // The pointers refer to the strings held in arguments, so the vector must not change
            // after this loop.
            for (const std::string& argument : arguments) argv.push_back(argument.c_str());
            // Clears what an earlier call left, so that an old password or warning cannot satisfy
            // a later check.
            settings = tGatewaySettings{};
            output.clear();
            error.clear();
            warnings.clear();
            return parseSettings(static_cast<int>(argv.size()), argv.data(), settings, output, error, warnings);
         }

         std::filesystem::path _folder;
         tGatewaySettings settings;
         std::string output;
         std::string error;
         std::vector<std::string> warnings;
      };

      TEST_F(tGatewaySettingsTest, TheCommandLineWinsOverTheFileWhosePathsAreRelativeToIt)
      {
         const std::string config = write("gateway.json", R"({
            // comments are allowed
            "broker": {"host": "broker.plant", "port": 8883, "cafile": "ca.pem", "username": "line3"},
            "prefix": "plant/line3/", "qos": 2, "channels": ["Sine", "Setpoint"], "store": "store.json"
         })", 0600);
         // The port is in both places and 1884 replaces 8883. The channel list is replaced too,
         // not extended: Sine and Setpoint are gone and Ramp stands alone.
         ASSERT_EQ(parse({"--config", config, "--port", "1884", "--channel", "Ramp"}), tParseOutcome::kRun) << error;
         EXPECT_EQ(settings.broker.host, "broker.plant");
         EXPECT_EQ(settings.broker.port, 1884);
         EXPECT_EQ(settings.broker.cafile, (_folder / "ca.pem").string());
         EXPECT_EQ(settings.store, (_folder / "store.json").string());
         EXPECT_EQ(settings.prefix, "plant/line3");
         EXPECT_EQ(settings.qos, 2);
         EXPECT_EQ(settings.channels, std::vector<std::string>{"Ramp"});
         // A user name alone does not count as having a password.
         EXPECT_FALSE(settings.broker.hasPassword);
      }

      TEST_F(tGatewaySettingsTest, ThePasswordComesFromAFileOrTheEnvironmentAndNeverFromAnArgument)
      {
         // Only the first line is the password, without its line break.
         const std::string passwordFile = write("password", "s3cret word\nsecond line\n", 0600);
         ASSERT_EQ(parse({"--username", "u", "--password-file", passwordFile}), tParseOutcome::kRun) << error;
         EXPECT_EQ(settings.broker.password, "s3cret word");
         EXPECT_TRUE(warnings.empty());

         ::setenv("QVGATEWAY_PASSWORD", "from environment", 1);
         ASSERT_EQ(parse({"--username", "u"}), tParseOutcome::kRun) << error;
         EXPECT_EQ(settings.broker.password, "from environment");
         // The file named on the command line comes first.
         ASSERT_EQ(parse({"--username", "u", "--password-file", passwordFile}), tParseOutcome::kRun) << error;
         EXPECT_EQ(settings.broker.password, "s3cret word");

         // The error has to point to the option to use instead, and neither text may repeat the
         // value that was typed.
         ASSERT_EQ(parse({"--password", "pa55-on-the-line"}), tParseOutcome::kUsageError);
         EXPECT_NE(error.find("--password-file"), std::string::npos);
         EXPECT_EQ(error.find("pa55"), std::string::npos);
         EXPECT_EQ(output.find("pa55"), std::string::npos);
      }

      TEST_F(tGatewaySettingsTest, WarnsOfPasswordsThatOtherUsersCanRead)
      {
         struct tCase
         {
            const char* file;
            const char* text;
            mode_t mode;
            bool warned;
         };
         // A warning takes both a password in the file and read permission for group or others:
         // 0640 is enough for one, while 0644 without a password gives none.
         const tCase cases[] = {
            {"open.json", R"({"broker": {"username": "u", "password": "p"}})", 0644, true},
            {"group.json", R"({"broker": {"username": "u", "password": "p"}})", 0640, true},
            {"closed.json", R"({"broker": {"username": "u", "password": "p"}})", 0600, false},
            {"nopassword.json", R"({"broker": {"username": "u"}})", 0644, false},
         };
         for (const tCase& c : cases)
         {
            const std::string config = write(c.file, c.text, c.mode);
            ASSERT_EQ(parse({"--config", config}), tParseOutcome::kRun) << error;
            EXPECT_EQ(warnings.size(), c.warned ? 1u : 0u) << c.file;
            if (c.warned)
            {
               EXPECT_NE(warnings[0].find("chmod 600"), std::string::npos);
               // The password is searched for with its quotes, since a bare p would match ordinary
               // words.
               EXPECT_EQ(warnings[0].find("\"p\""), std::string::npos);
            }
         }
         // A separate password file is held to the same rule as the settings file.
         const std::string passwordFile = write("open-password", "p\n", 0644);
         ASSERT_EQ(parse({"--username", "u", "--password-file", passwordFile}), tParseOutcome::kRun) << error;
         EXPECT_EQ(warnings.size(), 1u);
      }

      TEST_F(tGatewaySettingsTest, RefusesWhatItCannotUseWithOneLineNamingTheArgument)
      {
         const std::string unknownKey = write("typo.json", R"({"prefx": "a"})", 0600);
         const std::string notJson = write("broken.json", "{", 0600);
         const std::string wrongType = write("type.json", R"({"broker": {"port": "1883"}})", 0600);
         struct tCase
         {
            std::vector<std::string> arguments;
            const char* named;
         };
         // The second member is text the error must contain: the option, or for a bad settings
         // file the key or the problem. A certificate and key without a CA file are refused under
         // --certfile, a key without its certificate under --keyfile.
         const tCase cases[] = {
            {{"--bogus"}, "--bogus"},
            {{"--qos", "3"}, "--qos"},
            {{"--port", "0"}, "--port"},
            {{"--prefix", "a/#"}, "--prefix"},
            {{"--password-file", (_folder / "missing").string()}, "--password-file"},
            {{"--certfile", "c.pem", "--keyfile", "k.pem"}, "--certfile"},
            {{"--keyfile", "k.pem", "--cafile", "ca.pem"}, "--keyfile"},
            {{"--config", unknownKey}, "prefx"},
            {{"--config", notJson}, "not a JSON object"},
            {{"--config", wrongType}, "\"port\""},
            {{"--config", (_folder / "missing.json").string()}, "--config"},
         };
         for (const tCase& c : cases)
         {
            EXPECT_EQ(parse(c.arguments), tParseOutcome::kUsageError) << c.named;
            EXPECT_NE(error.find(c.named), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
         }
      }

      TEST_F(tGatewaySettingsTest, HelpAndVersionExitAtOnce)
      {
         ASSERT_EQ(parse({"--help"}), tParseOutcome::kExitSuccess);
         EXPECT_NE(output.find("--password-file"), std::string::npos);
         EXPECT_NE(output.find("QVGATEWAY_PASSWORD"), std::string::npos);
         ASSERT_EQ(parse({"--version"}), tParseOutcome::kExitSuccess);
         // Built from QV_PROJECT_VERSION, so a new version number needs no change here.
         EXPECT_EQ(output, std::string("qvgateway ") + QV_PROJECT_VERSION + "\n");
      }
   }
}
