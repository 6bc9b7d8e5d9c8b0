// The digital output task manager through the facade: every write sends one
// complete sample, the read-back undoes the line inversion and is repeated by
// later writes, the writer's channel order decides the positions, activations
// verify twice and never start, and transfer lists that cannot be allocated.
#include <set>

#include "nEngineJournal.h"
#include "qvsrvr/nQVSRVRTypes.h"
#include "platform/services/nPALMemory.h"
#include "qvsrvru/tarvex/nTarvexTesting.h"
#include "tDigitalFixture.h"
#include "qvsrvr/facade/tItem.h"
#include "qvsrvr/engine/tTaskManager.h"

namespace nQVTest
{
   namespace
   {
      namespace nT = nTarvex::nTesting;
      using tOp = nEngineJournal::tOperation;
      using tBytes = std::vector<uint8_t>;

      class tDOTaskManagerTest : public tDigitalFixture
      {
      protected:
         static uint32_t positionOf(const nQVSRVR100::tItemHandle& handle)
         {
            tStatus2 status;
            return handle.item->getBufferIndex(0, status);
         }

         // The line values of the last journalled write.
         static std::string lastWrite()
         {
            const std::vector<tJournalledWrite> writes = journalledWrites();
            return writes.empty() ? std::string() : writes.back().channels + " " + writes.back().values;
         }
      };

      TEST_F(tDOTaskManagerTest, WriteOfOneChannelSendsTheStoredLinesOfTheOthers)
      {
         nQVSRVR100::tItemHandle outA = addAs(u"OutA", nQVSRVR100::kItemDataType1DU8);
         nQVSRVR100::tItemHandle outB = addAs(u"OutB", nQVSRVR100::kItemDataType1DU8);
         ASSERT_EQ(writeLines(outA, {1, 0, 1, 1}), 0);
         EXPECT_EQ(lastWrite(), "OutA,OutB 1011,00") << "a channel never written sends all lines 0";
         ASSERT_EQ(writeLines(outB, {1, 1}), 0);
         EXPECT_EQ(lastWrite(), "OutA,OutB 1011,11");
         ASSERT_EQ(writeLines(outA, {0, 0, 0, 1}), 0);
         EXPECT_EQ(lastWrite(), "OutA,OutB 0001,11");
         EXPECT_EQ(nT::digitalOutputLevels("Dev1/port10"), 8u);
         EXPECT_EQ(nT::digitalOutputLevels("Dev1/port11"), 3u);
      }

      TEST_F(tDOTaskManagerTest, ReadBackUndoesTheInversionAndLaterWritesRepeatIt)
      {
         nQVSRVR100::tItemHandle inverted = addAs(u"Inverted", nQVSRVR100::kItemDataType1DU8);
         nQVSRVR100::tItemHandle outA = addAs(u"OutA", nQVSRVR100::kItemDataType1DU8);
         nQVSRVR100::tItemHandle outB = addAs(u"OutB", nQVSRVR100::kItemDataType1DU8);

         // Levels all 0 on an inverted channel: its lines read as set, and
         // every later write of the task repeats them.
         int32_t code = 0;
         EXPECT_EQ(readLines(inverted, 3, code), (tBytes{1, 1, 1}));
         EXPECT_EQ(code, 0);
         ASSERT_EQ(writeLines(outB, {1, 0}), 0);
         EXPECT_EQ(lastWrite(), "Inverted,OutA,OutB 111,0000,10");
         EXPECT_EQ(nT::digitalOutputLevels("Dev1/port12"), 0u) << "the levels did not change";
         // A plain channel reads back what was written.
         EXPECT_EQ(readLines(outB, 2, code), (tBytes{1, 0}));
         ASSERT_EQ(writeLines(outA, {1, 0, 1, 1}), 0);
         EXPECT_EQ(lastWrite(), "Inverted,OutA,OutB 111,1011,10");

         // Writing [0, 1, 1] drives the levels [1, 0, 0], which read back as written.
         ASSERT_EQ(writeLines(inverted, {0, 1, 1}), 0);
         EXPECT_EQ(nT::digitalOutputLevels("Dev1/port12"), 1u);
         EXPECT_EQ(readLines(inverted, 3, code), (tBytes{0, 1, 1}));
      }

      TEST_F(tDOTaskManagerTest, TheWritersChannelOrderDecidesThePositions)
      {
         nT::reverseWriteOrder("OutA");
         nQVSRVR100::tItemHandle outA = addAs(u"OutA", nQVSRVR100::kItemDataType1DU8);
         nQVSRVR100::tItemHandle outB = addAs(u"OutB", nQVSRVR100::kItemDataType1DU8);
         EXPECT_EQ(positionOf(outA), 1u);
         EXPECT_EQ(positionOf(outB), 0u);

         ASSERT_EQ(writeLines(outA, {1, 0, 1, 1}), 0);
         EXPECT_EQ(lastWrite(), "OutB,OutA 00,1011");
         EXPECT_EQ(nT::digitalOutputLevels("Dev1/port10"), 13u);
         int32_t code = 0;
         EXPECT_EQ(readLines(outA, 4, code), (tBytes{1, 0, 1, 1}));
         EXPECT_EQ(code, 0);
      }

      TEST_F(tDOTaskManagerTest, EachActivationVerifiesTwiceAndNeverStarts)
      {
         nQVSRVR100::tItemHandle outA = addAs(u"OutA", nQVSRVR100::kItemDataType1DU8);
         EXPECT_EQ(nEngineJournal::count(tOp::kVerify), 2u);
         nQVSRVR100::tItemHandle outB = addAs(u"OutB", nQVSRVR100::kItemDataType1DU8);
         EXPECT_EQ(nEngineJournal::count(tOp::kVerify), 4u);
         EXPECT_EQ(outB.item->taskManager->getState(), nQVSRVR100::kManagerStateRunning);
         ASSERT_EQ(writeLines(outB, {0, 1}), 0);

         // The removal rebuilds the task; OutB moves to position 0 and keeps
         // its lines.
         remove(outA);
         EXPECT_EQ(nEngineJournal::count(tOp::kVerify), 6u);
         EXPECT_EQ(nEngineJournal::count(tOp::kStart), 0u);
         EXPECT_EQ(positionOf(outB), 0u);
         nEngineJournal::clear();
         tStatus2 status;
         const bool on = true;
         io->WriteItemBool(outB, on, status);
         EXPECT_EQ(status.getCode(), -200463) << "two lines take two values";
         int32_t code = 0;
         EXPECT_EQ(readLines(outB, 2, code), (tBytes{0, 1}));
         EXPECT_TRUE(journalledWrites().empty());
      }

      // Every allocation of a read-back and of a write fails once in turn:
      // each transfer list reports its own line, nothing reaches the device,
      // and the item's lines stay as they were.
      TEST_F(tDOTaskManagerTest, TransferListsThatCannotBeAllocatedFailTheCall)
      {
         nQVSRVR100::tItemHandle outA = addAs(u"OutA", nQVSRVR100::kItemDataType1DU8);
         nQVSRVR100::tItemHandle outB = addAs(u"OutB", nQVSRVR100::kItemDataType1DU8);
         ASSERT_EQ(writeLines(outA, {1, 1, 0, 0}), 0);
         ASSERT_EQ(writeLines(outB, {0, 1}), 0);

         std::set<int32_t> readLinesSeen, writeLinesSeen;
         for (uint32_t nth = 1; nth <= 80; ++nth)
         {
            nPAL::nTesting::failAllocation(nth);
            tBytes lines(2, 0xEE);
            uint32_t count = 2;
            tStatus2 readStatus;
            io->ReadItem1DU8(outB, lines.data(), count, readStatus);
            nPAL::nTesting::cancelAllocationFailure();
            if (readStatus.isFatal())
            {
               EXPECT_EQ(readStatus.getCode(), nQVSRVR100::kStatusOutOfMemory);
               EXPECT_EQ(lines, tBytes(2, 0xEE));
               if (std::string(readStatus.getSourceFile()) == "tDOTaskManager") readLinesSeen.insert(readStatus.getLine());
            }

            nPAL::nTesting::failAllocation(nth);
            tStatus2 writeStatus;
            const uint8_t clear[] = {0, 0};
            io->WriteItem1DU8(outB, clear, 2, writeStatus);
            nPAL::nTesting::cancelAllocationFailure();
            if (writeStatus.isFatal())
            {
               EXPECT_EQ(writeStatus.getCode(), nQVSRVR100::kStatusOutOfMemory);
               EXPECT_EQ(nT::digitalOutputLevels("Dev1/port11"), 2u);
               if (std::string(writeStatus.getSourceFile()) == "tDOTaskManager") writeLinesSeen.insert(writeStatus.getLine());
            }
            else
            {
               ASSERT_EQ(writeLines(outB, {0, 1}), 0);   // back for the next round
            }
         }
         for (int32_t line : {144, 148, 152}) EXPECT_EQ(readLinesSeen.count(line), 1u) << line;
         for (int32_t line : {214, 218}) EXPECT_EQ(writeLinesSeen.count(line), 1u) << line;
         int32_t code = 0;
         EXPECT_EQ(readLines(outB, 2, code), (tBytes{0, 1}));
         EXPECT_EQ(code, 0);
         EXPECT_EQ(readLines(outA, 4, code), (tBytes{1, 1, 0, 0}));
      }
   }
}
