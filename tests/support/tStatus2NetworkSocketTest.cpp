/*
 * Drives one request at a time through the socket's processing with a scripted handler behind it,
 * then inspects the reply area and the returned code. A reply starts with a four-byte flag: 1
 * means that the external form of a status follows from byte 4, 0 means that nothing follows. The
 * incoming code decides whether the handler runs at all, and the status the handler leaves decides
 * both the reply and the outgoing code. Reply areas are filled with 0xEE beforehand, so untouched
 * bytes can be recognised.
 */
#include "support/tStatus2NetworkSocket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/tTestEnvironment.h"
#include "platform/services/nPALMemory.h"
#include "platform/status/tStatus2ExternalForm.h"

namespace
{
   using nQVSRVR100::tStatus2NetworkSocket;
   using tBytes = std::vector<uint8_t>;

   // Records what it was handed and leaves the status it was told to.
   class tScriptedSocket final : public tStatus2NetworkSocket
   {
   public:
      void handleRequest(const uint8_t* request, uint32_t requestLength, uint32_t connectionIdentifier,
                         uint32_t requestSequence, const char* peerAddress, uint32_t peerPort, uint32_t requestKind,
                         uint32_t protocolVersion, tStatus2& status) override
      {
         ++calls;
         // Taken before the status is changed below, so it shows what the handler was given and
         // not what it left.
         seenCode = status.getCode();
         // Copies the bytes, so the tests can look at them after the request buffer in exchange
         // has gone out of scope.
         seen = tBytes(request, request + requestLength);
         seenArguments = {connectionIdentifier, requestSequence, peerPort, requestKind, protocolVersion};
         seenPeer = peerAddress;
         // A script code of zero leaves the status as it came in, which is how a warning from the
         // caller can travel on to the reply.
         if (code != 0) status.setCode(code, "test", "tScriptedSocket", 12, text);
      }

      int32_t code = 0;
      const char* text = nullptr;
      int calls = 0;
      int32_t seenCode = 0;
      tBytes seen;
      std::vector<uint32_t> seenArguments;
      std::string seenPeer;
   };

   // Reads the flag in the machine's own byte order. The reply must hold at least four bytes, so
   // the test with a three-byte area compares the whole area instead.
   uint32_t flagOf(const tBytes& reply)
   {
      uint32_t flag = 0;
      std::memcpy(&flag, reply.data(), sizeof flag);
      return flag;
   }

   struct tExchange
   {
      tBytes reply;
      int32_t code;
   };

   // The code argument goes in as the server's status and comes back, possibly changed, in the
   // result.
   tExchange exchange(tScriptedSocket& socket, uint32_t replySize, int32_t code = 0)
   {
      // The zero bytes in between make sure the request is handed on by its length: a copy that
      // ended at a zero would hold only the first byte.
      const uint8_t request[] = {'h', 0, 'i', 0};
      tExchange result{tBytes(replySize, 0xEE), code};
      socket.processRequest(request, sizeof request, 7, 3, "127.0.0.1", 50000, 1, 1, result.reply.data(), replySize,
                            result.code);
      return result;
   }

   TEST(tStatus2NetworkSocket, handsTheRequestOnAndAnswersASuccessWithFlagZeroAlone)
   {
      tScriptedSocket socket;
      const tExchange result = exchange(socket, 16);
      EXPECT_EQ(socket.calls, 1);
      EXPECT_EQ(socket.seen, (tBytes{'h', 0, 'i', 0}));
      EXPECT_EQ(socket.seenArguments, (std::vector<uint32_t>{7, 3, 50000, 1, 1}));
      EXPECT_EQ(socket.seenPeer, "127.0.0.1");
      EXPECT_EQ(result.code, 0);
      EXPECT_EQ(flagOf(result.reply), 0u);
      EXPECT_EQ(tBytes(result.reply.begin() + 4, result.reply.end()), tBytes(12, 0xEE)) << "nothing after the flag";
   }

   TEST(tStatus2NetworkSocket, answersAStatusWithItsExternalForm)
   {
      tScriptedSocket socket;
      socket.code = -201003;
      socket.text = "Dev1 is reserved";
      const tExchange result = exchange(socket, 256);
      EXPECT_EQ(result.code, -201003);
      ASSERT_EQ(flagOf(result.reply), 1u);

      nPAL::tStatus2ExternalForm form;
      // The form begins after the flag, so both the pointer and the length are moved by four.
      ASSERT_TRUE(form.read(result.reply.data() + 4, result.reply.size() - 4));
      EXPECT_TRUE(form.complete);
      EXPECT_EQ(form.code, -201003);
      EXPECT_EQ(form.component, "test");
      EXPECT_EQ(form.sourceFile, "tScriptedSocket");
      EXPECT_EQ(form.line, 12);
      EXPECT_EQ(form.description, "Dev1 is reserved");
      EXPECT_TRUE(form.reportItems.empty());
   }

   TEST(tStatus2NetworkSocket, aStatusCutByASmallAreaStillGivesFlagOne)
   {
      // Of 4 bytes nothing is left for the form after the flag. Of 20 bytes 16 are left, enough
      // for the code but not for the whole form.
      for (const uint32_t size : {4u, 20u})
      {
         tScriptedSocket socket;
         socket.code = 215500;
         const tExchange result = exchange(socket, size);
         EXPECT_EQ(result.code, 215500);
         EXPECT_EQ(flagOf(result.reply), 1u) << size;
         nPAL::tStatus2ExternalForm form;
         if (size > 4)
         {
            // Reading a cut form still succeeds; only its complete member tells that something is
            // missing.
            ASSERT_TRUE(form.read(result.reply.data() + 4, size - 4));
            EXPECT_FALSE(form.complete);
            EXPECT_EQ(form.code, 215500);
         }
      }
   }

   TEST(tStatus2NetworkSocket, aReplyAreaShorterThanTheFlagIsNotTouched)
   {
      tScriptedSocket socket;
      socket.code = -1;
      // Three bytes cannot hold the flag. The request is handled all the same, and its result is
      // passed back through the code alone.
      const tExchange result = exchange(socket, 3);
      EXPECT_EQ(socket.calls, 1);
      EXPECT_EQ(result.code, -1);
      EXPECT_EQ(result.reply, tBytes(3, 0xEE));
   }

   TEST(tStatus2NetworkSocket, anErrorOfTheServerSuppressesHandlingAndReply)
   {
      tScriptedSocket socket;
      const tExchange result = exchange(socket, 16, -50821);
      EXPECT_EQ(socket.calls, 0);
      EXPECT_EQ(result.code, -50821);
      // Not even a flag of zero is written, so after such an error the reply area says nothing
      // about the request.
      EXPECT_EQ(result.reply, tBytes(16, 0xEE));
   }

   TEST(tStatus2NetworkSocket, aWarningOfTheServerReachesTheHandlerAndTheReply)
   {
      tScriptedSocket socket;
      const tExchange result = exchange(socket, 64, 88800);
      EXPECT_EQ(socket.calls, 1);
      EXPECT_EQ(socket.seenCode, 88800);
      EXPECT_EQ(result.code, 88800);
      ASSERT_EQ(flagOf(result.reply), 1u);
      nPAL::tStatus2ExternalForm form;
      ASSERT_TRUE(form.read(result.reply.data() + 4, 60));
      // The handler set no code here, so these details do not come from it: it would have left
      // "test" and "tScriptedSocket".
      EXPECT_EQ(form.component, "qvsrvru");
      EXPECT_EQ(form.sourceFile, "tStatus2NetworkSocket");
   }

   TEST(tStatus2NetworkSocket, aCodeWithoutDetailsGivesFlagZero)
   {
      // The description of the code cannot be allocated: the status holds
      // the code without details, and there is no form to send.
      tScriptedSocket socket;
      socket.code = -7;
      nQVTest::tFaultGuard faults;
      nPAL::nTesting::failAllocation(1);
      const tExchange result = exchange(socket, 16);
      nPAL::nTesting::cancelAllocationFailure();
      EXPECT_EQ(result.code, -7);
      // Flag zero therefore does not prove success: here it comes with code -7, and a caller has
      // to look at the code too.
      EXPECT_EQ(flagOf(result.reply), 0u);
   }

   TEST(tStatus2ExternalForm, carriesTheReportItems)
   {
      tStatus2 status;
      status.setCode(-200077, "tarvex", "tTask", 5);
      status.addReportItem(kStatusReportItemPropertyID, 0x1224);
      tBytes reply(64, 0);
      tStatus2NetworkSocket::writeReply(status, reply.data(), 64);
      nPAL::tStatus2ExternalForm form;
      ASSERT_TRUE(form.read(reply.data() + 4, 60));
      ASSERT_TRUE(form.complete);
      // The item's identifier is compared as the plain number 43, so a change in the constant's
      // value would show up here.
      EXPECT_EQ(form.reportItems, (std::vector<std::pair<uint32_t, uint32_t>>{{43, 0x1224}}));
      // Reading from byte 0 takes the flag for the start of the form, and that must be refused.
      EXPECT_FALSE(form.read(reply.data(), 60)) << "the flag is no format";
   }
}
