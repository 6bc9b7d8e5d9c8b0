// Analog input items through the facade: queued additions and removals
// applied by the batch, polls that report changes, refused channels and
// failed reads.
#include <cmath>

#include "nEngineJournal.h"
#include "qvsrvr/nQVSRVRTypes.h"
#include "qvsrvru/tarvex/nTarvexTesting.h"
#include "tEngineFixture.h"
#include "qvsrvr/facade/tItem.h"

namespace nQVTest
{
   namespace
   {
      using nQVSRVR100::kItemDataTypeF64;
      using nQVSRVR100::kItemDataTypeStatusOnly;
      using nQVSRVR100::kItemStateFailed;
      using nQVSRVR100::kItemStateInTask;
      using nQVSRVR100::kItemStatePending;
      using tOp = nEngineJournal::tOperation;

      constexpr int32_t kRefused = -200170;
      constexpr int32_t kReadFailed = -200279;

      class tAnalogInputTest : public tEngineFixture
      {
      };

      TEST_F(tAnalogInputTest, ItemIsPendingUntilTheNextBatchThenInTheTaskAndPolled)
      {
         tRecordingCallback heard;
         nQVSRVR100::tItemHandle ai0 = add(u"Dev1/ai0", &heard);
         ASSERT_NE(ai0.item, nullptr);
         EXPECT_EQ(itemState(ai0), kItemStatePending);

         int32_t code = 0;
         EXPECT_EQ(readF64(ai0, code), 0.0);
         EXPECT_EQ(code, nQVSRVR100::kWarningItemPending);
         // A warning already in the status stays.
         tStatus2 warned;
         warned.setCode(4711, "test", "tAnalogInputTest", 1);
         double value = -1.0;
         io->ReadItemF64(ai0, value, warned);
         EXPECT_EQ(value, 0.0);
         EXPECT_EQ(warned.getCode(), 4711);
         EXPECT_EQ(nEngineJournal::count(tOp::kAddChannel), 0u) << "nothing reaches the driver before the batch";

         runBatch();
         EXPECT_EQ(itemState(ai0), kItemStateInTask);
         EXPECT_EQ(nEngineJournal::addedChannels(), std::vector<std::string>{"Dev1/ai0"});
         EXPECT_EQ(nEngineJournal::count(tOp::kStart), 1u);

         runPoll();
         const std::vector<tNotification> notes = heard.take();
         ASSERT_EQ(notes.size(), 1u) << "one change: 0.0 to the channel's value";
         EXPECT_EQ(notes[0].dataType, kItemDataTypeF64);
         EXPECT_EQ(notes[0].value, 1.25);
         EXPECT_EQ(notes[0].code, 0);
         EXPECT_EQ(readF64(ai0, code), 1.25);
         EXPECT_EQ(code, 0);
      }

      TEST_F(tAnalogInputTest, AdditionsWithinOneBatchCostOneStopAndOneStart)
      {
         nQVSRVR100::tItemHandle handles[] = {add(u"Dev1/ai2"), add(u"Dev1/ai0"), add(u"Dev1/ai1")};
         nEngineJournal::clear();
         runBatch();
         EXPECT_EQ(nEngineJournal::count(tOp::kStop), 1u);
         EXPECT_EQ(nEngineJournal::count(tOp::kStart), 1u);
         EXPECT_EQ(nEngineJournal::count(tOp::kCreateTask), 0u) << "no rebuild when nothing left";
         EXPECT_EQ(nEngineJournal::addedChannels(), (std::vector<std::string>{"Dev1/ai2", "Dev1/ai0", "Dev1/ai1"}));

         // Each item gets its own channel's value from the one shared read.
         const double expected[] = {3.75, 1.25, 2.5};
         for (size_t i = 0; i < 3; ++i)
         {
            tStatus2 status;
            EXPECT_EQ(handles[i].item->getBufferIndex(0, status), i);
            int32_t code = 0;
            EXPECT_EQ(readF64(handles[i], code), expected[i]);
            EXPECT_EQ(code, 0);
         }
      }

      TEST_F(tAnalogInputTest, RemovalRebuildsTheTaskAndRenumbersThePositions)
      {
         tRecordingCallback removedHeard;
         nQVSRVR100::tItemHandle ai0 = add(u"Dev1/ai0", &removedHeard);
         nQVSRVR100::tItemHandle ai1 = add(u"Dev1/ai1");
         nQVSRVR100::tItemHandle ai2 = add(u"Dev1/ai2");
         runBatch();
         runPoll();
         removedHeard.take();

         remove(ai0);
         EXPECT_EQ(ai0.item, nullptr);
         nEngineJournal::clear();
         runBatch();
         // One stop, a rebuild without the channel, one start.
         EXPECT_EQ(nEngineJournal::count(tOp::kStop), 2u) << "the batch's stop and the rebuild's clear";
         EXPECT_EQ(nEngineJournal::count(tOp::kClearTask), 1u);
         EXPECT_EQ(nEngineJournal::count(tOp::kCreateTask), 1u);
         EXPECT_EQ(nEngineJournal::addedChannels(), (std::vector<std::string>{"Dev1/ai1", "Dev1/ai2"}));
         EXPECT_EQ(nEngineJournal::count(tOp::kStart), 1u);
         EXPECT_EQ(removedHeard.count(), 0u) << "the registry detached the callback before the removal";

         tStatus2 status;
         EXPECT_EQ(ai1.item->getBufferIndex(0, status), 0u);
         EXPECT_EQ(ai2.item->getBufferIndex(0, status), 1u);
         int32_t code = 0;
         EXPECT_EQ(readF64(ai1, code), 2.5);
         EXPECT_EQ(readF64(ai2, code), 3.75);
         EXPECT_EQ(code, 0);
      }

      TEST_F(tAnalogInputTest, RemovedAndAddedAgainWithinOneBatchStaysInTheTask)
      {
         nQVSRVR100::tItemHandle ai0 = add(u"Dev1/ai0");
         add(u"Dev1/ai1");
         runBatch();
         remove(ai0);
         tRecordingCallback heard;
         ai0 = add(u"Dev1/ai0", &heard);
         runBatch();
         EXPECT_EQ(itemState(ai0), kItemStateInTask);
         runPoll();
         int32_t code = 0;
         EXPECT_EQ(readF64(ai0, code), 1.25);
         EXPECT_EQ(code, 0);
         for (const tNotification& note : heard.take()) EXPECT_EQ(note.code, 0);
      }

      TEST_F(tAnalogInputTest, RefusedChannelFailsOnlyItsOwnItem)
      {
         nEngineJournal::refuseChannelAtAdd("Dev1/ai1", kRefused);
         tRecordingCallback heard0, heard1, heard2;
         nQVSRVR100::tItemHandle ai0 = add(u"Dev1/ai0", &heard0);
         nQVSRVR100::tItemHandle ai1 = add(u"Dev1/ai1", &heard1);
         nQVSRVR100::tItemHandle ai2 = add(u"Dev1/ai2", &heard2);
         runBatch();
         runPoll();

         EXPECT_EQ(itemState(ai1), kItemStateFailed);
         const std::vector<tNotification> failed = heard1.take();
         ASSERT_EQ(failed.size(), 1u);
         EXPECT_EQ(failed[0].dataType, kItemDataTypeStatusOnly);
         EXPECT_EQ(failed[0].code, kRefused);
         int32_t code = 0;
         EXPECT_EQ(readF64(ai1, code), 0.0);
         EXPECT_EQ(code, nQVSRVR100::kWarningItemFailed);

         EXPECT_EQ(itemState(ai0), kItemStateInTask);
         EXPECT_EQ(itemState(ai2), kItemStateInTask);
         EXPECT_EQ(readF64(ai0, code), 1.25);
         EXPECT_EQ(readF64(ai2, code), 3.75);
         EXPECT_EQ(code, 0);
         ASSERT_EQ(heard2.take().size(), 1u);

         // The failed item is in no task: removing it touches the task not at all.
         nEngineJournal::clear();
         remove(ai1);
         runBatch();
         EXPECT_EQ(nEngineJournal::count(tOp::kCreateTask), 0u);
         EXPECT_EQ(nEngineJournal::count(tOp::kStop), 0u);
      }

      // A batch that takes a channel out rebuilds the task; a kept channel
      // that the driver refuses once then must neither strand the additions
      // of the batch nor stay out for good.
      TEST_F(tAnalogInputTest, AChannelARebuildCouldNotPutBackRejoinsAtTheNextBatchAndStrandsNobody)
      {
         useStore(manyInputsStoreJSON(8));
         tRecordingCallback kept, joining, later;
         nQVSRVR100::tItemHandle ai1 = add(u"Dev1/ai1", &kept);
         nQVSRVR100::tItemHandle ai2 = add(u"Dev1/ai2");
         runBatch();
         ASSERT_EQ(itemState(ai1), kItemStateInTask);
         kept.take();

         remove(ai2);
         nQVSRVR100::tItemHandle ai3 = add(u"Dev1/ai3", &joining);
         nTarvex::nTesting::refuseChannel("Dev1/ai1", nTarvex::nTesting::tFaultPoint::kAdd, kRefused, 1);
         runBatch();
         // The newcomer runs (and the poll of the batch's instant reports it);
         // the refused one waits for the next batch and heard why.
         EXPECT_EQ(itemState(ai3), kItemStateInTask);
         std::vector<tNotification> notes = joining.take();
         ASSERT_EQ(notes.size(), 1u);
         EXPECT_EQ(notes[0].value, 3.0);
         EXPECT_EQ(itemState(ai1), kItemStatePending);
         notes = kept.take();
         ASSERT_EQ(notes.size(), 1u);
         EXPECT_EQ(notes[0].dataType, kItemDataTypeStatusOnly);
         EXPECT_EQ(notes[0].code, kRefused);
         // Meanwhile a read gets the pending warning and no driver read with
         // a buffer that does not fit the task (AddressSanitizer watches).
         int32_t code = 0;
         EXPECT_EQ(readF64(ai1, code), 0.0);
         EXPECT_EQ(code, nQVSRVR100::kWarningItemPending);

         runBatch();
         EXPECT_EQ(itemState(ai1), kItemStateInTask);
         notes = kept.take();
         ASSERT_EQ(notes.size(), 1u) << "back in the task, it reports its value again";
         EXPECT_EQ(notes[0].value, 1.0);

         // A later batch that only adds brings its newcomer in as well.
         nQVSRVR100::tItemHandle ai4 = add(u"Dev1/ai4", &later);
         runBatch();
         EXPECT_EQ(itemState(ai4), kItemStateInTask);
         notes = later.take();
         ASSERT_EQ(notes.size(), 1u);
         EXPECT_EQ(notes[0].value, 4.0);
         EXPECT_EQ(readF64(ai3, code), 3.0);
         EXPECT_EQ(code, 0);
      }

      TEST_F(tAnalogInputTest, PollsNotifyChangedValuesOnlyAndEveryItemOfAFailedRead)
      {
         tRecordingCallback steady, looped;
         add(u"Dev1/ai0", &steady);
         nQVSRVR100::tItemHandle ai3 = add(u"Dev1/ai3", &looped);
         nQVSRVR100::tItemHandle ao0 = add(u"Dev1/ao0");
         writeF64(ao0, 0.5);
         runBatch();
         runPoll();
         steady.take();
         looped.take();

         runPoll();
         EXPECT_EQ(steady.count(), 0u);
         EXPECT_EQ(looped.count(), 0u);

         writeF64(ao0, 4.0);
         runPoll();
         EXPECT_EQ(steady.count(), 0u);
         const std::vector<tNotification> change = looped.take();
         ASSERT_EQ(change.size(), 1u);
         EXPECT_EQ(change[0].value, 4.0);

         nEngineJournal::failReads("Dev1/ai0", 1, kReadFailed);
         runPoll();
         for (tRecordingCallback* callback : {&steady, &looped})
         {
            const std::vector<tNotification> notes = callback->take();
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_EQ(notes[0].code, kReadFailed);
         }
         // The values survived the failure: the next good poll reports nothing.
         runPoll();
         EXPECT_EQ(steady.count(), 0u);
         EXPECT_EQ(looped.count(), 0u);
         int32_t code = 0;
         EXPECT_EQ(readF64(ai3, code), 4.0);

         // A host's read keeps the value it read, and the polls compare with
         // it: a change the read took is not reported again, and a channel
         // back at the value of the last poll is reported.
         writeF64(ao0, 5.0);
         EXPECT_EQ(readF64(ai3, code), 5.0);
         runPoll();
         EXPECT_EQ(looped.count(), 0u);
         writeF64(ao0, 4.0);
         EXPECT_EQ(readF64(ai3, code), 4.0);
         writeF64(ao0, 5.0);
         runPoll();
         const std::vector<tNotification> back = looped.take();
         ASSERT_EQ(back.size(), 1u);
         EXPECT_EQ(back[0].value, 5.0);
         EXPECT_EQ(steady.count(), 0u);
      }

      // A start that fails at the end of a batch is heard by the items, which
      // are not polled meanwhile; the manager tries again one batch period
      // later, then two, then four, until the driver takes the task.
      TEST_F(tAnalogInputTest, AFailedStartIsHeardAndTriedAgainWithABackOffUntilItSucceeds)
      {
         nTarvex::nTesting::failNextStart("Dev1/ai0", kRefused, 3);
         tRecordingCallback heard;
         nQVSRVR100::tItemHandle ai0 = add(u"Dev1/ai0", &heard);
         runBatch();
         EXPECT_EQ(itemState(ai0), kItemStatePending);
         std::vector<tNotification> notes = heard.take();
         ASSERT_EQ(notes.size(), 1u);
         EXPECT_EQ(notes[0].dataType, kItemDataTypeStatusOnly);
         EXPECT_EQ(notes[0].code, kRefused);
         int32_t code = 0;
         EXPECT_EQ(readF64(ai0, code), 0.0);
         EXPECT_EQ(code, nQVSRVR100::kWarningItemPending);

         std::vector<int> attempts;
         for (int period = 1; period <= 8; ++period)
         {
            nEngineJournal::clear();
            runBatch();
            if (nEngineJournal::count(tOp::kStart) != 0) attempts.push_back(period);
            if (itemState(ai0) != kItemStateInTask)
            {
               EXPECT_EQ(nEngineJournal::count(tOp::kRead), 0u) << "not polled while not running";
            }
         }
         EXPECT_EQ(attempts, (std::vector<int>{1, 3, 7}));
         EXPECT_EQ(itemState(ai0), kItemStateInTask);
         notes = heard.take();
         ASSERT_EQ(notes.size(), 1u) << "the failed attempts are not heard again; the value is";
         EXPECT_EQ(notes[0].dataType, kItemDataTypeF64);
         EXPECT_EQ(notes[0].value, 1.25);
      }
   }
}
