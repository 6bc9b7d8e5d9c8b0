/*
 * Implements the test side of the RPC connection: echo sockets that record what they receive, raw
 * peers that exchange bytes directly, and the fixture that starts and winds down the server. The
 * server's threads enter through the listener and its sockets and write to a shared log, whose
 * mutex and condition variable let a test wait for them. Raw peers use blocking calls on the
 * test's own thread, with frames built byte by byte. The log must outlive the sockets and the
 * listener, since both hold references to it.
 */
#include "tRPCTestPeer.h"

#include <algorithm>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include "platform/rpc/tRPCServer.h"

namespace nQVTest
{
   // The flag changes under the mutex, so a handler cannot miss the wake-up between testing it and
   // going to sleep. All waiters are woken because handlers and tests share one condition
   // variable.
   void tSocketLog::release()
   {
      {
         std::lock_guard<std::mutex> lock(mutex);
         holdRequests = false;
      }
      changed.notify_all();
   }

   tEchoSocket::~tEchoSocket()
   {
      {
         std::lock_guard<std::mutex> lock(_log.mutex);
         ++_log.deleted;
      }
      _log.changed.notify_all();
   }

   // Records the request first, then waits if requests are held, then answers. The echo stops at
   // the shorter of the two lengths: "abc" gives "cb" in a reply area of two bytes, and in one of
   // six it leaves the last three untouched.
   void tEchoSocket::processRequest(const uint8_t* request, uint32_t requestLength, uint32_t connectionIdentifier,
                                    uint32_t requestSequence, const char* peerAddress, uint32_t peerPort,
                                    uint32_t requestKind, uint32_t protocolVersion, uint8_t* reply,
                                    uint32_t replySize, int32_t& errorCode)
   {
      {
         std::unique_lock<std::mutex> lock(_log.mutex);
         _log.requests.push_back({std::vector<uint8_t>(request, request + requestLength), connectionIdentifier,
                                  requestSequence, peerPort, requestKind, protocolVersion, replySize, peerAddress});
         ++_log.inside;
         _log.changed.notify_all();
         // The wait gives up the mutex, so while this request is held the test can read the log
         // and other sockets can enter.
         _log.changed.wait(lock, [this] { return !_log.holdRequests; });
         --_log.inside;
      }
      for (uint32_t i = 0; i < replySize && i < requestLength; ++i) reply[i] = request[requestLength - 1 - i];
      // Kind 1002 gives -1002, while kind 1000 still gives 0.
      errorCode = requestKind > 1000 ? -static_cast<int32_t>(requestKind) : 0;
   }

   // The caller receives a plain pointer and hands it back through destroySocket. A refusal
   // returns before the count, so created tells how many sockets were really made.
   nPAL::iNetworkSocket* tEchoListener::createSocket(uint32_t, const char*, int32_t* errorCode)
   {
      EXPECT_FALSE(gone);
      if (refuseWith != 0)
      {
         *errorCode = refuseWith;
         return nullptr;
      }
      std::lock_guard<std::mutex> lock(_log.mutex);
      ++_log.created;
      return new tEchoSocket(_log);
   }

   // Counts before deleting and wakes no one itself; the notification in the socket's destructor
   // wakes those who wait for this count too.
   void tEchoListener::destroySocket(nPAL::iNetworkSocket** socket, int32_t*)
   {
      EXPECT_FALSE(gone);
      {
         std::lock_guard<std::mutex> lock(_log.mutex);
         ++_log.destroyedByListener;
      }
      delete *socket;
      *socket = nullptr;
   }

   // The context must be declared before the socket, which is built on it and has to be destroyed
   // first.
   struct tRawPeer::tImplementation
   {
      asio::io_context context;
      asio::ip::tcp::socket socket{context};
   };

   // Binding before connecting fixes the address the server sees; local port 0 lets the system
   // choose a free one. Opening and binding share one error, and a failed open skips the bind so
   // that its error is kept.
   tRawPeer::tRawPeer(uint16_t port, const char* localAddress) : _implementation(new tImplementation())
   {
      asio::error_code error;
      const asio::ip::tcp::endpoint local(asio::ip::make_address(localAddress), 0);
      _implementation->socket.open(local.protocol(), error);
      if (!error) _implementation->socket.bind(local, error);
      EXPECT_FALSE(error) << error.message();
      _implementation->socket.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), error);
      EXPECT_FALSE(error) << error.message();
   }

   tRawPeer::~tRawPeer()
   {
      delete _implementation;
   }

   // A write error is dropped on purpose, since the server may already have closed the connection.
   // Tests judge by what they read afterwards.
   void tRawPeer::send(const std::vector<uint8_t>& bytes)
   {
      asio::error_code error;
      asio::write(_implementation->socket, asio::buffer(bytes), error);
   }

   std::vector<uint8_t> tRawPeer::readUntilClosed()
   {
      std::vector<uint8_t> received;
      for (;;)
      {
         uint8_t chunk[256];
         asio::error_code error;
         const size_t count = _implementation->socket.read_some(asio::buffer(chunk), error);
         received.insert(received.end(), chunk, chunk + count);
         if (error) return received;
      }
   }

   // The buffer is cut to what arrived, so a connection that ends early gives a shorter vector and
   // not one padded with zeros.
   std::vector<uint8_t> tRawPeer::read(size_t count)
   {
      std::vector<uint8_t> received(count);
      asio::error_code error;
      const size_t got = asio::read(_implementation->socket, asio::buffer(received), error);
      received.resize(got);
      return received;
   }

   struct tPortHolder::tImplementation
   {
      asio::io_context context;
      asio::ip::tcp::acceptor acceptor{context};
   };

   // The system picks a free port, and the number is asked for after listening has begun. On
   // failure the port stays 0 and the test is marked as failed.
   tPortHolder::tPortHolder() : _implementation(new tImplementation())
   {
      asio::error_code error;
      const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
      _implementation->acceptor.open(endpoint.protocol(), error);
      if (!error) _implementation->acceptor.bind(endpoint, error);
      if (!error) _implementation->acceptor.listen(4, error);
      if (!error) _port = _implementation->acceptor.local_endpoint(error).port();
      EXPECT_FALSE(error) << error.message();
   }

   tPortHolder::~tPortHolder()
   {
      delete _implementation;
   }

   // Numbers go out with the highest byte first. An open for "ab" is 51 52, 01, 01, four zero
   // bytes, 00 00 00 02, then 61 62: 14 bytes in all.
   std::vector<uint8_t> frame(uint8_t type, uint32_t value, const std::vector<uint8_t>& body, uint8_t version,
                              uint16_t magic)
   {
      std::vector<uint8_t> bytes = {static_cast<uint8_t>(magic >> 8), static_cast<uint8_t>(magic), version, type};
      for (const uint32_t field : {value, static_cast<uint32_t>(body.size())})
      {
         for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(field >> shift));
      }
      bytes.insert(bytes.end(), body.begin(), body.end());
      return bytes;
   }

   std::vector<uint8_t> openFrame(const std::string& name)
   {
      return frame(1, 0, std::vector<uint8_t>(name.begin(), name.end()));
   }

   // The reply size travels at the front of the body and counts towards its length, so two bytes
   // of text make a body length of 6.
   std::vector<uint8_t> requestFrame(uint32_t kind, uint32_t replySize, const std::vector<uint8_t>& bytes)
   {
      std::vector<uint8_t> body;
      for (int shift = 24; shift >= 0; shift -= 8) body.push_back(static_cast<uint8_t>(replySize >> shift));
      body.insert(body.end(), bytes.begin(), bytes.end());
      return frame(3, kind, body);
   }

   void tRPCServerFixture::SetUp()
   {
      nPAL::nTesting::useEphemeralRPCPorts(true);
      nPAL::tRPCServer::getSettings(saved);
   }

   void tRPCServerFixture::TearDown()
   {
      // Held requests are let go first; a handler still waiting would keep its thread from ending,
      // and the wait below has no end without it.
      log.release();
      for (const std::string& name : registered)
      {
         // A fresh code for each name: a test may have unregistered it already or served it twice,
         // and the error from that must not stop the next call.
         int32_t ignored = 0;
         nPAL::tRPCServer::unregisterSocketListener(name.c_str(), &ignored);
      }
      nPAL::nTesting::waitForRPCServerThreads();
      EXPECT_EQ(nPAL::nTesting::openRPCConnections(), 0u);
      int32_t code = 0;
      nPAL::tRPCServer::setSettings(saved, &code);
   }

   // The text "48080" is the key under which the bound port is looked up; with ephemeral ports the
   // number returned is the one clients must use.
   uint16_t tRPCServerFixture::serve(nPAL::iNetworkSocketListener& service, const char* name)
   {
      int32_t code = 0;
      nPAL::tRPCServer::registerSocketListener(&service, name, &code);
      nPAL::tRPCServer::startListeningOnPort("48080", &code);
      EXPECT_EQ(code, 0);
      if (code == 0) registered.push_back(name);
      return nPAL::nTesting::boundRPCPort("48080");
   }

   void tRPCServerFixture::applySettings(const nPAL::tRPCServerSettings& settings)
   {
      int32_t code = 0;
      nPAL::tRPCServer::setSettings(settings, &code);
      // A failed assertion leaves this helper only; the calling test is marked as failed but runs
      // on.
      ASSERT_EQ(code, 0);
   }
}
