// Releasing the last instance while peers keep sending: the registry (and
// with it the listener) goes under the facade's instance lock, while
// requests on the server's threads wait for that lock or hold a reference
// of their own. Nothing may deadlock, nothing may be used after it is freed,
// and no reference may be left behind.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/rpc/tRPCClient.h"
#include "platform/rpc/tRPCServer.h"
#include "tProjectLinkFixture.h"
#include "qvsrvr/projectlink/tProjectURLSocket.h"
#include "qvsrvr/projectlink/tProjectURLSocketListener.h"

namespace
{
   using namespace nQVSRVR100;

   class tProjectLinkTeardownTest : public nQVTest::tProjectLinkTest
   {
   protected:
      // A peer that announces projects until the connection ends or it is
      // told to stop.
      struct tBusyPeer
      {
         std::thread thread;
         std::atomic<bool> stop{false};
         std::atomic<bool> ended{false};
         std::atomic<uint32_t> answered{0};
         int32_t lastCode = 0;   // written by the peer's thread before it ends
      };

      void startPeer(tBusyPeer& busy, uint16_t port)
      {
         busy.thread = std::thread([&busy, port, this] {
            nPAL::tRPCClient client;
            int32_t code = 0;
            client.connect("127.0.0.1", std::to_string(port).c_str(), tProjectURLSocketListener::kName, 0, &code);
            const std::vector<uint8_t> url = nQVTest::urlBytes(u"project-that-is-never-loaded");
            uint8_t reply[64];
            while (code == 0 && !busy.stop.load())
            {
               int32_t result = 0;
               client.request(tProjectURLSocket::kRequestLoadProject, url.data(), static_cast<uint32_t>(url.size()),
                              reply, sizeof reply, result, 0, &code);
               if (code == 0) busy.answered.fetch_add(1);
               {
                  std::lock_guard<std::mutex> lock(_mutex);
               }
               _answered.notify_all();
            }
            busy.lastCode = code;
            {
               std::lock_guard<std::mutex> lock(_mutex);
               busy.ended.store(true);
            }
            _answered.notify_all();
         });
      }

      // Waits until the peer had an answer, or gave up.
      void waitForAnAnswer(tBusyPeer& busy)
      {
         std::unique_lock<std::mutex> lock(_mutex);
         _answered.wait(lock, [&] { return busy.answered.load() > 0 || busy.ended.load(); });
      }

   private:
      std::mutex _mutex;
      std::condition_variable _answered;
   };

   TEST_F(tProjectLinkTeardownTest, releasingTheInstanceWhilePeersSendLeavesNothingBehind)
   {
      for (int round = 0; round < 25; ++round)
      {
         SCOPED_TRACE(::testing::Message() << "round " << round);
         if (manager == nullptr)
         {
            tStatus2 status;
            manager = tIOManager::getInstance(status);
            ASSERT_NE(manager, nullptr);
         }
         const uint16_t port = nPAL::nTesting::boundRPCPort(tProjectURLSocketListener::kPort);
         ASSERT_NE(port, 0);

         tBusyPeer peers[3];
         for (tBusyPeer& busy : peers) startPeer(busy, port);
         for (tBusyPeer& busy : peers)
         {
            waitForAnAnswer(busy);
            EXPECT_GT(busy.answered.load(), 0u) << "the peer ended with code " << busy.lastCode;
         }

         // Requests are on their way or waiting for the instance lock now.
         releaseManager();
         for (tBusyPeer& busy : peers)
         {
            busy.stop.store(true);
            busy.thread.join();
         }
         nPAL::nTesting::waitForRPCServerThreads();

         // A request that came after the release made a registry of its own
         // and gave it back: none is left, and none is listening.
         EXPECT_EQ(nPAL::nTesting::boundRPCPort(tProjectURLSocketListener::kPort), 0);
         EXPECT_EQ(projectURLListener, nullptr);
         EXPECT_EQ(nPAL::nTesting::openRPCConnections(), 0u);
      }

      // The next instance starts from nothing: no announcement survived.
      tStatus2 status;
      manager = tIOManager::getInstance(status);
      ASSERT_NE(manager, nullptr);
      EXPECT_TRUE(tProjectURLSocket::registryOf(*manager)->pendingProjects().empty());
   }
}
