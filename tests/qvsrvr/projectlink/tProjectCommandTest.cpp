// qvio's project link client (announce, withdraw) against the listener of a
// live registry.
#include <gtest/gtest.h>

#include <string>

#include "nProjectCommand.h"
#include "platform/rpc/tRPCServer.h"
#include "platform/services/iSync.h"
#include "qvsrvr/projectlink/tProjectURLSocketListener.h"
#include "tProjectLinkFixture.h"

namespace
{
   using nQVIO::nProjectCommand::tRequest;
   using nQVSRVR100::tProjectURLSocketListener;

   class tProjectCommandTest : public nQVTest::tProjectLinkTest
   {
   protected:
      // Fills a request the way the command line would and sends it to the listener of the
      // fixture's registry.
      int send(uint32_t kind, const std::string& url, std::string& output)
      {
         tRequest request;
         request.kind = kind;
         request.url = url;
         // Looked up for each request, since the port bound in place of kPort is known only once
         // the registry exists.
         request.port = nPAL::nTesting::boundRPCPort(tProjectURLSocketListener::kPort);
         return nQVIO::nProjectCommand::send(request, output);
      }
   };

   TEST_F(tProjectCommandTest, announcesAndWithdrawsAndPrintsTheReply)
   {
      std::string output;
      EXPECT_EQ(send(nQVIO::nProjectCommand::kKindAnnounce, "C:/plant/line \xC3\xBC.json", output),
                nQVIO::nProjectCommand::kExitDone);
      EXPECT_EQ(output, "reply: code 0, no status\n");
      // One announcement must leave one pending project, and its name must come back byte for byte
      // after the trip through the link.
      ASSERT_EQ(registry->pendingProjects().size(), 1u);
      EXPECT_EQ(registry->pendingProjects().front().toUTF8(), "C:/plant/line \xC3\xBC.json");

      output.clear();
      EXPECT_EQ(send(nQVIO::nProjectCommand::kKindWithdraw, "C:/plant/line \xC3\xBC.json", output),
                nQVIO::nProjectCommand::kExitDone);
      output.clear();
      // An unknown kind is no error for the client: the listener still answers with code 0 and no
      // status, so the outcome is kExitDone.
      EXPECT_EQ(send(7, "x", output), nQVIO::nProjectCommand::kExitDone) << "a kind the listener ignores";
      EXPECT_EQ(output, "reply: code 0, no status\n");
   }

   TEST_F(tProjectCommandTest, printsTheRepliedStatusAsTheLibraryDescribesIt)
   {
      // One failed acquisition is enough, as the test sends a single request. The exchange still
      // completes; the error travels inside the reply.
      nPAL::nTesting::failSyncAcquisitions(1, nPAL::kStatusSyncNotAcquired, false);
      std::string output;
      EXPECT_EQ(send(nQVIO::nProjectCommand::kKindAnnounce, "x", output), nQVIO::nProjectCommand::kExitReplyError);
      // The code must open the output, while the description may stand anywhere after it, hence a
      // prefix match here and a plain find below.
      EXPECT_EQ(output.rfind("reply: code -50103, ", 0), 0u) << output;
      EXPECT_NE(output.find("Status Code: -50103; Recorded by: "), std::string::npos) << output;
   }

   TEST_F(tProjectCommandTest, reportsThatNoServerListens)
   {
      // Without a registry there is no listener. The request is then built by hand rather than
      // through send(), which would look up the bound port instead of using port 1.
      releaseManager();
      tRequest request;
      // kind keeps its default, because the connection fails before it could matter.
      request.url = "x";
      request.port = 1;
      std::string output;
      EXPECT_EQ(nQVIO::nProjectCommand::send(request, output), nQVIO::nProjectCommand::kExitNoConnection);
      EXPECT_EQ(output.rfind("cannot reach the project link at 127.0.0.1:1", 0), 0u) << output;
   }
}
