// The RPC server's teardown: unregistering never waits for a request in
// progress, calls no listener afterwards, gives idle sockets back at once,
// and the server's threads end on their own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/rpc/nRPCStatusCodes.h"
#include "platform/rpc/tRPCClient.h"
#include "platform/rpc/tRPCServer.h"
#include "tRPCTestPeer.h"

namespace
{
   using namespace nPAL;
   using nQVTest::tEchoListener;

   class tRPCLifecycleTest : public nQVTest::tRPCServerFixture
   {
   protected:
      // A request on its own thread, held inside the socket until the test
      // releases it.
      struct tHeldRequest
      {
         tRPCClient client;
         int32_t errorCode = 0;
         int32_t result = 1;
         std::vector<uint8_t> reply = std::vector<uint8_t>(4, 0);
         std::thread thread;
      };

      void startHeldRequest(tHeldRequest& held, uint16_t port)
      {
         int32_t code = 0;
         held.client.connect("127.0.0.1", std::to_string(port).c_str(), kName, 0, &code);
         ASSERT_EQ(code, 0);
         {
            std::lock_guard<std::mutex> lock(log.mutex);
            log.holdRequests = true;
         }
         held.thread = std::thread([&held] {
            held.client.request(5, "wxyz", 4, held.reply.data(), 4, held.result, 0, &held.errorCode);
         });
         log.waitFor([&] { return log.inside == 1; });
      }
   };

   TEST_F(tRPCLifecycleTest, unregisteringReturnsWhileARequestRunsAndTheSocketGoesWhenItEnds)
   {
      // Another listener keeps the server running, so the reply still goes out.
      serve(other, "test::other");
      auto leaving = std::make_unique<tEchoListener>(log);
      const uint16_t port = serve(*leaving);

      tHeldRequest held;
      startHeldRequest(held, port);
      int32_t code = 0;
      tRPCServer::unregisterSocketListener(kName, &code);
      EXPECT_EQ(code, 0);
      leaving.reset();   // a call into it now would use freed memory
      {
         std::lock_guard<std::mutex> lock(log.mutex);
         EXPECT_EQ(log.deleted, 0) << "the busy socket is still handling its request";
      }

      log.release();
      held.thread.join();
      EXPECT_EQ(held.errorCode, 0);
      EXPECT_EQ(held.result, 0);
      EXPECT_EQ(held.reply, (std::vector<uint8_t>{'z', 'y', 'x', 'w'}));
      log.waitFor([&] { return log.deleted == 1; });
      EXPECT_EQ(log.destroyedByListener, 0) << "deleted by the server, not by the listener that left";

      // The connection ends after that reply.
      int32_t result = 0;
      uint8_t reply[4];
      code = 0;
      held.client.request(5, "a", 1, reply, 4, result, 0, &code);
      EXPECT_EQ(code, kRPCErrorConnectionClosed);
   }

   TEST_F(tRPCLifecycleTest, theLastListenerLeavingWhileARequestRunsEndsTheThreadsAfterIt)
   {
      auto leaving = std::make_unique<tEchoListener>(log);
      const uint16_t port = serve(*leaving);
      tHeldRequest held;
      startHeldRequest(held, port);

      int32_t code = 0;
      tRPCServer::unregisterSocketListener(kName, &code);
      leaving.reset();
      EXPECT_EQ(nTesting::boundRPCPort("48080"), 0) << "the port is closed at once";

      log.release();
      held.thread.join();
      // The reply may or may not have left before the connection closed.
      EXPECT_TRUE(held.errorCode == 0 || held.errorCode == kRPCErrorConnectionClosed) << held.errorCode;
      nTesting::waitForRPCServerThreads();
      EXPECT_EQ(nTesting::openRPCConnections(), 0u);
      EXPECT_EQ(log.deleted, 1);
      EXPECT_EQ(log.destroyedByListener, 0);
   }

   TEST_F(tRPCLifecycleTest, unregisteringGivesIdleSocketsBackBeforeItReturns)
   {
      serve(other, "test::other");
      auto leaving = std::make_unique<tEchoListener>(log);
      const uint16_t port = serve(*leaving);

      std::vector<std::unique_ptr<tRPCClient>> clients;
      for (int i = 0; i < 3; ++i)
      {
         clients.push_back(std::make_unique<tRPCClient>());
         int32_t code = 0;
         clients.back()->connect("127.0.0.1", std::to_string(port).c_str(), kName, 0, &code);
         ASSERT_EQ(code, 0);
      }
      int32_t code = 0;
      tRPCServer::unregisterSocketListener(kName, &code);
      {
         std::lock_guard<std::mutex> lock(log.mutex);
         EXPECT_EQ(log.destroyedByListener, 3);
         EXPECT_EQ(log.deleted, 3);
      }
      leaving.reset();
      for (auto& client : clients)
      {
         int32_t result = 0;
         uint8_t reply[1];
         code = 0;
         client->request(1, "a", 1, reply, 1, result, 0, &code);
         EXPECT_EQ(code, kRPCErrorConnectionClosed);
      }
   }

   TEST_F(tRPCLifecycleTest, aRequestMayEndTheServiceAndStartANewOneOnTheServersThread)
   {
      // What a project link request does when it releases the last reference
      // to the registry and makes a new one: its listener leaves and a new
      // one comes, from a thread of the run that ends, while its own socket
      // is busy.
      struct tReplacingListener final : iNetworkSocketListener
      {
         struct tSocket final : iNetworkSocket
         {
            void processRequest(const uint8_t*, uint32_t, uint32_t, uint32_t, const char*, uint32_t, uint32_t kind,
                                uint32_t, uint8_t*, uint32_t, int32_t& errorCode) override
            {
               if (kind != 1) return;
               tRPCServer::unregisterSocketListener(kName, &errorCode);
               tRPCServer::registerSocketListener(next, kName, &errorCode);
               tRPCServer::startListeningOnPort("48080", &errorCode);
            }
            iNetworkSocketListener* next = nullptr;
         };
         iNetworkSocket* createSocket(uint32_t, const char*, int32_t*) override
         {
            auto* socket = new tSocket();
            socket->next = next;
            return socket;
         }
         void destroySocket(iNetworkSocket** socket, int32_t*) override
         {
            delete *socket;
            *socket = nullptr;
         }
         iNetworkSocketListener* next = nullptr;
      };
      tReplacingListener replacing;
      replacing.next = &listener;
      const uint16_t port = serve(replacing);

      tRPCClient client;
      int32_t code = 0;
      client.connect("127.0.0.1", std::to_string(port).c_str(), kName, 0, &code);
      ASSERT_EQ(code, 0);
      int32_t result = 1;
      client.request(1, nullptr, 0, nullptr, 0, result, 0, &code);
      // The old run closes the connection, maybe before the reply left.
      EXPECT_TRUE(code == 0 || code == kRPCErrorConnectionClosed) << code;

      const uint16_t newPort = nTesting::boundRPCPort("48080");
      ASSERT_NE(newPort, 0);
      tRPCClient next;
      code = 0;
      next.connect("127.0.0.1", std::to_string(newPort).c_str(), kName, 0, &code);
      ASSERT_EQ(code, 0);
      uint8_t reply[2] = {};
      next.request(0, "ab", 2, reply, 2, result, 0, &code);
      EXPECT_EQ(code, 0);
      EXPECT_EQ(reply[0], 'b');
      next.close();
      tRPCServer::unregisterSocketListener(kName, &code);
      nTesting::waitForRPCServerThreads();
   }
}
