/*
 * Gives each test a fresh registry on a two-channel store with its listener on an ephemeral port,
 * and plays the peer that talks to it. SetUp clears process state before it creates the instance,
 * since the listener comes up with the registry. A test then connects with connectPeer and
 * exchanges requests through send, which splits the reply into flag and status. TearDown runs the
 * other way: peer, instance, server threads, and only then the saved settings and temporary files.
 */
#include "tProjectLinkFixture.h"

#include <cstdio>
#include <cstring>

#include "qvsrvr/registry/nProcessSettings.h"
#include "platform/rpc/tRPCServer.h"
#include "qvsrvru/tarvex/nTarvexTesting.h"
#include "qvsrvr/projectlink/tProjectURLSocket.h"
#include "qvsrvr/projectlink/tProjectURLSocketListener.h"

namespace nQVTest
{
   const char* const tProjectLinkTest::kStore = R"({
     "objects": [{"class": "device", "name": "Dev1"}],
     "channels": [{"name": "Dev1/ao0", "type": "analogOutput", "device": "Dev1"},
                  {"name": "Dev1/ao1", "type": "analogOutput", "device": "Dev1"}]
   })";

   std::vector<uint8_t> urlBytes(const std::u16string& url)
   {
      std::vector<uint8_t> bytes;
      // The low byte goes first whatever the host's byte order: the unit 0x00FC becomes FC 00.
      for (const char16_t unit : url)
      {
         bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
         bytes.push_back(static_cast<uint8_t>(unit >> 8));
      }
      return bytes;
   }

   void tProjectLinkTest::SetUp()
   {
      // Must precede getInstance, or the listener would bind its fixed port.
      nPAL::nTesting::useEphemeralRPCPorts(true);
      nPAL::tRPCServer::getSettings(savedSettings);
      nQVSRVR100::nProcessSettings::resetForTesting();
      nQVSRVR100::tIOManagerImpl::resetProcessStateForTesting();
      nTarvex::nTesting::resetAll();
      nTarvex::nTesting::replaceSystemStore(kStore);
      tStatus2 status;
      manager = nQVSRVR100::tIOManager::getInstance(status);
      ASSERT_NE(manager, nullptr);
      registry = nQVSRVR100::tProjectURLSocket::registryOf(*manager);
      ASSERT_NE(registry, nullptr);
      ASSERT_NE(nQVSRVR100::projectURLListener, nullptr);
   }

   void tProjectLinkTest::TearDown()
   {
      // The peer closes and the instance is released before the wait, so that the server's threads
      // can end. Only after that is the port expected to read 0.
      peer.close();
      releaseManager();
      nPAL::nTesting::waitForRPCServerThreads();
      EXPECT_EQ(nPAL::nTesting::boundRPCPort(nQVSRVR100::tProjectURLSocketListener::kPort), 0)
         << "no registry, no listener";
      int32_t code = 0;
      nPAL::tRPCServer::setSettings(savedSettings, &code);
      nTarvex::nTesting::resetAll();
      for (const std::string& file : files) std::remove(file.c_str());
   }

   // Does nothing without an instance, so a test may release it early and TearDown can call this
   // again. registry belongs to the instance and is cleared with it.
   void tProjectLinkTest::releaseManager()
   {
      if (manager == nullptr) return;
      tStatus2 status;
      nQVSRVR100::tIOManager::releaseInstance(status);
      manager = nullptr;
      registry = nullptr;
   }

   void tProjectLinkTest::connectPeer()
   {
      const uint16_t port = nPAL::nTesting::boundRPCPort(nQVSRVR100::tProjectURLSocketListener::kPort);
      ASSERT_NE(port, 0);
      int32_t code = 0;
      peer.connect("127.0.0.1", std::to_string(port).c_str(), nQVSRVR100::tProjectURLSocketListener::kName, 0, &code);
      ASSERT_EQ(code, 0);
   }

   tLinkReply tProjectLinkTest::send(uint32_t kind, const std::vector<uint8_t>& request, uint32_t replySize)
   {
      tLinkReply reply;
      // The fill marks bytes the reply never wrote: an untouched flag reads 0xEEEEEEEE, which is
      // not taken for 1.
      reply.area.assign(replySize, 0xEE);
      peer.request(kind, request.data(), static_cast<uint32_t>(request.size()), reply.area.data(), replySize,
                   reply.result, 0, &reply.errorCode);
      // The reply starts with a four-byte flag; a status follows only if it is 1. With a failed
      // exchange or less than four bytes of room, flag stays 0 and status stays empty.
      if (reply.errorCode == 0 && replySize >= 4)
      {
         std::memcpy(&reply.flag, reply.area.data(), 4);
         if (reply.flag == 1) reply.status.read(reply.area.data() + 4, replySize - 4);
      }
      return reply;
   }

   std::u16string tProjectLinkTest::writeProject()
   {
      const std::string path = uniqueTemporaryPath("qv_projectlink", ".json");
      FILE* file = std::fopen(path.c_str(), "w");
      EXPECT_NE(file, nullptr);
      if (file != nullptr)
      {
         std::fputs(R"({"channels": [{"name": "Proj/ao0", "type": "analogOutput", "device": "Dev1",
                        "physicalChannel": "Dev1/ao1"}]})",
                    file);
         std::fclose(file);
      }
      // Remembered so that TearDown deletes it.
      files.push_back(path);
      return std::u16string(path.begin(), path.end());
   }
}
