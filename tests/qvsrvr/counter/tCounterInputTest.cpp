// Counter input items through the facade: reads and polls with a time-out of
// one polling period, time-outs that are success for a host's read and an
// error for a poll, notifications of changes only, and one task per channel.
#include <atomic>
#include <cmath>

#include "qvsrvr/nQVSRVRTypes.h"
#include "platform/services/iThread.h"
#include "qvsrvru/tarvex/nTarvexStatusCodes.h"
#include "qvsrvr/counter/tCIItemF64.h"
#include "tCounterFixture.h"
#include "qvsrvr/facade/tItem.h"
#include "qvsrvr/engine/tTaskManager.h"

namespace nQVTest
{
   namespace
   {
      namespace nT = nTarvex::nTesting;
      using nQVSRVR100::kItemDataTypeF64;
      using nQVSRVR100::tItemHandle;

      constexpr int32_t kTimeout = nTarvex::kStatusReadTimeout;
      constexpr int32_t kReadFailed = -200279;

      class tCounterInputTest : public tCounterFixture
      {
      protected:
         // Polls at 4 Hz (250 ms), then adds the counter and lets its reader
         // make its first poll, so that from then on every runPoll is one poll.
         tItemHandle addPolled(const char16_t* name, tRecordingCallback* heard)
         {
            setPollingRate(4.0);
            tItemHandle handle = add(name, heard);
            runPoll();
            if (heard != nullptr) heard->take();
            nT::clearJournal();
            return handle;
         }
      };

      TEST_F(tCounterInputTest, ReadsWaitAtMostOnePollingPeriodTakenAfreshForEveryRead)
      {
         setPollingRate(4.0);
         tItemHandle ctr0 = add(u"Dev1/ctr0");
         settle();
         int32_t code = -1;
         EXPECT_EQ(readF64(ctr0, code), 7.0);
         EXPECT_EQ(code, 0);
         EXPECT_EQ(attributeValuesSet("0x1224"), std::vector<std::string>{"0.25"});

         setPollingRate(2.0);
         nT::clearJournal();
         EXPECT_EQ(readF64(ctr0, code), 7.0);
         EXPECT_EQ(attributeValuesSet("0x1224"), std::vector<std::string>{"0.5"});
         EXPECT_EQ(entries("read").size(), 1u) << "a host's read reaches the driver";
      }

      TEST_F(tCounterInputTest, HostReadTurnsATimeOutIntoZeroAndPassesOtherErrorsOn)
      {
         tRecordingCallback heard;
         tItemHandle ctr0 = addPolled(u"Dev1/ctr0", &heard);
         int32_t code = -1;
         EXPECT_EQ(readF64(ctr0, code), 7.0);

         nT::failReads("Dev1/ctr0", 1, kTimeout);
         EXPECT_EQ(readF64(ctr0, code), 0.0);
         EXPECT_EQ(code, 0);
         EXPECT_TRUE(heard.take().empty()) << "a host's read notifies nobody";
         // The item holds 0.0 now, so the next poll's 7 is a change.
         runPoll();
         std::vector<tNotification> notes = heard.take();
         ASSERT_EQ(notes.size(), 1u);
         EXPECT_EQ(notes[0].values, std::vector<double>{7.0});

         nT::failReads("Dev1/ctr0", 1, kReadFailed);
         EXPECT_EQ(readF64(ctr0, code), 7.0) << "the value the item had";
         EXPECT_EQ(code, kReadFailed);
      }

      TEST_F(tCounterInputTest, PollPassesATimeOutToTheCallbackAndKeepsTheValueAndTheState)
      {
         tRecordingCallback heard;
         tItemHandle ctr0 = addPolled(u"Dev1/ctr0", &heard);
         nT::failReads("Dev1/ctr0", 1, kTimeout);
         runPoll();
         std::vector<tNotification> notes = heard.take();
         ASSERT_EQ(notes.size(), 1u);
         EXPECT_EQ(notes[0].dataType, kItemDataTypeF64);
         EXPECT_EQ(notes[0].code, kTimeout);
         EXPECT_EQ(notes[0].values, std::vector<double>{0.0}) << "the poll's reading starts at 0.0";
         EXPECT_EQ(ctr0.item->taskManager->getState(), nQVSRVR100::kManagerStateRunning);

         // The value survived: the next good poll has nothing to report.
         runPoll();
         EXPECT_TRUE(heard.take().empty());
         EXPECT_EQ(entries("read").size(), 2u);
      }

      TEST_F(tCounterInputTest, PollsNotifyChangedCountsOnly)
      {
         tRecordingCallback steady, counting;
         addPolled(u"Dev1/ctr0", &steady);
         addPolled(u"Dev1/ctr1", &counting);
         steady.take();
         for (int poll = 0; poll < 3; ++poll) runPoll();
         EXPECT_TRUE(steady.take().empty()) << "the same count is reported once";
         const std::vector<tNotification> notes = counting.take();
         ASSERT_EQ(notes.size(), 3u) << "one edge every poll";
         EXPECT_LT(notes[0].values.at(0), notes[1].values.at(0));
         EXPECT_LT(notes[1].values.at(0), notes[2].values.at(0));
      }

      // The driver delivers no NaN counts, so the item is fed directly.
      TEST_F(tCounterInputTest, EveryNaNReadingIsAChange)
      {
         tRecordingCallback heard;
         nQVSRVR100::tCIItemF64 item(nQVSRVR100::tCaseInsensitiveBasicString(u"Dev1/ctr0"), {},
                                     nTarvex::kChannelTypeCounterInput, nullptr, nullptr);
         item.callback.store(&heard);
         tStatus2 status;
         for (double reading : {std::nan(""), std::nan(""), 3.0, 3.0}) item.updateValue(reading, status);
         const std::vector<tNotification> notes = heard.take();
         ASSERT_EQ(notes.size(), 3u);
         EXPECT_TRUE(std::isnan(notes[0].values.at(0)));
         EXPECT_TRUE(std::isnan(notes[1].values.at(0)));
         EXPECT_EQ(notes[2].values, std::vector<double>{3.0});
         item.callback.store(nullptr);
      }

      TEST_F(tCounterInputTest, WriteChangesNothingAndReachesNoDriver)
      {
         tRecordingCallback heard;
         tItemHandle ctr0 = addPolled(u"Dev1/ctr0", &heard);
         writeF64(ctr0, 42.0);
         EXPECT_TRUE(nT::journal().empty());
         EXPECT_TRUE(heard.take().empty());
         int32_t code = -1;
         EXPECT_EQ(readF64(ctr0, code), 7.0);
      }

      TEST_F(tCounterInputTest, EachChannelHasItsOwnTaskAndRemovingOneLeavesTheOtherRunning)
      {
         tRecordingCallback heard;
         tItemHandle ctr0 = addPolled(u"Dev1/ctr0", &heard);
         tItemHandle ctr1 = addPolled(u"Dev1/ctr1", nullptr);
         const std::string task0 = taskOf("Dev1/ctr0");
         ASSERT_FALSE(task0.empty());
         EXPECT_NE(task0, taskOf("Dev1/ctr1"));
         EXPECT_NE(ctr0.item->taskManager, ctr1.item->taskManager);

         remove(ctr1);
         EXPECT_EQ(nT::countJournal("control", "stop", task0.c_str()), 0u);
         EXPECT_EQ(nT::taskState(task0.c_str()), "running");
         EXPECT_EQ(taskOf("Dev1/ctr1"), "") << "the removed channel's task is gone";

         nT::failReads("Dev1/ctr0", 1, kReadFailed);
         runPoll();
         ASSERT_EQ(heard.take().size(), 1u) << "the remaining channel is still polled";
      }

      // Reads a counter item on a platform thread, so that the read may wait
      // on the manual clock while the test steps it.
      class tReadingThread final : public nPAL::iThread
      {
      public:
         tReadingThread(nQVSRVR100::tIOManager* io, tItemHandle& handle) : _io(io), _handle(handle) {}
         int32_t run(int32_t) override
         {
            tStatus2 status;
            _io->ReadItemF64(_handle, value, status);
            code = status.getCode();
            done.store(true);
            return 0;
         }
         double value = -1.0;
         int32_t code = 1;
         std::atomic<bool> done{false};

      private:
         nQVSRVR100::tIOManager* _io;
         tItemHandle& _handle;
      };

      // ctr5 measures the frequency of ctr2, which generates nothing, so the
      // driver waits for the read's time-out.
      TEST_F(tCounterInputTest, ReadOfACounterThatMeasuresNothingEndsAfterOnePollingPeriodWithZero)
      {
         setPollingRate(4.0);
         tItemHandle ctr5 = add(u"Dev1/ctr5");
         settle();
         // The reader may have polled as the task started; its poll holds
         // the manager while it waits. Let it end, so that the lock is free
         // for the next polling period.
         if (!attributeValuesSet("0x1224").empty())
         {
            ASSERT_TRUE(clock->advanceAndSettle(250));
         }

         tReadingThread reading(io, ctr5);
         tStatus2 status;
         nPAL::tThreadParameters parameters;
         parameters.thread = &reading;
         nPAL::iThreadController* controller = nPAL::tThreadControllerFactory::create(parameters, status);
         ASSERT_NE(controller, nullptr) << status.toString();
         EXPECT_TRUE(clock->waitUntilIdle());
         EXPECT_TRUE(clock->advanceAndSettle(249));
         EXPECT_FALSE(reading.done.load()) << "the read waits for the counter";
         EXPECT_TRUE(clock->advanceAndSettle(1));
         EXPECT_TRUE(reading.done.load()) << "one polling period at most";
         // Also when a step above failed: the wait cuts the read's pause short.
         controller->wait(0);
         nPAL::tThreadControllerFactory::destroy(controller);
         EXPECT_EQ(reading.value, 0.0);
         EXPECT_EQ(reading.code, 0);
      }
   }
}
