// Pieces of the RPC server's tests: a listener whose sockets echo requests
// and can be held inside a request, a raw peer that sends arbitrary bytes,
// and a fixture that keeps every server run on ephemeral ports and waits for
// the server's threads after each test.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/rpc/iNetworkSocketListener.h"
#include "platform/rpc/tRPCServerSettings.h"

namespace nQVTest
{
   // What the sockets of one listener saw, shared with the test.
   struct tSocketLog
   {
      struct tRequest
      {
         std::vector<uint8_t> bytes;
         uint32_t connection, sequence, peerPort, kind, version, replySize;
         std::string peer;
      };

      std::mutex mutex;
      std::condition_variable changed;
      std::vector<tRequest> requests;   // guarded by mutex
      int created = 0;                  // guarded by mutex
      int destroyedByListener = 0;      // guarded by mutex
      int deleted = 0;                  // guarded by mutex: socket destructors run
      int inside = 0;                   // guarded by mutex: requests being handled
      bool holdRequests = false;        // guarded by mutex: requests wait for release()

      void release();
      // Wait for a condition on the log, without a time limit.
      template <class tPredicate>
      void waitFor(tPredicate predicate)
      {
         std::unique_lock<std::mutex> lock(mutex);
         changed.wait(lock, predicate);
      }
   };

   // Echoes each request reversed into the reply area and answers with the
   // request kind negated when the kind is above 1000, else 0.
   class tEchoSocket final : public nPAL::iNetworkSocket
   {
   public:
      explicit tEchoSocket(tSocketLog& log) : _log(log) {}
      ~tEchoSocket() override;
      void processRequest(const uint8_t* request, uint32_t requestLength, uint32_t connectionIdentifier,
                          uint32_t requestSequence, const char* peerAddress, uint32_t peerPort, uint32_t requestKind,
                          uint32_t protocolVersion, uint8_t* reply, uint32_t replySize, int32_t& errorCode) override;

   private:
      tSocketLog& _log;
   };

   class tEchoListener final : public nPAL::iNetworkSocketListener
   {
   public:
      explicit tEchoListener(tSocketLog& log) : _log(log) {}
      ~tEchoListener() override { gone = true; }
      nPAL::iNetworkSocket* createSocket(uint32_t connectionIdentifier, const char* peerAddress,
                                         int32_t* errorCode) override;
      void destroySocket(nPAL::iNetworkSocket** socket, int32_t* errorCode) override;

      int32_t refuseWith = 0;   // createSocket fails with this code when not 0
      bool gone = false;

   private:
      tSocketLog& _log;
   };

   // A connection that sends what it is given and reads what comes back;
   // its own end on a loopback address of the test's choice.
   class tRawPeer
   {
   public:
      explicit tRawPeer(uint16_t port, const char* localAddress = "127.0.0.1");
      ~tRawPeer();
      void send(const std::vector<uint8_t>& bytes);
      // Reads until the server closes the connection; what arrived.
      std::vector<uint8_t> readUntilClosed();
      // Reads exactly `count` bytes; fewer when the connection ends first.
      std::vector<uint8_t> read(size_t count);

   private:
      struct tImplementation;
      tImplementation* _implementation;
   };

   // Holds a listening socket on a loopback port, so that the server cannot
   // bind that port.
   class tPortHolder
   {
   public:
      tPortHolder();
      ~tPortHolder();
      uint16_t port() const noexcept { return _port; }

   private:
      struct tImplementation;
      tImplementation* _implementation;
      uint16_t _port = 0;
   };

   std::vector<uint8_t> frame(uint8_t type, uint32_t value, const std::vector<uint8_t>& body, uint8_t version = 1,
                              uint16_t magic = 0x5152);
   std::vector<uint8_t> openFrame(const std::string& name);
   std::vector<uint8_t> requestFrame(uint32_t kind, uint32_t replySize, const std::vector<uint8_t>& bytes);

   class tRPCServerFixture : public testing::Test
   {
   protected:
      static constexpr const char* kName = "test::tEchoListener";

      void SetUp() override;
      void TearDown() override;

      // Registers `listener` under kName and listens; the port bound.
      uint16_t serve(nPAL::iNetworkSocketListener& service, const char* name = kName);
      void applySettings(const nPAL::tRPCServerSettings& settings);

      // Members, so that they outlive the unregistering in TearDown.
      tSocketLog log;
      tEchoListener listener{log};
      tEchoListener other{log};
      nPAL::tRPCServerSettings saved;
      std::vector<std::string> registered;
   };
}
