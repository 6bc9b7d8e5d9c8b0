// Counter output items through the facade: the configured pulse read at
// creation through a task of its own, writes of each data type's pair with
// the driver's argument order, reads that never reach the driver and are
// bounded by the caller's room, and the refusals.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "qvsrvr/nQVSRVRTypes.h"
#include "qvsrvru/tarvex/nTarvexStatusCodes.h"
#include "qvsrvru/tarvex/nTarvexTypes.h"
#include "tCounterFixture.h"
#include "qvsrvr/facade/tItem.h"

namespace nQVTest
{
   namespace
   {
      namespace nT = nTarvex::nTesting;
      using nQVSRVR100::kItemDataType1DU32;
      using nQVSRVR100::kItemDataTypePulseFrequencyF64;
      using nQVSRVR100::kItemDataTypePulseTimeF64;
      using nQVSRVR100::tItemDataType;
      using nQVSRVR100::tItemHandle;

      // Status expected from a pulse write whose number of values is anything but 2. The tests try
      // it with one value and with three.
      constexpr int32_t kWrongCount = nTarvex::kStatusWrongPulseValueCount;

      // The two helpers choose the facade call by data type: kItemDataType1DU32 goes through the
      // U32 array calls, anything else through the F64 ones, so pulse frequency and pulse time
      // share a path. Values travel as double either way, which lets one table of cases drive all
      // three data types.
      class tCounterOutputTest : public tCounterFixture
      {
      protected:
         // Reads the item's pair with the array read of its data type (room
         // for `room` elements, the rest of the buffer filled with -1).
         std::vector<double> readPair(tItemHandle& handle, tItemDataType dataType, uint32_t& count, int32_t& code,
                                      uint32_t room = 2)
         {
            tStatus2 status;
            // count works in both directions: it carries the caller's room into the read and comes
            // back as the number of elements copied.
            count = room;
            std::vector<double> values;
            if (dataType == kItemDataType1DU32)
            {
               // The buffer holds 4 elements whatever the room, so a read that copies past its
               // room overwrites a marker the tests can see instead of memory outside the buffer.
               // Keep room at 4 or less.
               std::vector<uint32_t> buffer(4, 0xFFFFFFFFu);
               io->ReadItem1DU32(handle, buffer.data(), count, status);
               // Untouched elements become -1 so both branches return the same picture. A real
               // value of 0xFFFFFFFF would look untouched too, so no case may use it.
               for (uint32_t value : buffer) values.push_back(value == 0xFFFFFFFFu ? -1.0 : value);
            }
            else
            {
               std::vector<double> buffer(4, -1.0);
               io->ReadItem1DF64(handle, buffer.data(), count, status);
               values = buffer;
            }
            code = status.getCode();
            return values;
         }

         // Returns the code without asserting anything, so it serves writes that are meant to fail
         // and the writer threads of the concurrency test. Apart from io it uses only its own
         // locals and arguments.
         int32_t writePair(tItemHandle& handle, tItemDataType dataType, const std::vector<double>& values)
         {
            tStatus2 status;
            const uint32_t count = static_cast<uint32_t>(values.size());
            if (dataType == kItemDataType1DU32)
            {
               // Each double is converted to uint32_t on construction, which drops any fraction.
               // The values must therefore be whole tick counts that fit in 32 bits.
               std::vector<uint32_t> ticks(values.begin(), values.end());
               io->WriteItem1DU32(handle, ticks.data(), count, status);
            }
            else
            {
               io->WriteItem1DF64(handle, values.data(), count, status);
            }
            return status.getCode();
         }
      };

      // Per data type: the channel, its configured pair, a pair written, the
      // pulse the driver was given for it, and the data type the callback
      // hears (WriteItem1DF64 passes 5 whatever the item).
      struct tPulseCase
      {
         const char* channel;
         tItemDataType dataType;
         std::vector<double> configured;
         std::vector<double> written;
         const char* journalledPulse;
         // The pulse time cases therefore expect kItemDataTypePulseFrequencyF64 here, although
         // their item was added as kItemDataTypePulseTimeF64.
         tItemDataType heardDataType;
         double generatedFrequency;
      };

      // The journalled counts follow from 100e6 ticks per second. A pair of 0.5 and 500 Hz has a
      // period of 200000 ticks, half of them high: 100000 and 100000. Times of 0.002 s and 0.003 s
      // give 200000 and 300000 ticks, and their sum of 0.005 s gives 200 Hz. Ticks of 10 and 20
      // make a period of 30, hence 100e6 / 30. The first ctr3 case writes the configured pair
      // again: an unchanged pair still reaches the driver and the callback.
      const tPulseCase kPulseCases[] = {
         {"Dev1/ctr2", kItemDataTypePulseFrequencyF64, {0.25, 1000.0}, {0.5, 500.0}, "high=100000,low=100000",
          kItemDataTypePulseFrequencyF64, 500.0},
         // Duty cycle and frequency that differ in size show the driver's
         // order: frequency 2000 Hz, duty cycle 0.2.
         {"Dev1/ctr2", kItemDataTypePulseFrequencyF64, {0.25, 1000.0}, {0.2, 2000.0}, "high=10000,low=40000",
          kItemDataTypePulseFrequencyF64, 2000.0},
         {"Dev1/ctr3", kItemDataTypePulseTimeF64, {0.002, 0.003}, {0.002, 0.003}, "high=200000,low=300000",
          kItemDataTypePulseFrequencyF64, 200.0},
         {"Dev1/ctr3", kItemDataTypePulseTimeF64, {0.002, 0.003}, {0.001, 0.004}, "high=100000,low=400000",
          kItemDataTypePulseFrequencyF64, 200.0},
         {"Dev1/ctr4", kItemDataType1DU32, {25000.0, 75000.0}, {10.0, 20.0}, "high=10,low=20", kItemDataType1DU32,
          100e6 / 30.0},
      };

      // Widens char by char without decoding, which is right only for ASCII text such as these
      // channel names.
      std::u16string wide(const char* text)
      {
         return std::u16string(text, text + std::char_traits<char>::length(text));
      }

      TEST_F(tCounterOutputTest, ItemStartsWithTheConfiguredPulseAndWritesReachTheRunningTask)
      {
         // Each round adds and removes its own item. That is why the second ctr2 case can expect
         // the configured 0.25 and 1000 again after the first one wrote 0.5 and 500.
         for (const tPulseCase& pulseCase : kPulseCases)
         {
            // Channels occur more than once in the table, so the trace needs the pulse as well to
            // tell the cases apart.
            SCOPED_TRACE(std::string(pulseCase.channel) + " " + pulseCase.journalledPulse);
            // The item gets the address of this callback, so it must outlive the item; the removal
            // at the end of the round comes before it goes out of scope.
            tRecordingCallback heard;
            int32_t code = -1;
            const std::u16string name = wide(pulseCase.channel);
            tItemHandle handle = addTyped(name.c_str(), pulseCase.dataType, &heard, code);
            ASSERT_EQ(code, 0);
            tStatus2 status;
            EXPECT_EQ(handle.getNumElements(status), 2u);

            uint32_t count = 0;
            std::vector<double> pair = readPair(handle, pulseCase.dataType, count, code);
            EXPECT_EQ(code, 0);
            EXPECT_EQ(count, 2u);
            EXPECT_DOUBLE_EQ(pair[0], pulseCase.configured[0]);
            EXPECT_DOUBLE_EQ(pair[1], pulseCase.configured[1]);
            EXPECT_EQ(nT::taskState(taskOf(pulseCase.channel).c_str()), "running");

            // Dropping the entries made by the addition leaves exactly the one write to be counted
            // below.
            nT::clearJournal();
            EXPECT_EQ(writePair(handle, pulseCase.dataType, pulseCase.written), 0);
            const std::vector<nT::tJournalEntry> writes = entries("write");
            // Fatal, because the next lines index the first entry. The notification count below is
            // fatal for the same reason.
            ASSERT_EQ(writes.size(), 1u);
            EXPECT_EQ(writes[0].values, pulseCase.journalledPulse);
            EXPECT_EQ(writes[0].code, 0);
            EXPECT_DOUBLE_EQ(nT::generatedFrequency(pulseCase.channel), pulseCase.generatedFrequency);

            const std::vector<tNotification> notes = heard.take();
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_EQ(notes[0].dataType, pulseCase.heardDataType);
            EXPECT_EQ(notes[0].count, 2u);
            // The callback hears the caller's own values, not ones recomputed from ticks, so an
            // exact comparison of doubles holds.
            EXPECT_EQ(notes[0].values, pulseCase.written);
            EXPECT_EQ(notes[0].code, 0);

            nT::clearJournal();
            pair = readPair(handle, pulseCase.dataType, count, code);
            EXPECT_EQ(code, 0);
            EXPECT_EQ(count, 2u);
            // Only the first two elements belong to the pair; the other two still hold the -1
            // fill.
            EXPECT_EQ(std::vector<double>(pair.begin(), pair.begin() + 2), pulseCase.written);
            EXPECT_TRUE(nT::journal().empty()) << "a read reaches no driver";

            remove(handle);
            EXPECT_EQ(nT::generatedFrequency(pulseCase.channel), 0.0) << "the task went with the item";
         }
      }

      TEST_F(tCounterOutputTest, CreationReadsThePairThroughATaskOfItsOwnAndConfiguresThePulseTrain)
      {
         const uint32_t tasksBefore = nT::liveTaskCount();
         int32_t code = -1;
         tItemHandle ctr2 = addTyped(u"Dev1/ctr2", kItemDataTypePulseFrequencyF64, nullptr, code);
         ASSERT_EQ(code, 0);
         EXPECT_EQ(nT::liveTaskCount(), tasksBefore + 1) << "the configuration task is gone";
         // One task reads the configured pair and one is the manager's. The single destroyed task
         // must be the first of them, which the comparison with the channel's present task
         // confirms.
         EXPECT_EQ(entries("createTask").size(), 2u);
         const std::vector<nT::tJournalEntry> cleared = entries("destroyTask");
         ASSERT_EQ(cleared.size(), 1u);
         EXPECT_NE(cleared[0].task, taskOf("Dev1/ctr2"));

         // Duty cycle (element 0) first, then frequency; then, before the
         // manager's task starts, implicit timing and continuous samples.
         std::vector<std::string> steps;
         for (const nT::tJournalEntry& entry : nT::journal())
         {
            // Control entries other than start are left out, so the expected list fixes the place
            // of the start without depending on further task transitions. Attribute calls are all
            // kept: an additional one would fail the comparison.
            if (entry.operation == "getAttribute" || entry.operation == "setAttribute" ||
                (entry.operation == "control" && entry.action == "start"))
            {
               steps.push_back(entry.operation + " " + entry.action + (entry.values.empty() ? "" : " " + entry.values));
            }
         }
         EXPECT_EQ(steps, (std::vector<std::string>{"getAttribute 0x1176", "getAttribute 0x1178",
                                                    "setAttribute 0x1347 10451", "setAttribute 0x1300 10123",
                                                    "control start"}));
         EXPECT_DOUBLE_EQ(nT::generatedFrequency("Dev1/ctr2"), 1000.0);
      }

      TEST_F(tCounterOutputTest, WriteWithoutExactlyTwoValuesFailsAndChangesNothing)
      {
         struct tCase
         {
            tItemDataType dataType;
            const char16_t* channel;
            std::vector<double> values;
            // Line the status must report. The F64 and the U32 array write report different ones,
            // so it also shows which of them refused.
            int32_t line;
         };
         // One and three values lie directly on either side of the accepted count, so a check for
         // only too few or only too many would fail here.
         const tCase cases[] = {
            {kItemDataTypePulseFrequencyF64, u"Dev1/ctr2", {0.5}, 135},
            {kItemDataTypePulseFrequencyF64, u"Dev1/ctr2", {0.5, 500.0, 1.0}, 135},
            {kItemDataType1DU32, u"Dev1/ctr4", {10.0}, 95},
            {kItemDataType1DU32, u"Dev1/ctr4", {10.0, 20.0, 30.0}, 95},
         };
         for (const tCase& writeCase : cases)
         {
            SCOPED_TRACE(writeCase.values.size());
            tRecordingCallback heard;
            int32_t code = -1;
            tItemHandle handle = addTyped(writeCase.channel, writeCase.dataType, &heard, code);
            ASSERT_EQ(code, 0);
            uint32_t count = 0;
            const std::vector<double> before = readPair(handle, writeCase.dataType, count, code);
            // Cleared after the first read, so the journal covers nothing but the refused write.
            nT::clearJournal();

            // The calls are written out because writePair returns only the code, while this test
            // also checks the component, source file and line.
            tStatus2 status;
            const uint32_t valueCount = static_cast<uint32_t>(writeCase.values.size());
            if (writeCase.dataType == kItemDataType1DU32)
            {
               std::vector<uint32_t> ticks(writeCase.values.begin(), writeCase.values.end());
               io->WriteItem1DU32(handle, ticks.data(), valueCount, status);
            }
            else
            {
               io->WriteItem1DF64(handle, writeCase.values.data(), valueCount, status);
            }
            EXPECT_EQ(status.getCode(), kWrongCount);
            EXPECT_STREQ(status.getComponent(), "qvsrvru");
            EXPECT_STREQ(status.getSourceFile(), "tCOItem");
            EXPECT_EQ(status.getLine(), writeCase.line);
            EXPECT_TRUE(nT::journal().empty()) << "no driver call";
            EXPECT_TRUE(heard.take().empty());
            // Compares all four elements, fill included, so the refused write changed neither the
            // pair nor how much a read copies.
            EXPECT_EQ(readPair(handle, writeCase.dataType, count, code), before);
            remove(handle);
         }
      }

      TEST_F(tCounterOutputTest, FailedWriteKeepsThePairAndNotifiesNobody)
      {
         tRecordingCallback heard;
         int32_t code = -1;
         tItemHandle ctr3 = addTyped(u"Dev1/ctr3", kItemDataTypePulseTimeF64, &heard, code);
         // Arms one failure only. The second write below is therefore refused for its own values
         // and not by this fault.
         nT::failWrites("Dev1/ctr3", 1, -200010);
         // 0.001 s is 100000 ticks for each half, a pulse the counter can make, so the armed fault
         // is the only reason for this failure.
         EXPECT_EQ(writePair(ctr3, kItemDataTypePulseTimeF64, {0.001, 0.001}), -200010);
         // A pulse the counter cannot make (less than 2 ticks high).
         EXPECT_EQ(writePair(ctr3, kItemDataTypePulseTimeF64, {1e-9, 0.001}), nTarvex::kStatusCounterPulseInvalid);
         // Covers both failed writes at once, since nothing was taken in between.
         EXPECT_TRUE(heard.take().empty());
         uint32_t count = 0;
         const std::vector<double> pair = readPair(ctr3, kItemDataTypePulseTimeF64, count, code);
         // The configured pair is still there: a new pair replaces it only when the driver has
         // accepted the write.
         EXPECT_DOUBLE_EQ(pair[0], 0.002);
         EXPECT_DOUBLE_EQ(pair[1], 0.003);
      }

      TEST_F(tCounterOutputTest, ReadCopiesOnlyWhatTheCallersRoomHolds)
      {
         int32_t code = -1;
         tItemHandle ctr2 = addTyped(u"Dev1/ctr2", kItemDataTypePulseFrequencyF64, nullptr, code);
         ASSERT_EQ(code, 0);

         // The scalar read has room for one value: the duty cycle.
         tStatus2 status;
         double value = -1.0;
         io->ReadItemF64(ctr2, value, status);
         // The value is delivered along with the error code, so a buffer that is too small means a
         // shortened read, not an empty one.
         EXPECT_EQ(value, 0.25);
         EXPECT_EQ(status.getCode(), nQVSRVR100::kStatusItemBufferTooSmall);

         uint32_t count = 0;
         // With room for 1, element 0 is copied, count stays 1 and the code reports the shortage.
         // With room for 0 nothing is copied and the code is the same. With room for 4 count comes
         // down to 2, the size of the pair, and the read succeeds.
         EXPECT_EQ(readPair(ctr2, kItemDataTypePulseFrequencyF64, count, code, 1),
                   (std::vector<double>{0.25, -1.0, -1.0, -1.0}));
         EXPECT_EQ(count, 1u);
         EXPECT_EQ(code, nQVSRVR100::kStatusItemBufferTooSmall);
         EXPECT_EQ(readPair(ctr2, kItemDataTypePulseFrequencyF64, count, code, 0),
                   (std::vector<double>{-1.0, -1.0, -1.0, -1.0}));
         EXPECT_EQ(count, 0u);
         EXPECT_EQ(code, nQVSRVR100::kStatusItemBufferTooSmall);
         EXPECT_EQ(readPair(ctr2, kItemDataTypePulseFrequencyF64, count, code, 4),
                   (std::vector<double>{0.25, 1000.0, -1.0, -1.0}));
         EXPECT_EQ(count, 2u);
         EXPECT_EQ(code, 0);
      }

      TEST_F(tCounterOutputTest, AdditionThatCannotMakeItsItemLeavesNothingBehind)
      {
         const uint32_t tasksBefore = nT::liveTaskCount();
         // None of these types can hold a pulse pair. The refusal comes before any channel is
         // added to a task, as the journal check after the loop shows.
         for (tItemDataType dataType : {nQVSRVR100::kItemDataTypeF64, nQVSRVR100::kItemDataType1DU8,
                                        nQVSRVR100::kItemDataTypeStatusOnly})
         {
            int32_t code = -1;
            tItemHandle handle = addTyped(u"Dev1/ctr2", dataType, nullptr, code);
            EXPECT_EQ(code, nQVSRVR100::kStatusUnsupportedItemDataType);
            EXPECT_EQ(handle.item, nullptr);
         }
         EXPECT_TRUE(entries("addChannels").empty()) << "no configuration task either";

         // The channels' values disagree, so the configured pair cannot be read.
         nT::makeAttributeDisagree(nTarvex::kAttributeCOPulseDutyCycle);
         int32_t code = -1;
         tItemHandle handle = addTyped(u"Dev1/ctr2", kItemDataTypePulseFrequencyF64, nullptr, code);
         EXPECT_EQ(code, nTarvex::kStatusValuesDifferForTask);
         EXPECT_EQ(handle.item, nullptr);
         EXPECT_EQ(nT::liveTaskCount(), tasksBefore) << "neither the configuration task nor the manager's stays";
         // The pair is read before the manager's task starts, so a failure there means that no
         // pulse was ever generated.
         EXPECT_TRUE(entries("control", "start").empty());
         // Switches the disagreement off again so that it does not outlast this test.
         nT::makeAttributeDisagree(nTarvex::kAttributeCOPulseDutyCycle, false);
      }

      // Host threads write and read one item at once: a read gets a whole
      // pair, never one half of two, and the kept pair is the one the driver
      // took last.
      TEST_F(tCounterOutputTest, ConcurrentWritesAndReadsKeepThePairWhole)
      {
         int32_t code = -1;
         tItemHandle ctr4 = addTyped(u"Dev1/ctr4", kItemDataType1DU32, nullptr, code);
         ASSERT_EQ(code, 0);
         // The pairs differ in both elements, so a mixture such as 10 and 40 matches neither and
         // is recognised as torn.
         const std::vector<std::vector<double>> pairs = {{10.0, 20.0}, {30.0, 40.0}};
         std::atomic<bool> writing{true};
         // The threads only count; the expectations are checked on the test's own thread after the
         // joins.
         std::atomic<uint32_t> tornReads{0}, failedReads{0};
         std::thread reader([&] {
            while (writing.load())
            {
               tStatus2 status;
               uint32_t count = 2;
               // 0 and 0 is no valid pair, so a read that delivers nothing is counted as torn too.
               uint32_t pair[2] = {0, 0};
               io->ReadItem1DU32(ctr4, pair, count, status);
               if (status.getCode() != 0 || count != 2) failedReads.fetch_add(1);
               // The configured 25000 and 75000 counts as whole because the reader may run before
               // the first write.
               const bool whole = (pair[0] == 25000 && pair[1] == 75000) || (pair[0] == 10 && pair[1] == 20) ||
                                  (pair[0] == 30 && pair[1] == 40);
               if (!whole) tornReads.fetch_add(1);
            }
         });
         std::vector<std::thread> writers;
         std::atomic<uint32_t> failedWrites{0};
         for (const std::vector<double>& pair : pairs)
         {
            // pair is copied into the lambda because the loop variable ends with its round while
            // the thread runs on. What is captured by reference lives until the joins.
            writers.emplace_back([&, pair] {
               for (int i = 0; i < 500; ++i)
               {
                  if (writePair(ctr4, kItemDataType1DU32, pair) != 0) failedWrites.fetch_add(1);
               }
            });
         }
         // The writers are joined before the flag falls, so the reader keeps reading for as long
         // as anything is written.
         for (std::thread& writer : writers) writer.join();
         writing.store(false);
         reader.join();
         EXPECT_EQ(failedWrites.load(), 0u);
         EXPECT_EQ(failedReads.load(), 0u);
         EXPECT_EQ(tornReads.load(), 0u);

         uint32_t count = 0;
         const std::vector<double> kept = readPair(ctr4, kItemDataType1DU32, count, code);
         const std::vector<nT::tJournalEntry> writes = entries("write");
         ASSERT_FALSE(writes.empty());
         // Catches a pair stored in another order than the driver calls were made: the driver
         // could then end with 10 and 20 while the item keeps 30 and 40. The casts make to_string
         // print 10 and not 10.000000, as in the journal.
         EXPECT_EQ(writes.back().values, "high=" + std::to_string(static_cast<uint32_t>(kept[0])) +
                                            ",low=" + std::to_string(static_cast<uint32_t>(kept[1])));
      }
   }
}
