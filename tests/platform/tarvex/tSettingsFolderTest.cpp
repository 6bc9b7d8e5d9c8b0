// The settings folder named by QVSRVRU_SETTINGS_DIR (set by the test's
// registration to a folder of this build): tarvex.json, the capture log and
// qvrpc.ini are looked for there instead of beside the modules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/tTestEnvironment.h"
#include "platform/rpc/tRPCServer.h"
#include "platform/services/nSettingsFiles.h"
#include "qvsrvru/tarvex/nTarvexSettings.h"

namespace
{
   // A listener that serves nothing; it only makes the server listen.
   class tIdleListener final : public nPAL::iNetworkSocketListener
   {
   public:
      nPAL::iNetworkSocket* createSocket(uint32_t, const char*, int32_t*) override { return nullptr; }
      void destroySocket(nPAL::iNetworkSocket**, int32_t*) override {}
   };

   void writeFile(const std::string& path, const std::string& content)
   {
      std::ofstream file(path, std::ios::binary | std::ios::trunc);
      file << content;
   }

   TEST(tSettingsFolder, theEnvironmentNamesTheFolderOfEverySettingsFile)
   {
      const char* named = std::getenv(nPAL::nSettingsFiles::kFolderVariable);
      ASSERT_NE(named, nullptr) << "registered with the variable set";
      const std::string folder = std::string(named) + "/";
      std::filesystem::create_directories(folder);

      char found[1024] = {};
      ASSERT_GT(nPAL::nSettingsFiles::getFolder(reinterpret_cast<const void*>(&writeFile), found, sizeof found), 0u);
      EXPECT_EQ(std::string(found), folder) << "a separator is added once";
      EXPECT_EQ(nTarvex::nSettings::getCaptureLogPath(), folder + "tarvex-capture.jsonl");

      writeFile(folder + "tarvex.json", R"({ "systemStore": "plant.json" })");
      ASSERT_TRUE(nTarvex::nSettings::loadSettingsFile(nullptr)) << "the file of the settings folder";
      EXPECT_EQ(nTarvex::nSettings::getSystemStorePath(), folder + "plant.json");

      // The RPC server reads its settings at first use, from the same folder.
      writeFile(folder + "qvrpc.ini", "MaxConnections = 7\nMaxConection = 8\nEphemeralPorts = 1\n");
      nQVTest::tCapturedTrace trace;
      nPAL::tRPCServerSettings settings;
      nPAL::tRPCServer::getSettings(settings);
      EXPECT_EQ(settings.maxConnections, 7u);
      EXPECT_EQ(settings.ephemeralPorts, 1u);
      const std::vector<std::string> lines = trace.lines();
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find(folder + "qvrpc.ini, line 2: MaxConection = 8: not used"), std::string::npos) << lines[0];

      // EphemeralPorts: the port asked for is left to others.
      tIdleListener listener;
      int32_t code = 0;
      nPAL::tRPCServer::registerSocketListener(&listener, "idle", &code);
      nPAL::tRPCServer::startListeningOnPort("48080", &code);
      EXPECT_EQ(code, 0);
      const uint16_t bound = nPAL::nTesting::boundRPCPort("48080");
      EXPECT_NE(bound, 0u);
      EXPECT_NE(bound, 48080u);
      nPAL::tRPCServer::unregisterSocketListener("idle", &code);
      nPAL::nTesting::waitForRPCServerThreads();

      nTarvex::nSettings::setSystemStorePath("");
      std::error_code ignored;
      std::filesystem::remove_all(named, ignored);
   }
}
