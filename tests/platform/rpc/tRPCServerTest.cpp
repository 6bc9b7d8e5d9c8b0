// The RPC server on the wire: listeners, requests and replies, the frames it
// refuses, the peers and connections it turns away, and its registration
// rules.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/rpc/nRPCStatusCodes.h"
#include "platform/rpc/tRPCClient.h"
#include "platform/rpc/tRPCServer.h"
#include "common/tTestEnvironment.h"
#include "tRPCTestPeer.h"

namespace
{
   using namespace nPAL;
   using nQVTest::tEchoListener;
   using tBytes = std::vector<uint8_t>;

   // The helpers hand error codes back instead of asserting on them, so a test can expect a
   // refusal as easily as a success.
   class tRPCServerTest : public nQVTest::tRPCServerFixture
   {
   protected:
      // Connects a client to the echo listener on `port`; the code.
      int32_t connect(tRPCClient& client, uint16_t port, const char* name = kName)
      {
         int32_t code = 0;
         client.connect("127.0.0.1", std::to_string(port).c_str(), name, 0, &code);
         return code;
      }

      struct tAnswer
      {
         int32_t errorCode = 0;
         int32_t result = 0;
         tBytes reply;
      };

      // Two codes come back: errorCode tells how the call itself went, result is what the socket
      // on the server answered. A handler's refusal therefore shows in result while errorCode
      // stays 0.
      tAnswer ask(tRPCClient& client, uint32_t kind, const std::string& text, uint32_t replySize)
      {
         tAnswer answer;
         // The area starts as 0xEE so that a zero found in it afterwards was written by the call.
         // With "abc" and six bytes, the last three must change from 0xEE to 0.
         answer.reply.assign(replySize, 0xEE);
         client.request(kind, text.data(), static_cast<uint32_t>(text.size()), answer.reply.data(), replySize,
                        answer.result, 0, &answer.errorCode);
         return answer;
      }
   };

   TEST_F(tRPCServerTest, aRequestReachesItsSocketAndTheReplyAreaComesBackWhole)
   {
      const uint16_t port = serve(listener);
      ASSERT_NE(port, 0);

      tRPCClient client;
      ASSERT_EQ(connect(client, port), 0);
      const tAnswer first = ask(client, 7, "abc", 6);
      EXPECT_EQ(first.errorCode, 0);
      EXPECT_EQ(first.result, 0);
      EXPECT_EQ(first.reply, (tBytes{'c', 'b', 'a', 0, 0, 0})) << "the rest of the area is zero";
      // Kind 1002 is above 1000, so the echo socket answers -1002. Empty text and a reply area of
      // no bytes must also pass as a normal request.
      const tAnswer second = ask(client, 1002, "", 0);
      EXPECT_EQ(second.errorCode, 0);
      EXPECT_EQ(second.result, -1002);

      {
         // The server's threads append to the log, so the test reads the entries under the same
         // mutex.
         std::lock_guard<std::mutex> lock(log.mutex);
         ASSERT_EQ(log.requests.size(), 2u);
         const auto& a = log.requests[0];
         EXPECT_EQ(a.bytes, (tBytes{'a', 'b', 'c'}));
         EXPECT_NE(a.connection, 0u);
         EXPECT_EQ(a.sequence, 1u);
         EXPECT_EQ(a.kind, 7u);
         EXPECT_EQ(a.version, 1u);
         EXPECT_EQ(a.replySize, 6u);
         EXPECT_EQ(a.peer, "127.0.0.1");
         EXPECT_NE(a.peerPort, 0u);
         // Sequence numbers count up from 1 within the connection. The same connection identifier
         // and a single created socket show that both requests went through one socket.
         EXPECT_EQ(log.requests[1].sequence, 2u);
         EXPECT_EQ(log.requests[1].connection, a.connection);
         EXPECT_EQ(log.created, 1);
      }

      // Closing the connection gives the socket back to its listener.
      client.close();
      // close() acts on the client's side; the server notices the end on its own threads, so the
      // test waits for the log instead of checking at once.
      log.waitFor([&] { return log.destroyedByListener == 1; });
      EXPECT_EQ(log.deleted, 1);
   }

   TEST_F(tRPCServerTest, anOpenThatFindsNoSocketIsAnsweredWithItsCodeAndClosed)
   {
      const uint16_t port = serve(listener);

      tRPCClient unknown;
      EXPECT_EQ(connect(unknown, port, "test::nobody"), kRPCErrorListenerUnknown);
      EXPECT_FALSE(unknown.isConnected());

      // The number is arbitrary. It shows that a code chosen by the listener reaches the client
      // unchanged. The refusal comes before the socket is counted, so created stays 0.
      listener.refuseWith = -1234;
      tRPCClient refused;
      EXPECT_EQ(connect(refused, port), -1234);
      EXPECT_FALSE(refused.isConnected());
      EXPECT_EQ(log.created, 0);
   }

   TEST_F(tRPCServerTest, aMalformedFrameEndsTheConnectionWithoutAnAnswer)
   {
      const uint16_t port = serve(listener);
      tRPCServerSettings settings;
      // 256 is the smallest limit the tests apply with success; 255 is refused further down. The
      // cases below can then overstep it by one with 257, which keeps the frames small.
      settings.maxFrameBytes = 256;
      applySettings(settings);

      struct tCase
      {
         const char* what;
         bool openFirst;
         tBytes bytes;
      };
      // Rows with openFirst need an open connection to reach the check they aim at; the others
      // must fail on their first frame. For example, the body {0, 0} has two bytes where the reply
      // size takes four, and 257 bytes are one more than the limit set above.
      const std::vector<tCase> cases = {
         {"another magic", false, nQVTest::frame(1, 0, {'x'}, 1, 0x1234)},
         {"another version", false, nQVTest::frame(1, 0, {'x'}, 2)},
         {"an empty listener name", false, nQVTest::openFrame("")},
         {"a request before the open", false, nQVTest::requestFrame(0, 4, {})},
         {"a body beyond the limit", true, nQVTest::frame(3, 0, tBytes(257, 0))},
         {"a reply area beyond the limit", true, nQVTest::requestFrame(0, 257, {})},
         {"a request without its reply size", true, nQVTest::frame(3, 0, {0, 0})},
         {"a second open", true, nQVTest::openFrame(kName)},
         {"an unknown frame type", true, nQVTest::frame(9, 0, {})},
         {"a reply sent to the server", true, nQVTest::frame(4, 0, {})},
      };
      for (const tCase& c : cases)
      {
         nQVTest::tRawPeer peer(port);
         if (c.openFirst)
         {
            peer.send(nQVTest::openFrame(kName));
            // The answer to an open is a bare header of 12 bytes: two of magic, one of version,
            // one of type, four of value and four of body length. Reading it first keeps it out of
            // the check after the bad frame.
            EXPECT_EQ(peer.read(12), nQVTest::frame(2, 0, {})) << c.what;
         }
         peer.send(c.bytes);
         // An empty result means that the connection ended without even an error frame. The read
         // has no time limit of its own, so it returns only when the connection ends.
         EXPECT_TRUE(peer.readUntilClosed().empty()) << c.what;
      }
      // Every socket made for those connections went back to the listener.
      log.waitFor([&] { return log.destroyedByListener == log.created; });
      EXPECT_EQ(log.requests.size(), 0u);
   }

   TEST_F(tRPCServerTest, onlyAllowedPeersAreServed)
   {
      tRPCServerSettings settings;
      // Neither entry matches a client that comes from 127.0.0.1. This list is separated by a
      // comma and a space, the later one by a space alone; both forms have to be understood.
      std::strcpy(settings.allowedPeers, "192.0.2.1, ::1");
      applySettings(settings);
      const uint16_t port = serve(listener);

      tRPCClient outside;
      // The port is listening, so the refused client sees its connection closed. That differs from
      // kRPCErrorConnectionFailed, which a client gets when nobody listens.
      EXPECT_EQ(connect(outside, port), kRPCErrorConnectionClosed);
      EXPECT_EQ(log.created, 0);

      // A network that holds the peer.
      std::strcpy(settings.allowedPeers, "10.0.0.0/8 127.0.0.0/8");
      applySettings(settings);
      tRPCClient inside;
      EXPECT_EQ(connect(inside, port), 0);
   }

   TEST_F(tRPCServerTest, connectionsBeyondTheLimitAreClosed)
   {
      tRPCServerSettings settings;
      settings.maxConnections = 1;
      applySettings(settings);
      const uint16_t port = serve(listener);

      tRPCClient first;
      ASSERT_EQ(connect(first, port), 0);
      tRPCClient second;
      // Both clients come from the same address, so the newcomer has no claim to the place of the
      // first; the request after it proves that the first kept its connection.
      EXPECT_EQ(connect(second, port), kRPCErrorConnectionClosed);
      EXPECT_EQ(ask(first, 3, "x", 1).errorCode, 0) << "the first is still served";

      // A closed connection makes room.
      first.close();
      // The socket's return to the listener is the sign that the server has noticed the close.
      // Until then the old connection may still count against the limit of one.
      log.waitFor([&] { return log.destroyedByListener == 1; });
      nQVTest::tRawPeer probe(port);   // waits in the backlog until room is made
      probe.send(nQVTest::openFrame(kName));
      EXPECT_EQ(probe.read(12), nQVTest::frame(2, 0, {}));
   }

   TEST_F(tRPCServerTest, aPeerThatLingersIsClosedWhenItsTimeIsUp)
   {
      // The shortest limits the settings allow; every case ends only when the
      // server closes the connection.
      tRPCServerSettings settings;
      settings.frameTimeLimitMs = 100;
      settings.idleTimeoutMs = 100;
      applySettings(settings);
      const uint16_t port = serve(listener);

      const tBytes opened = nQVTest::frame(2, 0, {});
      // The whole frame has 18 bytes: 12 of header, 4 of reply size and 2 of text. The case that
      // leaves off the last byte thus sends 17 and keeps the server waiting for one more.
      const tBytes request = nQVTest::requestFrame(5, 2, {'o', 'k'});
      struct tCase
      {
         const char* what;
         bool openFirst;
         tBytes bytes;   // sent after the open, if any; then nothing more
         tBytes answer;  // what comes back before the close
      };
      // The first three cases stop before a frame is complete, the last two between frames, so
      // both time limits are exercised. Five bytes of a header are less than half of its 12.
      const std::vector<tCase> cases = {
         {"a peer that sends nothing", false, {}, {}},
         {"a header begun and never finished", false, tBytes(opened.begin(), opened.begin() + 5), {}},
         {"a body begun and never finished", true, tBytes(request.begin(), request.end() - 1), {}},
         {"a peer idle after its open", true, {}, {}},
         {"a peer idle after a reply", true, request, nQVTest::frame(4, 0, {'k', 'o'})},
      };
      for (const tCase& c : cases)
      {
         nQVTest::tRawPeer peer(port);
         if (c.openFirst)
         {
            peer.send(nQVTest::openFrame(kName));
            EXPECT_EQ(peer.read(12), opened) << c.what;
         }
         if (!c.bytes.empty()) peer.send(c.bytes);
         // For the idle peer that sent a request, the reply "ko" must arrive before the close; for
         // the others nothing may come after the answer to the open.
         EXPECT_EQ(peer.readUntilClosed(), c.answer) << c.what;
      }
      log.waitFor([&] { return log.destroyedByListener == log.created; });
      // Three of the five cases send an open. The other two never name a listener, so no socket is
      // made for them.
      EXPECT_EQ(log.created, 3);
   }

   TEST_F(tRPCServerTest, aFullServerMakesRoomForAnotherPeerAddress)
   {
      tRPCServerSettings settings;
      std::strcpy(settings.allowedPeers, "127.0.0.0/8");
      settings.maxConnections = 3;
      applySettings(settings);
      const uint16_t port = serve(listener);
      const tBytes opened = nQVTest::frame(2, 0, {});

      // One address takes every place.
      std::vector<std::unique_ptr<nQVTest::tRawPeer>> first;
      for (int i = 0; i < 3; ++i)
      {
         // A raw peer deletes its connection through a plain pointer, so the vector holds the
         // peers by unique_ptr and never copies one when it grows.
         first.push_back(std::make_unique<nQVTest::tRawPeer>(port, "127.0.0.1"));
         first.back()->send(nQVTest::openFrame(kName));
         ASSERT_EQ(first.back()->read(12), opened);
      }
      // Another address gets in, and one connection of the first gives way.
      nQVTest::tRawPeer second(port, "127.0.0.2");
      // The first address holds three places and this one none. Giving one up leaves two and one,
      // and the server stays at its limit of three.
      second.send(nQVTest::openFrame(kName));
      EXPECT_EQ(second.read(12), opened);

      // A peer of the first address is refused now (it holds two places, the
      // second one), and so is a second peer of the second address, which
      // would take a place back from the first.
      for (const char* address : {"127.0.0.1", "127.0.0.2"})
      {
         nQVTest::tRawPeer late(port, address);
         late.send(nQVTest::openFrame(kName));
         EXPECT_TRUE(late.readUntilClosed().empty()) << address;
      }

      // Exactly one of the first address's connections was closed.
      const tBytes request = nQVTest::requestFrame(5, 1, {'x'});
      const tBytes reply = nQVTest::frame(4, 0, {'x'});
      // The test does not know which of the three gave way, so it asks them all. A served peer
      // returns the full 13 bytes; on the closed one the read ends short and does not compare
      // equal.
      int served = 0;
      for (auto& peer : first)
      {
         peer->send(request);
         if (peer->read(reply.size()) == reply) ++served;
      }
      EXPECT_EQ(served, 2);
      second.send(request);
      EXPECT_EQ(second.read(reply.size()), reply);
   }

   // A null port makes the case a registration, which uses withListener and name. With a port the
   // case is a call to listen, and those two fields are not looked at.
   struct tRegistrationCase
   {
      const char* what;
      bool withListener;
      const char* name;
      const char* port;
      int32_t expected;
   };

   TEST_F(tRPCServerTest, registrationAndListeningRefuseWhatTheyCannotUse)
   {
      int32_t code = 0;
      // This has to come before serve(), while no listener is registered; afterwards the same call
      // would succeed.
      tRPCServer::startListeningOnPort("48080", &code);
      EXPECT_EQ(code, kRPCErrorNothingToServe);

      // Serving first makes kName a name already taken. It also gives the server something to
      // serve, so the cases with a bad port fail on the port and not with kRPCErrorNothingToServe.
      serve(listener);
      const std::vector<tRegistrationCase> cases = {
         {"no listener", false, "test::other", nullptr, kRPCErrorInvalidArgument},
         {"no name", true, nullptr, nullptr, kRPCErrorInvalidArgument},
         {"an empty name", true, "", nullptr, kRPCErrorInvalidArgument},
         {"a name taken", true, kName, nullptr, kRPCErrorListenerExists},
         {"port 0", true, "test::other", "0", kRPCErrorInvalidPort},
         {"a port beyond 65535", true, "test::other", "65536", kRPCErrorInvalidPort},
         {"a port that is no number", true, "test::other", "http", kRPCErrorInvalidPort},
         {"no port", true, "test::other", "", kRPCErrorInvalidPort},
      };
      for (const tRegistrationCase& c : cases)
      {
         // An error left over from the case before would be an error on entry and keep the next
         // call from doing anything, so the code starts at 0 again.
         code = 0;
         if (c.port == nullptr)
         {
            tRPCServer::registerSocketListener(c.withListener ? &listener : nullptr, c.name, &code);
         }
         else
         {
            tRPCServer::startListeningOnPort(c.port, &code);
         }
         EXPECT_EQ(code, c.expected) << c.what;
      }

      code = 0;
      tRPCServer::unregisterSocketListener("test::nobody", &code);
      EXPECT_EQ(code, kRPCErrorListenerUnknown);

      // An error on entry: nothing is done, the code stays.
      code = -1;
      tRPCServer::registerSocketListener(&listener, "test::other", &code);
      EXPECT_EQ(code, -1);
      code = 0;
      // The unknown name is the proof that the call with -1 on entry did not register anything.
      tRPCServer::unregisterSocketListener("test::other", &code);
      EXPECT_EQ(code, kRPCErrorListenerUnknown) << "it was not registered";
   }

   TEST_F(tRPCServerTest, aPortThatCannotBeBoundIsReportedAndKeepsNoThreads)
   {
      const nQVTest::tPortHolder holder;
      const std::string taken = std::to_string(holder.port());
      // With ephemeral ports on, the port's text does not decide which port is bound, and the
      // clash with the holder would not happen. They go back on right after the attempt, so that
      // "48080" below is again no fixed port.
      nTesting::useEphemeralRPCPorts(false);
      int32_t code = 0;
      tRPCServer::registerSocketListener(&listener, kName, &code);
      // The listener is registered here without serve(), which expects listening to succeed. Its
      // name must be noted by hand so that TearDown unregisters it.
      registered.push_back(kName);
      tRPCServer::startListeningOnPort(taken.c_str(), &code);
      nTesting::useEphemeralRPCPorts(true);
      EXPECT_EQ(code, kRPCErrorCannotListen);
      EXPECT_EQ(nTesting::boundRPCPort(taken.c_str()), 0);
      // The run that got no port has ended already; its threads can be joined
      // while the listener stays registered.
      nTesting::waitForRPCServerThreads();

      // Another port still works for the same listener.
      code = 0;
      tRPCServer::startListeningOnPort("48080", &code);
      EXPECT_EQ(code, 0);
      tRPCClient client;
      EXPECT_EQ(connect(client, nTesting::boundRPCPort("48080")), 0);
   }

   TEST_F(tRPCServerTest, theLastListenerTakesThePortsWithItAndANewOneListensAgain)
   {
      // This test needs a listener of its own that it can destroy midway; the fixture's listener
      // lives until the test object ends.
      auto first = std::make_unique<tEchoListener>(log);
      const uint16_t port = serve(*first);
      ASSERT_NE(port, 0);
      int32_t code = 0;
      tRPCServer::startListeningOnPort("48080", &code);
      EXPECT_EQ(code, 0);
      EXPECT_EQ(nTesting::boundRPCPort("48080"), port) << "listening again changes nothing";

      tRPCServer::unregisterSocketListener(kName, &code);
      // The listener is destroyed before the server's threads are waited for. Unregistering must
      // therefore have ended the server's use of it by the time it returns.
      first.reset();
      EXPECT_EQ(nTesting::boundRPCPort("48080"), 0);
      tRPCClient late;
      // Nobody listens on the old port any more, so the connection fails outright instead of being
      // opened and then closed.
      EXPECT_EQ(connect(late, port), kRPCErrorConnectionFailed);
      nTesting::waitForRPCServerThreads();

      const uint16_t again = serve(listener);
      ASSERT_NE(again, 0);
      tRPCClient client;
      EXPECT_EQ(connect(client, again), 0);
      EXPECT_EQ(ask(client, 1, "ok", 2).reply, (tBytes{'k', 'o'}));
   }

   TEST_F(tRPCServerTest, aFileOfSettingsAppliesWhatItCanUse)
   {
      const std::string path = nQVTest::uniqueTemporaryPath("qvrpc", ".ini");
      FILE* file = std::fopen(path.c_str(), "w");
      ASSERT_NE(file, nullptr);
      // The lines mix upper and lower case, spaces around names and values, blank lines and both
      // comment signs. The two that cannot be used are WorkerThreads, whose value is no number,
      // and Colour, which is no setting.
      std::fputs("# the RPC server\n  listenaddress = 127.0.0.1 \n\nALLOWEDPEERS=127.0.0.1 10.1.0.0/16\n"
                 "MaxConnections = 3\n; comment\nWorkerThreads = two\nColour = blue\nMaxFrameBytes=4096\n"
                 "frametimelimitms = 2500\nIdleTimeoutMs=45000\n",
                 file);
      std::fclose(file);

      int32_t code = 0;
      tRPCServer::loadSettingsFile(path.c_str(), &code);
      // The code is a warning: the usable lines have taken effect all the same, and the thread
      // count keeps its default.
      EXPECT_EQ(code, kRPCWarningSettingsIgnored) << "two lines were not used";
      tRPCServerSettings settings;
      tRPCServer::getSettings(settings);
      EXPECT_STREQ(settings.allowedPeers, "127.0.0.1 10.1.0.0/16");
      EXPECT_EQ(settings.maxConnections, 3u);
      EXPECT_EQ(settings.maxFrameBytes, 4096u);
      EXPECT_EQ(settings.workerThreads, tRPCServerSettings{}.workerThreads);
      EXPECT_EQ(settings.frameTimeLimitMs, 2500u);
      EXPECT_EQ(settings.idleTimeoutMs, 45000u);

      // A file whose values cannot all be used changes nothing.
      file = std::fopen(path.c_str(), "w");
      ASSERT_NE(file, nullptr);
      // An IPv4 address has 32 bits, so a prefix of 40 is impossible. Unlike the unusable lines
      // above, this refuses the file as a whole, and the limit of 3 from the first file stays.
      std::fputs("AllowedPeers = 127.0.0.1/40\n", file);
      std::fclose(file);
      code = 0;
      tRPCServer::loadSettingsFile(path.c_str(), &code);
      EXPECT_EQ(code, kRPCErrorInvalidSettings);
      tRPCServer::getSettings(settings);
      EXPECT_EQ(settings.maxConnections, 3u);
      std::remove(path.c_str());

      code = 0;
      // The file has just been removed, so this load finds nothing to open.
      tRPCServer::loadSettingsFile(path.c_str(), &code);
      EXPECT_EQ(code, kRPCErrorSettingsFileUnreadable);
   }

   TEST_F(tRPCServerTest, settingsWithAnUnusableValueAreRefusedWhole)
   {
      struct tCase
      {
         const char* what;
         void (*change)(tRPCServerSettings&);
      };
      // Several values lie just past a border: 255 and 99 are one below the 256 and 100 applied in
      // other tests, and 129 is one more than the 128 bits of an IPv6 address.
      const tCase cases[] = {
         {"a listen address that is none", [](tRPCServerSettings& s) { std::strcpy(s.listenAddress, "localhost"); }},
         {"a peer that is none", [](tRPCServerSettings& s) { std::strcpy(s.allowedPeers, "127.0.0.1, nobody"); }},
         {"a prefix too long", [](tRPCServerSettings& s) { std::strcpy(s.allowedPeers, "::1/129"); }},
         {"no connection", [](tRPCServerSettings& s) { s.maxConnections = 0; }},
         {"frames too small", [](tRPCServerSettings& s) { s.maxFrameBytes = 255; }},
         {"no thread", [](tRPCServerSettings& s) { s.workerThreads = 0; }},
         {"too many threads", [](tRPCServerSettings& s) { s.workerThreads = 17; }},
         {"a frame time limit too short", [](tRPCServerSettings& s) { s.frameTimeLimitMs = 99; }},
         {"a frame time limit too long", [](tRPCServerSettings& s) { s.frameTimeLimitMs = 600001; }},
         {"no idle time-out", [](tRPCServerSettings& s) { s.idleTimeoutMs = 0; }},
         {"ports neither asked for nor ephemeral", [](tRPCServerSettings& s) { s.ephemeralPorts = 2; }},
      };
      for (const tCase& c : cases)
      {
         // Each case starts from the defaults and spoils one field, so the refusal can be traced
         // to that field.
         tRPCServerSettings settings;
         c.change(settings);
         int32_t code = 0;
         tRPCServer::setSettings(settings, &code);
         EXPECT_EQ(code, kRPCErrorInvalidSettings) << c.what;
         tRPCServerSettings current;
         tRPCServer::getSettings(current);
         EXPECT_STREQ(current.allowedPeers, saved.allowedPeers) << c.what;
         EXPECT_EQ(current.maxConnections, saved.maxConnections) << c.what;
      }
   }
}
