// Reads and writes: what the wrappers hand to the task's reader or writer and
// what arrives in the caller's buffers; tasks without reader or writer; the
// task functions.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "qvsrvru/tarvex/nTarvexStatusCodes.h"
#include "tDriverTestFixture.h"

namespace nQVTest
{
   namespace
   {
      using namespace nQVSRVR100::nMiniDAQ;

      using tTransferTest = tDriverTest;

      // Three simulated channels and a buffer of three values: each value must land at the index
      // of its channel. The numbers are exact in binary, so plain equality is enough.
      TEST_F(tTransferTest, AnAnalogReadFillsOneValuePerChannel)
      {
         setReaderValues({0.5, -1.25, 3.0});
         tF64Vector data(3, 0.0);
         TarvexReadAnalogNChan1Samp1DF64(&task, data, status);
         EXPECT_EQ(status.getCode(), 0);
         EXPECT_EQ(data, (tF64Vector{0.5, -1.25, 3.0}));
         EXPECT_EQ(task.reader.lastKind, nTarvex::kTransferKindAnalog);
         EXPECT_EQ(task.reader.lastOne, 1u);
         EXPECT_EQ(task.reader.lastFormat, nTarvex::kScaledFormatF64);
      }

      // Here the caller does pass a timeout, so the reader is given a timeout attribute to take
      // it. The value comes back in a plain double instead of a vector.
      TEST_F(tTransferTest, ACounterReadFillsTheCallersVariable)
      {
         setReaderValues({440.0});
         task.reader.timeoutAttribute = &makeAttribute<double>(nTarvex::kAttributeReadTimeout);
         double data = 0.0;
         TarvexReadCtr1Chan1SampF64(&task, 1.0, data, status);
         EXPECT_EQ(status.getCode(), 0);
         EXPECT_EQ(data, 440.0);
         EXPECT_EQ(task.reader.lastKind, nTarvex::kTransferKindCounter);
         EXPECT_EQ(task.reader.lastFormat, nTarvex::kScaledFormatF64);
      }

      // Two channels of different width, 4 and 8 lines, show that every buffer is filled by its
      // own line count. The vector holds pointers to the caller's arrays, so the lines arrive
      // there directly, one byte per line.
      TEST_F(tTransferTest, ADigitalReadFillsEachChannelsLineBytes)
      {
         // Creates the two channels; their lines and widths are set just below.
         setReaderValues({0, 0});
         task.reader.channels[0].lines = {1, 0, 0, 1};
         task.reader.channels[0].width = 4;
         task.reader.channels[1].lines = {0, 1, 1, 0, 1, 1, 1, 1};
         task.reader.channels[1].width = 8;
         uint8_t port0[4] = {}, port1[8] = {};
         tBufferVector data{port0, port1};
         const tU32Vector linesPerChannel{4, 8};
         TarvexReadDigitalU8(&task, data, 2, linesPerChannel, status);
         EXPECT_EQ(status.getCode(), 0);
         EXPECT_EQ(std::vector<uint8_t>(port0, port0 + 4), (std::vector<uint8_t>{1, 0, 0, 1}));
         EXPECT_EQ(std::vector<uint8_t>(port1, port1 + 8), (std::vector<uint8_t>{0, 1, 1, 0, 1, 1, 1, 1}));
         EXPECT_EQ(task.reader.lastKind, nTarvex::kTransferKindDigital);
         EXPECT_EQ(task.reader.lastFormat, nTarvex::kScaledFormatDigitalLineBytes);
         EXPECT_EQ(task.reader.lastChannelCount, 2u);
         // Compares addresses: the reader gets the caller's own vector, not a copy, which is why
         // it has to be a named variable here.
         EXPECT_EQ(task.reader.lastLinesPerChannel, &linesPerChannel);
      }

      // All three kinds of read must fail with -200092 and leave the value 9 in the caller's
      // memory. Capture is switched on because the number of samples read, 0, is visible just in
      // the records, not in the arguments.
      TEST_F(tTransferTest, ReadsWithoutAReaderFailAndLeaveDataAlone)
      {
         task.hasReader = false;
         switchCaptureOn();
         tF64Vector analog{9.0};
         double counter = 9.0;
         uint8_t lines[1] = {9};
         tBufferVector digital{lines};
         const std::vector<std::function<void(tStatus2&)>> reads{
            [&](tStatus2& s) { TarvexReadAnalogNChan1Samp1DF64(&task, analog, s); },
            [&](tStatus2& s) { TarvexReadCtr1Chan1SampF64(&task, 1.0, counter, s); },
            [&](tStatus2& s) { TarvexReadDigitalU8(&task, digital, 1, tU32Vector{1}, s); },
         };
         for (const auto& read : reads)
         {
            tStatus2 local;
            // Makes sure that the count checked below comes from this read and not from the one
            // before.
            capture.events.clear();
            read(local);
            EXPECT_EQ(local.getCode(), -200092);
            EXPECT_EQ(result("numSampsPerChanRead").as<uint32_t>(), 0u);
         }
         EXPECT_EQ(analog[0], 9.0);
         EXPECT_EQ(counter, 9.0);
         EXPECT_EQ(lines[0], 9);
      }

      // The simulated writer keeps the bytes handed to each channel, so the doubles are copied
      // back out before they are compared. Value 0 belongs to channel 0, value 1 to channel 1.
      TEST_F(tTransferTest, AnAnalogWriteHandsEachChannelItsValue)
      {
         task.writer.channels.assign(2, nFakeTarvex::tFakeScaler{});
         tF64Vector data{2.5, -4.0};
         TarvexWriteAnalogNChan1Samp1DF64(&task, data, status);
         EXPECT_EQ(status.getCode(), 0);
         double first = 0, second = 0;
         std::memcpy(&first, task.writer.channels[0].taken.data(), 8);
         std::memcpy(&second, task.writer.channels[1].taken.data(), 8);
         EXPECT_EQ(first, 2.5);
         EXPECT_EQ(second, -4.0);
         EXPECT_EQ(task.writer.lastKind, nTarvex::kTransferKindAnalog);
         EXPECT_EQ(task.writer.lastFormat, nTarvex::kScaledFormatF64);
      }

      TEST_F(tTransferTest, ADigitalWriteHandsEachChannelItsLines)
      {
         task.writer.channels.assign(2, nFakeTarvex::tFakeScaler{});
         // The widths match the line counts passed below, 2 and 3, and differ so that mixed-up
         // channels would show.
         task.writer.channels[0].width = 2;
         task.writer.channels[1].width = 3;
         uint8_t port0[2] = {1, 0}, port1[3] = {0, 0, 1};
         const tBufferVector data{port0, port1};
         TarvexWriteDigitalU8(&task, data, 2, tU32Vector{2, 3}, status);
         EXPECT_EQ(status.getCode(), 0);
         EXPECT_EQ(task.writer.channels[0].taken, (std::vector<uint8_t>{1, 0}));
         EXPECT_EQ(task.writer.channels[1].taken, (std::vector<uint8_t>{0, 0, 1}));
         EXPECT_EQ(task.writer.lastKind, nTarvex::kTransferKindDigital);
         EXPECT_EQ(task.writer.lastFormat, nTarvex::kScaledFormatDigitalLineBytes);
      }

      // One way of writing a counter pair, with the format and the bytes that must arrive at the
      // writer.
      struct tCounterWriteCase
      {
         const char* name;
         nTarvex::tScaledDataFormat format;
         std::function<void(tTask*, tStatus2&)> write;
         std::vector<uint8_t> expectedSample;   // the pair as the scaler sees it
      };

      // Puts two values of one type next to each other without padding: 16 bytes for doubles, 8
      // for uint32_t. The type has to be named for ticks, as the literals alone would make it int.
      template <class T>
      std::vector<uint8_t> bytesOf(T first, T second)
      {
         std::vector<uint8_t> bytes(2 * sizeof(T));
         std::memcpy(bytes.data(), &first, sizeof first);
         std::memcpy(bytes.data() + sizeof first, &second, sizeof second);
         return bytes;
      }

      // The order in the sample need not be that of the arguments. The frequency call takes 1000.0
      // and then 0.25, but its format wants the duty cycle first, so the pair is 0.25, 1000.0.
      // Times and ticks keep the order high, low.
      TEST_F(tTransferTest, CounterWritesHandOnePairWithTheFirstValueFirst)
      {
         const std::vector<tCounterWriteCase> cases{
            {"frequency", nTarvex::kScaledFormatCounterDutyCycleFrequency,
             [](tTask* t, tStatus2& s) { TarvexWriteCtrFreqScalar(t, 1000.0, 0.25, s); }, bytesOf(0.25, 1000.0)},
            {"time", nTarvex::kScaledFormatCounterHighLowTime,
             [](tTask* t, tStatus2& s) { TarvexWriteCtrTimeScalar(t, 0.002, 0.003, s); }, bytesOf(0.002, 0.003)},
            {"ticks", nTarvex::kScaledFormatCounterHighLowTicks,
             [](tTask* t, tStatus2& s) { TarvexWriteCtrTicksScalar(t, 70, 90, s); }, bytesOf<uint32_t>(70, 90)},
         };
         for (const tCounterWriteCase& counterCase : cases)
         {
            SCOPED_TRACE(counterCase.name);
            // A fresh channel for each case, so that no bytes from the previous write can satisfy
            // the comparison.
            task.writer.channels.assign(1, nFakeTarvex::tFakeScaler{});
            tStatus2 local;
            counterCase.write(&task, local);
            EXPECT_EQ(local.getCode(), 0);
            EXPECT_EQ(task.writer.lastKind, nTarvex::kTransferKindCounter);
            EXPECT_EQ(task.writer.lastFormat, counterCase.format);
            EXPECT_EQ(task.writer.lastChannelCount, 1u);
            EXPECT_EQ(task.writer.channels[0].taken, counterCase.expectedSample);
         }
      }

      // The five write functions report the same code, -200092, that reads give for a task without
      // a reader. Each call gets a new status, so an error from one cannot pass for that of the
      // next.
      TEST_F(tTransferTest, WritesWithoutAWriterFail)
      {
         task.hasWriter = false;
         tF64Vector analog{1.0};
         uint8_t lines[1] = {1};
         const tBufferVector digital{lines};
         const std::vector<std::function<void(tStatus2&)>> writes{
            [&](tStatus2& s) { TarvexWriteAnalogNChan1Samp1DF64(&task, analog, s); },
            [&](tStatus2& s) { TarvexWriteDigitalU8(&task, digital, 1, tU32Vector{1}, s); },
            [&](tStatus2& s) { TarvexWriteCtrFreqScalar(&task, 1.0, 0.5, s); },
            [&](tStatus2& s) { TarvexWriteCtrTimeScalar(&task, 1.0, 1.0, s); },
            [&](tStatus2& s) { TarvexWriteCtrTicksScalar(&task, 1, 1, s); },
         };
         for (const auto& write : writes)
         {
            tStatus2 local;
            write(local);
            EXPECT_EQ(local.getCode(), -200092);
         }
      }

      // Every read and write, with the task and buffer sizes the case gives.
      struct tTransferCase
      {
         const char* what;
         std::function<void(tTask*, size_t channels, tStatus2&)> call;
      };

      std::vector<tTransferCase> everyTransfer()
      {
         // Static because the returned functions keep using it after this one has returned. It has
         // room for four channels, so a caller must not ask for more.
         static uint8_t lines[4][1];
         // Builds one pointer per channel into the static lines. The functions below hold their
         // own copy of this lambda.
         const auto digital = [](size_t channels) {
            tBufferVector buffers;
            for (size_t i = 0; i < channels; ++i) buffers.push_back(lines[i]);
            return buffers;
         };
         return {
            {"analog read", [](tTask* t, size_t n, tStatus2& s) { tF64Vector d(n, 9.0); TarvexReadAnalogNChan1Samp1DF64(t, d, s); }},
            {"counter read", [](tTask* t, size_t, tStatus2& s) { double d = 0; TarvexReadCtr1Chan1SampF64(t, 1.0, d, s); }},
            {"digital read", [=](tTask* t, size_t n, tStatus2& s) {
                // The read needs a variable it can change, while the write below accepts a
                // temporary. The parentheses in tU32Vector(n, 1) matter: they mean n channels of
                // one line, whereas braces would make a list of the two numbers n and 1.
                tBufferVector d = digital(n);
                TarvexReadDigitalU8(t, d, static_cast<uint32_t>(n), tU32Vector(n, 1), s);
             }},
            {"analog write", [](tTask* t, size_t n, tStatus2& s) { tF64Vector d(n, 0.5); TarvexWriteAnalogNChan1Samp1DF64(t, d, s); }},
            {"digital write", [=](tTask* t, size_t n, tStatus2& s) {
                TarvexWriteDigitalU8(t, digital(n), static_cast<uint32_t>(n), tU32Vector(n, 1), s);
             }},
            {"frequency write", [](tTask* t, size_t, tStatus2& s) { TarvexWriteCtrFreqScalar(t, 1.0, 0.5, s); }},
            {"time write", [](tTask* t, size_t, tStatus2& s) { TarvexWriteCtrTimeScalar(t, 1.0, 1.0, s); }},
            {"ticks write", [](tTask* t, size_t, tStatus2& s) { TarvexWriteCtrTicksScalar(t, 1, 1, s); }},
         };
      }

      // Each transfer gets the address of a deleted task and must report an unknown task, which
      // means that the handle is judged by its address alone, before reader, writer or buffers
      // come into play.
      TEST_F(tTransferTest, AStaleHandleIsRefusedWithoutLookingIntoIt)
      {
         // Under AddressSanitizer, a look into the freed task fails the test.
         auto* stale = new nFakeTarvex::tFakeTask(u"gone");
         delete stale;
         for (const tTransferCase& c : everyTransfer())
         {
            tStatus2 local;
            c.call(stale, 1, local);
            EXPECT_EQ(local.getCode(), nFakeTarvex::kFakeUnknownTask) << c.what;
         }
         // The refused calls must not end up at the fixture's live task either.
         EXPECT_EQ(task.reader.reads + task.writer.writes, 0);
      }

      // The wrappers pass on the size of the buffer as the number of channels. An empty buffer, or
      // a digital call whose stated count differs from the number of buffers, is turned away
      // before the reader or writer is reached.
      TEST_F(tTransferTest, TheBufferDeclaresItsChannelsAndAnEmptyOneIsRefused)
      {
         setReaderValues({1.0, 2.0});
         task.writer.channels.assign(2, nFakeTarvex::tFakeScaler{});
         tF64Vector data(2, 0.0);
         TarvexReadAnalogNChan1Samp1DF64(&task, data, status);
         EXPECT_EQ(task.reader.lastChannelCount, 2u) << "the framework compares it with the task's channels";
         TarvexWriteAnalogNChan1Samp1DF64(&task, data, status);
         EXPECT_EQ(task.writer.lastChannelCount, 2u);
         // Makes sure that the correct transfers worked, as the refusals below mean little
         // otherwise.
         ASSERT_EQ(status.getCode(), 0);

         uint8_t lines[1] = {};
         const tBufferVector oneBuffer{lines};
         const std::vector<std::function<void(tStatus2&)>> refused{
            [&](tStatus2& s) { tF64Vector none; TarvexReadAnalogNChan1Samp1DF64(&task, none, s); },
            [&](tStatus2& s) { tF64Vector none; TarvexWriteAnalogNChan1Samp1DF64(&task, none, s); },
            [&](tStatus2& s) { tBufferVector none; TarvexReadDigitalU8(&task, none, 0, tU32Vector{}, s); },
            // Two channels said, one buffer given.
            [&](tStatus2& s) { tBufferVector one = oneBuffer; TarvexReadDigitalU8(&task, one, 2, tU32Vector{1, 1}, s); },
            [&](tStatus2& s) { TarvexWriteDigitalU8(&task, oneBuffer, 2, tU32Vector{1, 1}, s); },
         };
         // Taken after the two good transfers, so any further step in these counters comes from a
         // call that should have been refused.
         const int readsBefore = task.reader.reads;
         const int writesBefore = task.writer.writes;
         for (const auto& call : refused)
         {
            // A new status per call, so that each refusal has to set the code itself.
            tStatus2 local;
            call(local);
            EXPECT_EQ(local.getCode(), nTarvex::kStatusBufferDoesNotFitChannels);
         }
         EXPECT_EQ(task.reader.reads, readsBefore);
         EXPECT_EQ(task.writer.writes, writesBefore);
      }

      // Follows one task from creation to its end: the empty name is filled with that of the task,
      // an added channel comes back from the channel list, an unknown action is refused by the
      // driver, and clearing destroys the task.
      TEST_F(tTransferTest, TaskFunctionsReachTheFramework)
      {
         tTask* created = nullptr;
         tCaseInsensitiveBasicString name;
         nFakeTarvex::setTaskToCreate(&task);
         TarvexCreateTask(&created, name, tCaseInsensitiveBasicString(), status);
         EXPECT_EQ(created, &task);
         EXPECT_TRUE(name.exactlyEquals(u"fake task"));

         TarvexAddGlobalChansToTask(created, u"Dev1/ai0", status);
         nTarvex::tStringList channels;
         TarvexGetTaskChannels(created, channels, status);
         EXPECT_EQ(channels, (nTarvex::tStringList{u"Dev1/ai0"}));

         // An action the wrappers do not know goes to the driver unchanged.
         TarvexTaskControl(created, 9, status);
         EXPECT_EQ(status.getCode(), nFakeTarvex::kFakeUnknownAction);
         // The recorded call includes its argument, so this proves that the number 9 itself got
         // through, exactly once.
         EXPECT_EQ(nFakeTarvex::callCount("MAPIControl(9)"), 1u);

         // The status still holds the error of the refused action, so this also shows that a task
         // is cleared despite an earlier failure.
         TarvexClearTask(created, status);
         EXPECT_TRUE(task.destroyed);
      }
   }
}
