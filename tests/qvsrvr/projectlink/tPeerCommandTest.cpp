// The peer tool's command against the listener of a live registry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nPeerCommand.h"
#include "platform/rpc/tRPCServer.h"
#include "platform/services/iSync.h"
#include "tProjectLinkFixture.h"
#include "qvsrvr/projectlink/tProjectURLSocketListener.h"

namespace
{
   using nQVSRVR100::tProjectURLSocketListener;

   class tPeerCommandTest : public nQVTest::tProjectLinkTest
   {
   protected:
      // Runs the command with the listener's port appended. arguments is taken by value because it
      // is extended here; the caller passes only the command and its operands.
      int run(std::vector<std::string> arguments, std::string& output)
      {
         // The fixture has the listener on an ephemeral port, so kPort serves only as the key for
         // looking up the port really bound.
         const uint16_t port = nPAL::nTesting::boundRPCPort(tProjectURLSocketListener::kPort);
         arguments.insert(arguments.end(), {"--port", std::to_string(port)});
         return nPeerCommand::run(arguments, output);
      }
   };

   TEST_F(tPeerCommandTest, announcesAndWithdrawsAndPrintsTheReply)
   {
      std::string output;
      EXPECT_EQ(run({"announce", "C:/plant/line \xC3\xBC.json"}, output), nPeerCommand::kExitDone);
      EXPECT_EQ(output, "reply: code 0, no status\n");
      // The reply alone would not prove that the URL arrived. The registry must hold it with the
      // same UTF-8 bytes, including the two bytes of the non-ASCII letter.
      ASSERT_EQ(registry->pendingProjects().size(), 1u);
      EXPECT_EQ(registry->pendingProjects().front().toUTF8(), "C:/plant/line \xC3\xBC.json");

      output.clear();
      EXPECT_EQ(run({"withdraw", "C:/plant/line \xC3\xBC.json"}, output), nPeerCommand::kExitDone);
      output.clear();
      EXPECT_EQ(run({"send", "7", "x"}, output), nPeerCommand::kExitDone);
      EXPECT_EQ(output, "reply: code 0, no status\n");
   }

   TEST_F(tPeerCommandTest, printsTheStatusOfAFailedRequest)
   {
      // Exactly one lock acquisition fails, so the request reaches the listener and is answered
      // with an error status. That is why the exit code is kExitReplyError and not
      // kExitNoConnection.
      nPAL::nTesting::failSyncAcquisitions(1, nPAL::kStatusSyncNotAcquired, false);
      std::string output;
      EXPECT_EQ(run({"announce", "x"}, output), nPeerCommand::kExitReplyError);
      // rfind from position 0 matches only at the start, so this compares the prefix and leaves
      // the rest of the text open.
      EXPECT_EQ(output.rfind("reply: code -50103, status -50103 (", 0), 0u) << output;
   }

   TEST_F(tPeerCommandTest, refusesArgumentsItDoesNotUnderstandAndReportsNoServer)
   {
      // These cases call nPeerCommand::run directly: the port that run() appends would change
      // them, above all the one that ends in a bare "--port".
      for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
              {}, {"announce"}, {"load", "x"}, {"send", "k", "x"}, {"announce", "x", "--port"},
              {"announce", "x", "--colour", "red"}})
      {
         std::string output;
         EXPECT_EQ(nPeerCommand::run(arguments, output), nPeerCommand::kExitUsage);
         EXPECT_EQ(output, nPeerCommand::usage());
      }
      // The listener goes with the registry, and port 1 is named outright, so the connection
      // itself must fail.
      releaseManager();
      std::string output;
      EXPECT_EQ(nPeerCommand::run({"announce", "x", "--port", "1"}, output), nPeerCommand::kExitNoConnection);
      EXPECT_EQ(output.rfind("cannot reach the project link at 127.0.0.1:1", 0), 0u) << output;
   }
}
