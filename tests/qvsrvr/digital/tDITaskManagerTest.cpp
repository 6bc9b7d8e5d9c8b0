// The digital input task manager through the facade: one task and one
// transfer table for the device's channels, renumbering after a removal,
// reads that refresh every channel, failed reads and polls, writes that reach
// no driver, and the additions it refuses.
#include <atomic>
#include <thread>

#include "nEngineJournal.h"
#include "qvsrvr/nQVSRVRTypes.h"
#include "platform/services/nPALMemory.h"
#include "qvsrvru/tarvex/nTarvexTesting.h"
#include "qvsrvr/digital/tDITaskManager.h"
#include "tDigitalFixture.h"
#include "qvsrvr/facade/tItem.h"

namespace nQVTest
{
   namespace
   {
      namespace nT = nTarvex::nTesting;
      using tOp = nEngineJournal::tOperation;
      using tBytes = std::vector<uint8_t>;

      // Code the tests arm for failing driver reads. They expect it unchanged, both from the
      // facade and in the notifications.
      constexpr int32_t kReadFailed = -200279;

      class tDITaskManagerTest : public tDigitalFixture
      {
      protected:
         // Parallel lists: names[i] and lineCounts[i] describe the channel at position i of the
         // task.
         struct tTables
         {
            std::vector<std::string> names;
            std::vector<uint32_t> lineCounts;
         };

         // Casts the item's manager without a check, so the handle must hold a digital input item.
         // The tables are copied into standard types to compare them with plain literals.
         static tTables tablesOf(const nQVSRVR100::tItemHandle& handle)
         {
            auto* manager = static_cast<nQVSRVR100::tDITaskManager*>(handle.item->taskManager);
            nTarvex::tStringVector names;
            nQVSRVR100::tU32Vector lineCounts;
            tStatus2 status;
            manager->copyTransferTables(names, lineCounts, status);
            EXPECT_EQ(status.getCode(), 0);
            tTables tables;
            for (const auto& name : names) tables.names.push_back(name.toUTF8());
            tables.lineCounts.assign(lineCounts.begin(), lineCounts.end());
            return tables;
         }

         // Asks the item afresh on each call, because a removal can renumber the channels. The
         // handle must hold an item.
         static uint32_t positionOf(const nQVSRVR100::tItemHandle& handle)
         {
            tStatus2 status;
            return handle.item->getBufferIndex(0, status);
         }
      };

      TEST_F(tDITaskManagerTest, ChannelsShareOneTaskAndTakePositionsInTheOrderAdded)
      {
         nQVSRVR100::tItemHandle a = addAs(u"A", nQVSRVR100::kItemDataType1DU8);
         nQVSRVR100::tItemHandle b = addAs(u"B", nQVSRVR100::kItemDataType1DU8);
         // Fatal, because both handles are dereferenced below.
         ASSERT_NE(a.item, nullptr);
         ASSERT_NE(b.item, nullptr);
         EXPECT_EQ(a.item->taskManager, b.item->taskManager);
         EXPECT_EQ(nT::taskOfChannel("A"), nT::taskOfChannel("B"));
         EXPECT_EQ(nEngineJournal::count(tOp::kStart), 2u) << "each synchronous addition restarts the task";

         tTables tables = tablesOf(a);
         EXPECT_EQ(tables.names, (std::vector<std::string>{"A", "B"}));
         EXPECT_EQ(tables.lineCounts, (std::vector<uint32_t>{2, 8}));
         EXPECT_EQ(positionOf(a), 0u);
         EXPECT_EQ(positionOf(b), 1u);

         // Removing A rebuilds the task for B alone, which moves to position 0.
         remove(a);
         tables = tablesOf(b);
         EXPECT_EQ(tables.names, std::vector<std::string>{"B"});
         EXPECT_EQ(tables.lineCounts, std::vector<uint32_t>{8});
         EXPECT_EQ(positionOf(b), 0u);
         int32_t code = 0;
         // Reads B through its new position. With the old position 1 it would look past a table
         // that now has a single entry.
         EXPECT_EQ(readLines(b, 8, code), (tBytes{1, 0, 1, 0, 0, 1, 0, 1}));
         EXPECT_EQ(code, 0);
      }

      TEST_F(tDITaskManagerTest, ReadOfOneItemRefreshesTheOthersWhichReportAtTheNextPoll)
      {
         tRecordingCallback heardA, heardB;
         nQVSRVR100::tItemHandle a = addAs(u"A", nQVSRVR100::kItemDataTypeF64, &heardA);
         nQVSRVR100::tItemHandle b = addAs(u"B", nQVSRVR100::kItemDataType1DU8, &heardB);
         nQVSRVR100::tItemHandle ctl = addAs(u"Ctl", nQVSRVR100::kItemDataType1DU8);
         // The first poll reports every item that has a callback, as nothing was reported before.
         // Taking those reports leaves the callbacks empty for the steps below. Ctl was added
         // without one.
         runPoll();
         ASSERT_EQ(heardA.take().size(), 1u);
         ASSERT_EQ(heardB.take().size(), 1u);

         // Writing Ctl changes the input lines of A, which is how these tests make an input
         // change.
         ASSERT_EQ(writeLines(ctl, {1, 1}), 0);
         nEngineJournal::clear();
         int32_t code = 0;
         readLines(b, 8, code);
         ASSERT_EQ(code, 0);
         EXPECT_EQ(nEngineJournal::count(tOp::kRead), 1u) << "one read for the whole task";
         // The read took the manager's lock after the last poll, and the
         // reader sleeps: A's buffer can be looked at.
         EXPECT_EQ(storedLines(a), (tBytes{1, 1}));
         EXPECT_TRUE(heardA.take().empty()) << "a read reports nothing";

         // A's buffer already holds the new lines, yet this poll reports them: a poll compares
         // with what was last reported, not with what was last read.
         runPoll();
         const std::vector<tNotification> notes = heardA.take();
         ASSERT_EQ(notes.size(), 1u);
         // The first line is the lowest bit, so lines {1, 1} make 1 + 2 = 3.
         EXPECT_EQ(notes[0].value, 3.0);
         EXPECT_TRUE(heardB.take().empty()) << "B's lines did not change";
      }

      TEST_F(tDITaskManagerTest, FailedPollReachesEveryItemAndTheNextGoodPollComparesWithTheLastReport)
      {
         tRecordingCallback heardFour, heardB;
         addAs(u"Four", nQVSRVR100::kItemDataTypeF64, &heardFour);
         addAs(u"B", nQVSRVR100::kItemDataType1DU8, &heardB);
         runPoll();
         heardFour.take();
         heardB.take();

         // The fault is armed for B alone and for one read. Four hears it as well because a single
         // driver read serves the whole task.
         nT::failReads("B", 1, kReadFailed);
         runPoll();
         std::vector<tNotification> four = heardFour.take();
         std::vector<tNotification> b = heardB.take();
         ASSERT_EQ(four.size(), 1u);
         ASSERT_EQ(b.size(), 1u);
         EXPECT_EQ(four[0].code, kReadFailed);
         EXPECT_EQ(four[0].dataType, nQVSRVR100::kItemDataTypeF64);
         EXPECT_EQ(four[0].value, 0.0);
         EXPECT_EQ(b[0].code, kReadFailed);

         // The lines equal those reported before the failure, so nothing is sent. The failed poll
         // did not replace the values used for comparison, and recovery by itself is not reported.
         runPoll();
         EXPECT_TRUE(heardFour.take().empty());
         EXPECT_TRUE(heardB.take().empty());
      }

      TEST_F(tDITaskManagerTest, FailedReadLeavesTheLinesAndTheCallersBuffer)
      {
         tRecordingCallback heard;
         nQVSRVR100::tItemHandle four = addAs(u"Four", nQVSRVR100::kItemDataType1DU8, &heard);
         runPoll();
         heard.take();

         nT::failReads("Four", 1, kReadFailed);
         int32_t code = 0;
         // Starts at 3 so that the 4 expected below cannot be a leftover of this initial value.
         uint32_t count = 3;
         // 0xEE is the fill of the caller's buffer, so finding it in every element shows that the
         // failed read copied nothing.
         EXPECT_EQ(readLines(four, 4, code, &count), (tBytes{0xEE, 0xEE, 0xEE, 0xEE}));
         EXPECT_EQ(code, kReadFailed);
         EXPECT_EQ(count, 4u) << "the count the caller gave";
         // The stored lines are still those of the good poll.
         EXPECT_EQ(storedLines(four), (tBytes{1, 0, 1, 1}));
      }

      TEST_F(tDITaskManagerTest, WritingAnInputReachesNoDriverAndTheNextPollReportsOnlyADifference)
      {
         tRecordingCallback heard;
         nQVSRVR100::tItemHandle four = addAs(u"Four", nQVSRVR100::kItemDataType1DU8, &heard);
         runPoll();
         heard.take();
         nEngineJournal::clear();

         EXPECT_EQ(writeLines(four, {0, 0, 0, 0}), 0);
         EXPECT_EQ(nEngineJournal::count(tOp::kWrite), 0u);
         // The write itself notifies, with the values written, before any poll has run.
         std::vector<tNotification> notes = heard.take();
         ASSERT_EQ(notes.size(), 1u);
         EXPECT_EQ(notes[0].bytes, (tBytes{0, 0, 0, 0}));

         // The poll reads the lines last published: nothing to report.
         runPoll();
         EXPECT_TRUE(heard.take().empty());
         int32_t code = 0;
         // The read fetches the device's lines again, so the zeros written to the input do not
         // survive it.
         EXPECT_EQ(readLines(four, 4, code), (tBytes{1, 0, 1, 1}));
      }

      TEST_F(tDITaskManagerTest, ATableLeftByAFailedRebuildIsNeverUsed)
      {
         nQVSRVR100::tItemHandle a = addAs(u"A", nQVSRVR100::kItemDataType1DU8);
         nQVSRVR100::tItemHandle b = addAs(u"B", nQVSRVR100::kItemDataType1DU8);
         // The rebuild after A's removal cannot add B again: the task is left
         // unprepared, and its table still names A's freed buffer.
         nT::refuseChannel("B", nT::tFaultPoint::kAdd, -200170, 1);
         tStatus2 status;
         // Called directly because the status of the removal is what matters here: the failed
         // rebuild for B is reported to whoever removes A.
         io->RemoveItem(a, nullptr, status);
         EXPECT_EQ(status.getCode(), -200170);
         nEngineJournal::clear();

         int32_t code = 0;
         // The read is refused before the driver is asked, and the caller's buffer keeps its fill.
         EXPECT_EQ(readLines(b, 8, code), tBytes(8, 0xEE));
         EXPECT_EQ(code, nQVSRVR100::kStatusChannelNotInTask);
         EXPECT_EQ(nEngineJournal::count(tOp::kRead), 0u);
         runPoll();
         EXPECT_EQ(nEngineJournal::count(tOp::kRead), 0u) << "the task does not run, so it is not polled";
      }

      TEST_F(tDITaskManagerTest, PollsInSteadyStateAllocateNothing)
      {
         tRecordingCallback heard;
         addAs(u"Four", nQVSRVR100::kItemDataTypeF64, &heard);
         addAs(u"B", nQVSRVR100::kItemDataType1DU8, &heard);
         nQVSRVR100::tItemHandle ctl = addAs(u"Ctl", nQVSRVR100::kItemDataType1DU8);
         addAs(u"A", nQVSRVR100::kItemDataType1DBool, &heard);
         // A first round for all items, so that anything allocated once is in place before
         // counting starts. Three reports are due: four items were added, but Ctl has no callback.
         runPoll();
         ASSERT_EQ(heard.take().size(), 3u);

         // A change of A's lines is reported without allocating either.
         ASSERT_EQ(writeLines(ctl, {0, 1}), 0);
         // Taken after the write to Ctl, so what that write may allocate does not count. Of the
         // two polls that follow, the first reports the change of A and the second finds nothing
         // new.
         const uint64_t before = nPAL::nTesting::allocationCount();
         runPoll();
         runPoll();
         EXPECT_EQ(nPAL::nTesting::allocationCount(), before);
         // Taken only after the allocation counts were compared, so that collecting the notes
         // cannot disturb them.
         EXPECT_EQ(heard.take().size(), 1u);
      }

      TEST_F(tDITaskManagerTest, HostReadsAndPollsShareTheBuffersSafely)
      {
         tRecordingCallback heard;
         nQVSRVR100::tItemHandle four = addAs(u"Four", nQVSRVR100::kItemDataType1DU8, &heard);
         nQVSRVR100::tItemHandle b = addAs(u"B", nQVSRVR100::kItemDataTypeF64, &heard);
         std::atomic<bool> wrong{false};
         // Reads on a second thread while the test's own thread polls. The lines never change, so
         // any other value means that a buffer was seen half updated.
         std::thread host([&] {
            for (int i = 0; i < 200; ++i)
            {
               int32_t code = 0;
               // The left side of || is evaluated first, so code has been set by readLines when it
               // is tested.
               if (readLines(four, 4, code) != tBytes{1, 0, 1, 1} || code != 0) wrong = true;
            }
         });
         for (int i = 0; i < 20; ++i) runPoll();
         host.join();
         EXPECT_FALSE(wrong.load());
         EXPECT_EQ(heard.take().size(), 2u) << "one report each: the lines never change";
      }

      // ---- Additions refused ---------------------------------------------------

      struct tRefusedCase
      {
         const char* label;
         const char16_t* channel;
         // Sets up the fault that causes the refusal; null where the data type alone is enough.
         // Being a plain function pointer, it takes only lambdas without captures.
         void (*arm)();
         nQVSRVR100::tItemDataType dataType;
         int32_t code;
         const char* sourceFile;
         int32_t line;   // 0: not checked
      };

      // GoogleTest finds this overload by argument lookup and prints the label for a failing case
      // instead of the raw bytes of the struct.
      void PrintTo(const tRefusedCase& c, std::ostream* os)
      {
         *os << c.label;
      }

      // The fixture already brings in testing::Test, so only the parameter interface is added;
      // TestWithParam would add a second Test base.
      class tRefusedAdditionTest : public tDigitalFixture, public testing::WithParamInterface<tRefusedCase>
      {
      };

      TEST_P(tRefusedAdditionTest, LeavesNoItemNoManagerAndNoTask)
      {
         const tRefusedCase& c = GetParam();
         // Must come before the addition, which is the call that meets the fault.
         if (c.arm != nullptr) c.arm();
         tStatus2 status;
         nQVSRVR100::tItemHandle handle;
         // The facade takes names as unsigned short, which has the same size as char16_t here, so
         // the cast changes only the type.
         io->AddItem(reinterpret_cast<const unsigned short*>(c.channel), c.dataType, handle, nullptr, status);
         EXPECT_EQ(status.getCode(), c.code);
         EXPECT_STREQ(status.getSourceFile(), c.sourceFile);
         if (c.line != 0)
         {
            EXPECT_EQ(status.getLine(), c.line);
         }
         EXPECT_EQ(handle.item, nullptr);
         // Compared with 0 and not with an earlier count, since this test adds nothing else.
         EXPECT_EQ(nT::liveTaskCount(), 0u);
      }

      // The first two rows are refused by the task manager for their data type, the last two by a
      // task that lacks its reader or writer. The labels become test names, so they must be unique
      // and free of spaces and punctuation.
      INSTANTIATE_TEST_SUITE_P(
         Digital, tRefusedAdditionTest,
         testing::Values(
            tRefusedCase{"InputOfAPulseType", u"Four", nullptr, nQVSRVR100::kItemDataTypePulseTimeF64,
                         nQVSRVR100::kStatusUnsupportedItemDataType, "tDITaskManager", 0},
            tRefusedCase{"OutputOfStatusOnly", u"OutA", nullptr, nQVSRVR100::kItemDataTypeStatusOnly,
                         nQVSRVR100::kStatusUnsupportedItemDataType, "tDOTaskManager", 0},
            tRefusedCase{"InputTaskWithoutReader", u"Four", [] { nT::makeTaskLackReader("Four"); },
                         nQVSRVR100::kItemDataType1DU8, -200092, "tTask", 32},
            tRefusedCase{"OutputTaskWithoutWriter", u"OutA", [] { nT::makeTaskLackWriter("OutA"); },
                         nQVSRVR100::kItemDataType1DU8, -200092, "tTask", 46}),
         [](const testing::TestParamInfo<tRefusedCase>& entry) { return std::string(entry.param.label); });
   }
}
