// Analog output items: synchronous membership, writes that reach the driver
// with every channel of the task, reads that never reach it.
#include "nEngineJournal.h"
#include "qvsrvr/nQVSRVRTypes.h"
#include "qvsrvr/analog/tAOTaskManager.h"
#include "tEngineFixture.h"
#include "qvsrvr/facade/tItem.h"

namespace nQVTest
{
   namespace
   {
      using tOp = nEngineJournal::tOperation;
      using nQVSRVR100::tCaseInsensitiveBasicString;

      class tAnalogOutputTest : public tEngineFixture
      {
      };

      TEST_F(tAnalogOutputTest, ItemIsInItsTaskAtOnceAndTheTaskIsVerifiedNotStarted)
      {
         nQVSRVR100::tItemHandle ao0 = add(u"Dev1/ao0");
         EXPECT_EQ(itemState(ao0), nQVSRVR100::kItemStateInTask);
         EXPECT_EQ(nEngineJournal::addedChannels(), std::vector<std::string>{"Dev1/ao0"});
         EXPECT_EQ(nEngineJournal::count(tOp::kStart), 0u);
         EXPECT_EQ(nEngineJournal::count(tOp::kVerify), 1u);
         // Each output channel has a task of its own.
         add(u"Dev1/ao1");
         EXPECT_EQ(nEngineJournal::count(tOp::kCreateTask), 2u);
      }

      TEST_F(tAnalogOutputTest, WritesReachTheDriverEveryTimeAndNotifyOnlyChanges)
      {
         tRecordingCallback heard;
         nQVSRVR100::tItemHandle ao0 = add(u"Dev1/ao0", &heard);
         int32_t code = 0;
         EXPECT_EQ(readF64(ao0, code), 0.0);
         EXPECT_EQ(code, 0);

         writeF64(ao0, 0.0);   // the value it has: written, not reported
         writeF64(ao0, 2.0);
         writeF64(ao0, 2.0);
         EXPECT_EQ(nEngineJournal::count(tOp::kWrite, "Dev1/ao0"), 3u);
         const std::vector<tNotification> notes = heard.take();
         ASSERT_EQ(notes.size(), 1u);
         EXPECT_EQ(notes[0].value, 2.0);

         nEngineJournal::clear();
         EXPECT_EQ(readF64(ao0, code), 2.0);
         EXPECT_EQ(code, 0);
         EXPECT_EQ(nEngineJournal::count(tOp::kRead), 0u) << "an output's read does not reach the driver";
      }

      TEST_F(tAnalogOutputTest, WritingAnInputItemOnlyChangesItsValue)
      {
         tRecordingCallback heard;
         nQVSRVR100::tItemHandle ai0 = add(u"Dev1/ai0", &heard);
         runBatch();
         runPoll();
         heard.take();
         nEngineJournal::clear();

         writeF64(ai0, 9.0);
         EXPECT_EQ(nEngineJournal::count(tOp::kWrite), 0u);
         const std::vector<tNotification> notes = heard.take();
         ASSERT_EQ(notes.size(), 1u);
         EXPECT_EQ(notes[0].value, 9.0);
         // The next poll brings the channel's value back, and reports it.
         runPoll();
         ASSERT_EQ(heard.take().size(), 1u);
      }

      // A manager holding several output channels writes one sample of all of
      // them: the value written for one, the stored values for the others.
      TEST_F(tAnalogOutputTest, WriteCarriesTheOtherChannelsStoredValues)
      {
         tStatus2 status;
         auto* manager = nPAL::newObject<nQVSRVR100::tAOTaskManager>(status, tCaseInsensitiveBasicString(), status);
         ASSERT_NE(manager, nullptr);
         nQVSRVR100::tItemHandle first, second;
         manager->createItem(tCaseInsensitiveBasicString(u"Dev1/ao0"), {}, nullptr, nQVSRVR100::kItemDataTypeF64,
                             first, status);
         manager->createItem(tCaseInsensitiveBasicString(u"Dev1/ao1"), {}, nullptr, nQVSRVR100::kItemDataTypeF64,
                             second, status);
         ASSERT_EQ(status.getCode(), 0) << status.toString();

         uint32_t count = 1;
         const double three = 3.0, one = 1.0;
         second.item->write(nQVSRVR100::kItemDataTypeF64, &three, count, status);
         EXPECT_EQ(nEngineJournal::lastWrittenValues("Dev1/ao0"), (std::vector<double>{0.0, 3.0}));
         first.item->write(nQVSRVR100::kItemDataTypeF64, &one, count, status);
         EXPECT_EQ(nEngineJournal::lastWrittenValues("Dev1/ao0"), (std::vector<double>{1.0, 3.0}));
         EXPECT_EQ(status.getCode(), 0) << status.toString();

         // Removal rebuilds the task around the remaining channel, which takes
         // position 0 and keeps its value.
         manager->removeItem(tCaseInsensitiveBasicString(u"Dev1/ao0"), status);
         ASSERT_EQ(status.getCode(), 0) << status.toString();
         EXPECT_EQ(second.item->getBufferIndex(0, status), 0u);
         const double four = 4.0;
         second.item->write(nQVSRVR100::kItemDataTypeF64, &four, count, status);
         EXPECT_EQ(nEngineJournal::lastWrittenValues("Dev1/ao1"), std::vector<double>{4.0});
         delete manager;
      }
   }
}
