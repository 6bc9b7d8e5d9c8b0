// The project link end to end: a peer announces and withdraws projects over
// TCP, the registry loads and drops them, and the replies carry the status.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "facade/tFacadeFixture.h"
#include "platform/rpc/nRPCStatusCodes.h"
#include "platform/rpc/tRPCServer.h"
#include "platform/services/iSync.h"
#include "qvsrvr/facade/tItem.h"
#include "tProjectLinkFixture.h"
#include "qvsrvr/projectlink/tProjectURLSocket.h"
#include "qvsrvr/projectlink/tProjectURLSocketListener.h"
#include "qvsrvru/tarvex/nTarvexStatusCodes.h"

namespace
{
   using namespace nQVSRVR100;
   using nQVTest::urlBytes;

   // Adds a way to compare the whole queue at once: a test can check which URLs wait and in which
   // order with a single expectation.
   class tProjectLinkEndToEnd : public nQVTest::tProjectLinkTest
   {
   protected:
      // Copies the waiting URLs as UTF-8 in the order in which the registry lists them. The result
      // is a snapshot, so a test has to call this again after each request whose effect it wants
      // to see.
      std::vector<std::string> pending() const
      {
         std::vector<std::string> urls;
         for (const tCaseInsensitiveBasicString& url : registry->pendingProjects()) urls.push_back(url.toUTF8());
         return urls;
      }
   };

   TEST_F(tProjectLinkEndToEnd, anAnnouncedProjectIsLoadedByTheNextAddAndItsWithdrawalTakesItsItems)
   {
      const std::u16string url = writeProject();
      connectPeer();
      const nQVTest::tLinkReply announced = send(tProjectURLSocket::kRequestLoadProject, urlBytes(url));
      ASSERT_EQ(announced.errorCode, 0);
      // A request that succeeds is answered with result 0 and flag 0. Flag 1 says that a status
      // follows the flag, as the refusals in the later tests show.
      EXPECT_EQ(announced.result, 0);
      EXPECT_EQ(announced.flag, 0u);
      // The URL is narrowed unit by unit here, which equals the UTF-8 text from pending() only
      // while the project's path is plain ASCII.
      EXPECT_EQ(pending(), (std::vector<std::string>{std::string(url.begin(), url.end())}));
      EXPECT_TRUE(registry->projectList().empty()) << "nothing is read before the next add";

      nQVTest::tRecordingCallback callback;
      tItemHandle handle;
      tStatus2 status;
      const auto name = nQVTest::hostName(u"Proj/ao0");
      // The announcement only put the URL into the queue. Adding an item makes the registry load
      // what waits there, early enough for the same call to find a channel of that project.
      manager->AddItem(name.data(), kItemDataTypeF64, handle, &callback, status);
      ASSERT_EQ(status.getCode(), 0) << status.toString();
      EXPECT_EQ(registry->projectList().size(), 1u);
      EXPECT_EQ(registry->itemCount(), 1u);

      const nQVTest::tLinkReply withdrawn = send(tProjectURLSocket::kRequestUnloadProject, urlBytes(url));
      EXPECT_EQ(withdrawn.result, 0);
      EXPECT_EQ(withdrawn.flag, 0u);
      EXPECT_TRUE(registry->projectList().empty());
      EXPECT_EQ(registry->itemCount(), 0u);
      // The host learns of the removal through the item's callback, whose last call carries the
      // code. The ASSERT comes first because back() needs at least one recorded call.
      ASSERT_FALSE(callback.heard().empty());
      EXPECT_EQ(callback.heard().back().code, kStatusChannelNotInTask);
   }

   TEST_F(tProjectLinkEndToEnd, theURLIsReadFromTheRequestsUnitsUpToTheFirstZero)
   {
      connectPeer();
      struct tCase
      {
         const char* what;
         std::vector<uint8_t> bytes;
         const char* expected;   // null: refused as an empty URL
      };
      // Two bytes make one UTF-16 unit, low byte first: FC 00 3A 04 gives U+00FC and U+043A, which
      // are C3 BC D0 BA in UTF-8. Seven bytes hold three whole units, so the X is dropped. In the
      // second case the units are a, b, 0 and c, and reading stops at the zero, which leaves "ab".
      const std::vector<tCase> cases = {
         {"7 bytes: the odd one is ignored", {'a', 0, 'b', 0, 'c', 0, 'X'}, "abc"},
         {"a zero unit cuts", {'a', 0, 'b', 0, 0, 0, 'c', 0}, "ab"},
         {"a unit above 0xFF", {0xFC, 0x00, 0x3A, 0x04}, "\xC3\xBC\xD0\xBA"},
         {"no bytes", {}, nullptr},
         {"a zero first unit", {0, 0, 'a', 0}, nullptr},
      };
      // Collects the accepted URLs over all cases. Comparing the whole queue at the end also shows
      // that a refused case left no entry between them.
      std::vector<std::string> expected;
      for (const tCase& c : cases)
      {
         const nQVTest::tLinkReply reply = send(tProjectURLSocket::kRequestLoadProject, c.bytes);
         EXPECT_EQ(reply.result, c.expected != nullptr ? 0 : kStatusProjectURLEmpty) << c.what;
         if (c.expected != nullptr) expected.push_back(c.expected);
      }
      EXPECT_EQ(pending(), expected);
   }

   TEST_F(tProjectLinkEndToEnd, anEmptyURLNamesNoProjectAndTakesNoStoreItems)
   {
      // Announced, loaded by the host's next add and withdrawn, the empty URL
      // would stand for the system store and take every item of it.
      connectPeer();
      const nQVTest::tLinkReply announced = send(tProjectURLSocket::kRequestLoadProject, urlBytes(u""));
      EXPECT_EQ(announced.result, kStatusProjectURLEmpty);
      // The status fields can only be compared when the flag says that a status was sent, hence
      // the ASSERT.
      ASSERT_EQ(announced.flag, 1u);
      EXPECT_EQ(announced.status.code, kStatusProjectURLEmpty);
      EXPECT_TRUE(registry->pendingProjects().empty());

      nQVTest::tRecordingCallback callback;
      tItemHandle handle;
      tStatus2 status;
      const auto name = nQVTest::hostName(u"Dev1/ao0");
      // Dev1/ao0 comes from the system store and not from a project. The item has to exist before
      // the empty URL is withdrawn, since otherwise there would be nothing that the request could
      // wrongly remove.
      manager->refreshZEBItemList(status);
      manager->AddItem(name.data(), kItemDataTypeF64, handle, &callback, status);
      ASSERT_EQ(status.getCode(), 0) << status.toString();
      EXPECT_TRUE(registry->projectList().empty());

      const nQVTest::tLinkReply withdrawn = send(tProjectURLSocket::kRequestUnloadProject, urlBytes(u""));
      EXPECT_EQ(withdrawn.result, kStatusProjectURLEmpty);
      EXPECT_EQ(registry->itemCount(), 1u);
      EXPECT_EQ(callback.count(), 0u) << "the item stays as it was";
      double value = 0;
      tStatus2 read;
      manager->ReadItemF64(handle, value, read);
      // Only the code for an invalid handle is ruled out. The read may report something else, for
      // the test asks just whether the handle still reaches its item.
      EXPECT_NE(read.getCode(), kStatusInvalidItemHandle) << read.toString();
   }

   TEST_F(tProjectLinkEndToEnd, theQueueHoldsDistinctURLsUpToItsBoundAndAWithdrawalCancelsOne)
   {
      connectPeer();
      EXPECT_EQ(send(tProjectURLSocket::kRequestLoadProject, urlBytes(u"a.json")).result, 0);
      EXPECT_EQ(send(tProjectURLSocket::kRequestLoadProject, urlBytes(u"a.json")).result, 0);
      EXPECT_EQ(send(tProjectURLSocket::kRequestLoadProject, urlBytes(u"A.json")).result, 0)
         << "URLs compare exactly";
      // Three announcements leave two entries: the repeated a.json is accepted without being
      // queued again, while A.json counts as another URL.
      EXPECT_EQ(pending(), (std::vector<std::string>{"a.json", "A.json"}));
      EXPECT_EQ(send(tProjectURLSocket::kRequestUnloadProject, urlBytes(u"a.json")).result, 0);
      EXPECT_EQ(pending(), (std::vector<std::string>{"A.json"}));

      // Counting starts at the one entry still waiting, A.json, so the loop fills exactly the free
      // places with p1.json, p2.json and so on. Starting at 0 would announce one URL too many, and
      // the ASSERT would fail at the full queue.
      for (size_t i = pending().size(); i < tIOManagerImpl::kMaxPendingProjects; ++i)
      {
         std::string url = "p";
         url += std::to_string(i);
         url += ".json";
         ASSERT_EQ(send(tProjectURLSocket::kRequestLoadProject, urlBytes(std::u16string(url.begin(), url.end()))).result, 0);
      }
      const nQVTest::tLinkReply full = send(tProjectURLSocket::kRequestLoadProject, urlBytes(u"one-more.json"));
      EXPECT_EQ(full.result, kStatusProjectQueueFull);
      ASSERT_EQ(full.flag, 1u);
      EXPECT_EQ(full.status.code, kStatusProjectQueueFull);
      // The search for an equal URL has to come before the check of the bound, or a repeated
      // announcement would be refused whenever the queue is full.
      EXPECT_EQ(send(tProjectURLSocket::kRequestLoadProject, urlBytes(u"A.json")).result, 0)
         << "a URL already waiting is no new entry";
      EXPECT_EQ(pending().size(), tIOManagerImpl::kMaxPendingProjects);

      // A withdrawal makes room again.
      EXPECT_EQ(send(tProjectURLSocket::kRequestUnloadProject, urlBytes(u"A.json")).result, 0);
      EXPECT_EQ(send(tProjectURLSocket::kRequestLoadProject, urlBytes(u"one-more.json")).result, 0);
      // The new entry stands at the end and not in the place that A.json left, so the queue keeps
      // the order of arrival.
      EXPECT_EQ(pending().back(), "one-more.json");
   }

   TEST_F(tProjectLinkEndToEnd, aURLThatNamesNoLocalFileIsRefusedToThePeer)
   {
      connectPeer();
      // The list covers a foreign host in a file URL, a host that merely begins with localhost,
      // and network paths with either kind of slash. An escaped slash would turn the path into one
      // with several leading slashes once it is decoded, and %00 would put a zero character into
      // the file name. The last entry has a local host but no path at all.
      const std::u16string refused[] = {
         u"file://otherhost/share/p.json",
         u"FILE://localhost.example/p.json",
         u"//otherhost/share/p.json",
         u"\\\\otherhost\\share\\p.json",
         u"file:///%2F/otherhost/share/p.json",
         u"file:///plant/p%00.json",
         u"file://localhost",
      };
      for (const std::u16string& url : refused)
      {
         const nQVTest::tLinkReply reply = send(tProjectURLSocket::kRequestLoadProject, urlBytes(url));
         EXPECT_EQ(reply.result, nTarvex::kStatusStoreURLNotLocal) << std::string(url.begin(), url.end());
      }
      EXPECT_TRUE(registry->pendingProjects().empty());
      // The host part is compared without regard to letter case. The queue still keeps the URL as
      // the peer sent it, so the capitals are found again in pending().
      EXPECT_EQ(send(tProjectURLSocket::kRequestLoadProject, urlBytes(u"file://LocalHost/plant/p.json")).result, 0);
      EXPECT_EQ(pending(), (std::vector<std::string>{"file://LocalHost/plant/p.json"}));
   }

   TEST_F(tProjectLinkEndToEnd, anotherKindChangesNothingAndIsAnsweredWithFlagZero)
   {
      const std::u16string url = writeProject();
      tStatus2 loaded;
      // Loading directly, without the queue, gives the request something to damage: kind 2 arrives
      // with the URL of a loaded project, and afterwards that project must still be there and the
      // queue still be empty.
      registry->loadProject(tCaseInsensitiveBasicString(url), loaded);
      ASSERT_EQ(registry->projectList().size(), 1u) << loaded.toString();
      connectPeer();
      const nQVTest::tLinkReply reply = send(2, urlBytes(url));
      EXPECT_EQ(reply.errorCode, 0);
      EXPECT_EQ(reply.result, 0);
      EXPECT_EQ(reply.flag, 0u);
      // The first four bytes of the area are the flag. The other 508 of its 512 bytes have to be
      // zero, because with flag 0 no part of a status is written.
      EXPECT_EQ(std::vector<uint8_t>(reply.area.begin() + 4, reply.area.end()), std::vector<uint8_t>(508, 0));
      EXPECT_TRUE(registry->pendingProjects().empty());
      EXPECT_EQ(registry->projectList().size(), 1u);
   }

   TEST_F(tProjectLinkEndToEnd, aFailedRequestIsAnsweredWithItsStatusAndGivesItsReferenceBack)
   {
      connectPeer();
      // The registry's lock refuses the next acquisition, on whichever thread.
      nPAL::nTesting::failSyncAcquisitions(1, nPAL::kStatusSyncNotAcquired, false);
      const nQVTest::tLinkReply reply = send(tProjectURLSocket::kRequestLoadProject, urlBytes(u"a"));
      EXPECT_EQ(reply.result, nPAL::kStatusSyncNotAcquired);
      ASSERT_EQ(reply.flag, 1u);
      EXPECT_TRUE(reply.status.complete);
      EXPECT_EQ(reply.status.code, nPAL::kStatusSyncNotAcquired);
      EXPECT_TRUE(registry->pendingProjects().empty());

      // Only a flag fits: the status is cut away completely, the flag stays 1.
      nPAL::nTesting::failSyncAcquisitions(1, nPAL::kStatusSyncNotAcquired, false);
      // The first request used up the injected failure, so it had to be armed again for this one.
      // The last argument limits the reply area to 4 bytes, the size of the flag alone.
      const nQVTest::tLinkReply small = send(tProjectURLSocket::kRequestLoadProject, urlBytes(u"a"), 4);
      EXPECT_EQ(small.result, nPAL::kStatusSyncNotAcquired);
      EXPECT_EQ(small.flag, 1u);

      // Had the requests kept their references, the registry and with it the
      // listener would outlive this release.
      peer.close();
      releaseManager();
      // Port 0 means that nothing is bound any more. Together with the null pointer below it shows
      // that the release really destroyed the registry and its listener.
      EXPECT_EQ(nPAL::nTesting::boundRPCPort(tProjectURLSocketListener::kPort), 0);
      EXPECT_EQ(projectURLListener, nullptr);
   }

   TEST_F(tProjectLinkEndToEnd, aPeerOutsideTheAllowListIsRefused)
   {
      nPAL::tRPCServerSettings settings = savedSettings;   // the fixture puts them back
      // The only permitted address belongs to a range reserved for documentation, so the loopback
      // address from which the peer connects cannot match it.
      std::strcpy(settings.allowedPeers, "192.0.2.7");
      int32_t code = 0;
      nPAL::tRPCServer::setSettings(settings, &code);
      ASSERT_EQ(code, 0);

      // Asks for the port that is really bound, which need not be the nominal kPort.
      const uint16_t port = nPAL::nTesting::boundRPCPort(tProjectURLSocketListener::kPort);
      peer.connect("127.0.0.1", std::to_string(port).c_str(), tProjectURLSocketListener::kName, 0, &code);
      // The peer sees the refusal as a closed connection, already within connect, so it never gets
      // to send a request.
      EXPECT_EQ(code, nPAL::kRPCErrorConnectionClosed);
      EXPECT_TRUE(registry->pendingProjects().empty());
   }

   TEST_F(tProjectLinkEndToEnd, oneListenerPerProcessGoesWithTheRegistryThatMadeIt)
   {
      tProjectURLSocketListener* const listener = projectURLListener;
      // Another registry of the same process makes none of its own.
      tStatus2 status;
      // Held by a plain pointer and deleted at the end of the test, so that this registry is still
      // alive when the listener is checked.
      auto* second = nPAL::newObject<tIOManagerImpl>(status);
      ASSERT_NE(second, nullptr);
      EXPECT_EQ(projectURLListener, listener);
      EXPECT_NE(nPAL::nTesting::boundRPCPort(tProjectURLSocketListener::kPort), 0);

      // The listener belongs to the registry that made it. It goes with the first one although the
      // second still lives, and the second does not open a listener in its place.
      releaseManager();
      EXPECT_EQ(projectURLListener, nullptr);
      EXPECT_EQ(nPAL::nTesting::boundRPCPort(tProjectURLSocketListener::kPort), 0);
      delete second;
   }

   // ---- The listener's own operations ----------------------------------------------

   struct tCreateCase
   {
      const char* what;
      // The code is passed by pointer and serves as input and output: codeIn is what the server
      // hands over, codeOut what the variable must hold after createSocket.
      int32_t codeIn;
      bool failAllocation;
      bool socketExpected;
      int32_t codeOut;
   };

   TEST(tProjectURLSocketListener, createSocketTakesTheServersCodeAsAStatus)
   {
      nQVTest::tFaultGuard faults;
      nPAL::nTesting::useEphemeralRPCPorts(true);
      tProjectURLSocketListener listener;
      // The sign of the incoming code decides. The positive 88800 is a warning, so the socket is
      // made and the code stays; the negative -50821 is an error, so no socket is made and the
      // code stays too. The code changes only in the last case, where the allocation fails and 0
      // becomes kStatusOutOfMemory.
      const tCreateCase cases[] = {
         {"no code", 0, false, true, 0},
         {"a warning stays", 88800, false, true, 88800},
         {"an error: no socket, the code as it was", -50821, false, false, -50821},
         {"no memory", 0, true, false, kStatusOutOfMemory},
      };
      for (const tCreateCase& c : cases)
      {
         int32_t code = c.codeIn;
         if (c.failAllocation) nPAL::nTesting::failAllocation(1);
         nPAL::iNetworkSocket* socket = listener.createSocket(1, "127.0.0.1", &code);
         // Disarms the failure directly after the call, so that it cannot hit a later allocation
         // if createSocket did not use it up.
         nPAL::nTesting::cancelAllocationFailure();
         EXPECT_EQ(socket != nullptr, c.socketExpected) << c.what;
         EXPECT_EQ(code, c.codeOut) << c.what;
         int32_t none = 0;
         // A fresh code is passed because code may hold an error by now, which would keep the
         // socket from being destroyed. In the cases without a socket the pointer is null and must
         // simply stay null.
         listener.destroySocket(&socket, &none);
         EXPECT_EQ(socket, nullptr) << c.what;
      }
      nPAL::iNetworkSocket* uncounted = listener.createSocket(1, "", nullptr);
      EXPECT_NE(uncounted, nullptr) << "without a code";
      listener.destroySocket(&uncounted, nullptr);
      EXPECT_EQ(uncounted, nullptr);

      // destroySocket leaves the socket alone when the code is an error.
      int32_t code = 0;
      nPAL::iNetworkSocket* socket = listener.createSocket(1, "127.0.0.1", &code);
      code = -1;
      listener.destroySocket(&socket, &code);
      EXPECT_NE(socket, nullptr);
      // A positive code is a warning and does not stop destroySocket, so this second call destroys
      // the socket that the call with -1 left in place.
      code = 17;
      listener.destroySocket(&socket, &code);
      EXPECT_EQ(socket, nullptr);
   }
}
