// The reader and the writer through small test strategies, and the signals
// they see under a manual clock.
#include <cmath>
#include <thread>

#include "common/tTestEnvironment.h"
#include "platform/services/iThread.h"
#include "platform/services/nPALMemory.h"
#include "tTarvexTestSupport.h"

namespace nTarvexTest
{
   namespace
   {
      // Ideal converters (exact values) unless a channel asks for a resolution.
      constexpr const char* kSignalStore = R"({
        "objects": [ { "class": "device", "name": "Sim" } ],
        "channels": [
          { "name": "Constant", "type": "analogInput", "device": "Sim", "signal": { "model": "constant", "value": 1.5 } },
          { "name": "Sine", "type": "analogInput", "device": "Sim",
            "signal": { "model": "sine", "amplitude": 2, "frequency": 0.25, "offset": 1 } },
          { "name": "Ramp", "type": "analogInput", "device": "Sim", "signal": { "model": "ramp", "low": 0, "high": 8, "period": 4 } },
          { "name": "Square", "type": "analogInput", "device": "Sim",
            "signal": { "model": "square", "low": -1, "high": 3, "period": 2, "dutyCycle": 0.25 } },
          { "name": "Noise", "type": "analogInput", "device": "Sim",
            "signal": { "model": "noise", "mean": 5, "amplitude": 0.5, "seed": 3, "interval": 0.1 } },
          { "name": "Coarse", "type": "analogInput", "device": "Sim", "min": 0, "max": 10, "resolutionBits": 2,
            "signal": { "model": "constant", "value": 4.0 } },
          { "name": "Clipped", "type": "analogInput", "device": "Sim", "min": -1, "max": 1,
            "signal": { "model": "constant", "value": 7 } },
          { "name": "Readback", "type": "analogInput", "device": "Sim", "signal": { "model": "loopback", "source": "Sim/ao0" } },
          { "name": "Out", "type": "analogOutput", "device": "Sim", "physicalChannel": "Sim/ao0", "min": -5, "max": 5 },
          { "name": "Counting", "type": "digitalInput", "device": "Sim", "lines": 4, "pattern": { "model": "counting", "interval": 1 } },
          { "name": "Walking", "type": "digitalInput", "device": "Sim", "lines": 3, "pattern": { "model": "walking", "interval": 1 } },
          { "name": "Mirror", "type": "digitalInput", "device": "Sim", "lines": 4, "pattern": { "model": "loopback", "source": "Sim/port1" } },
          { "name": "Port", "type": "digitalOutput", "device": "Sim", "physicalChannel": "Sim/port1", "lines": 4 },
          { "name": "Lamp", "type": "digitalOutput", "device": "Sim", "physicalChannel": "Sim/port2", "lines": 2, "invertLines": true },
          { "name": "Edges", "type": "counterInput", "device": "Sim", "edgeRate": 25, "initialCount": 3 },
          { "name": "Speed", "type": "counterInput", "device": "Sim", "measurement": "frequency", "source": "Sim/ctr9" },
          { "name": "Period", "type": "counterInput", "device": "Sim", "measurement": "period", "edgeRate": 4 },
          { "name": "Pulses", "type": "counterOutput", "device": "Sim", "physicalChannel": "Sim/ctr9", "frequency": 1000, "dutyCycle": 0.25 }
        ] })";

      // Puts the simulated device in place of the usual store for every test here. GoogleTest
      // builds a new fixture for each test, so the clock starts again each time and the expected
      // values can be worked out from absolute times.
      class tTransferTest : public tTarvexTest
      {
      protected:
         // The base runs first, so that nothing it sets up can displace the store installed here.
         void SetUp() override
         {
            tTarvexTest::SetUp();
            nTesting::replaceSystemStore(kSignalStore);
         }
         nQVTest::tScopedManualClock clock;   // starts at 1 s
      };

      // Reads one sample through a task of its own, which is never started and is gone on return,
      // so repeated calls do not compete for a channel. The names compared below are the counter
      // inputs, which need the counter kind. Without a value it returns NAN, which fails equality
      // and range checks.
      double readOne(const char* channel)
      {
         tTestTask task(channel);
         tStatus2 status;
         const std::vector<double> values = readF64(task.task, 1, status,
                                                    std::string(channel) == "Edges" || std::string(channel) == "Speed" ||
                                                          std::string(channel) == "Period"
                                                       ? kTransferKindCounter
                                                       : kTransferKindAnalog);
         EXPECT_EQ(status.getCode(), 0) << channel << ": " << status.toString();
         return values.empty() ? NAN : values[0];
      }

      // Moves the clock through a table of times and reads one channel at each. The reads see no
      // other time, so the results are the same on each run.
      TEST_F(tTransferTest, analogInputsFollowTheirModelOnThePlatformClock)
      {
         struct tCase
         {
            const char* channel;
            // Absolute time on the manual clock. The rows must not go back in time: the step is an
            // unsigned difference, and a smaller value would wrap to a huge advance. Equal times
            // give a step of 0.
            uint64_t atMilliseconds;
            double expected;
         };
         // Worked from the store: Ramp at 1 s is 8 * 1/4 = 2. Square at 4.6 s is 0.6 s into a 2 s
         // period, a fraction of 0.3 and past the duty cycle of 0.25, hence low. Coarse has steps
         // of 10/3, so 4.0 is 1.2 steps and rounds to code 1. Clipped asks for 7 and is held at
         // its maximum of 1.
         const tCase cases[] = {
            {"Constant", 1000, 1.5},
            {"Sine", 1000, 3.0},    // 1 + 2 sin(2 pi 0.25 * 1)
            {"Sine", 3000, -1.0},
            {"Ramp", 1000, 2.0},    // a quarter of the period
            {"Ramp", 3000, 6.0},
            {"Square", 4000, 3.0},  // start of a period: high
            {"Square", 4600, -1.0}, // past a quarter: low
            {"Coarse", 4600, 10.0 / 3.0},   // 2 bits: codes of 0, 3.33, 6.67 and 10
            {"Clipped", 4600, 1.0},
         };
         // Has to equal the starting time of the clock, or every row would be read at a shifted
         // time.
         uint64_t now = 1000;
         for (const tCase& c : cases)
         {
            clock->advanceMilliseconds(c.atMilliseconds - now);
            now = c.atMilliseconds;
            // The tolerance covers the rounding of sines and thirds, which have no exact double.
            EXPECT_NEAR(readOne(c.channel), c.expected, 1e-12) << c.channel << " at " << c.atMilliseconds << " ms";
         }
      }

      // The two reads at one moment come from separate tasks, so the noise must depend on the seed
      // and the time, not on how many reads were made.
      TEST_F(tTransferTest, noiseIsSeededAndStaysWithinItsAmplitude)
      {
         const double first = readOne("Noise");
         EXPECT_EQ(readOne("Noise"), first) << "two reads at one moment agree";
         // One differing value among the twenty is enough, since single noise values may happen to
         // agree.
         bool changed = false;
         for (int step = 0; step < 20; ++step)
         {
            // 100 ms is the noise interval of 0.1 s in the store, so each step reaches a new
            // value. The limits below are the mean of 5 plus and minus the amplitude of 0.5.
            clock->advanceMilliseconds(100);
            const double value = readOne("Noise");
            EXPECT_GE(value, 4.5);
            EXPECT_LE(value, 5.5);
            changed = changed || value != first;
         }
         EXPECT_TRUE(changed);
      }

      // Readback loops back Sim/ao0, the physical channel of Out, so the value passes from one
      // task to another through the simulated device.
      TEST_F(tTransferTest, anAnalogInputReadsBackWhatAnOutputWrote)
      {
         tTestTask output("Out");
         tStatus2 status;
         writeF64(output.task, {2.25}, status);
         ASSERT_EQ(status.getCode(), 0) << status.toString();
         EXPECT_EQ(nTesting::analogOutputValue("Sim/ao0"), 2.25);
         EXPECT_EQ(readOne("Readback"), 2.25);

         // 5.5 is above the channel's maximum of 5. It must be refused, not limited to 5, and the
         // 2.25 written before has to stand.
         writeF64(output.task, {5.5}, status);
         EXPECT_EQ(status.getCode(), kStatusWriteValueOutOfRange);
         EXPECT_EQ(nTesting::analogOutputValue("Sim/ao0"), 2.25) << "a refused value leaves the output";
         EXPECT_EQ(output.task->getReader(), nullptr) << "an analog output task has no reader";
      }

      // The attribute selects both which channels are read and in which order. The task holds
      // Constant first, but the result starts with Clipped at 1.0, then Constant at 1.5, and Ramp
      // is left out. The names ignore case.
      TEST_F(tTransferTest, readsTheChannelsToReadInTheirOrder)
      {
         tTestTask task("Constant, Ramp, Clipped");
         ASSERT_EQ(task.task->getWriter(), nullptr) << "an input task has no writer";
         tStatus2 status;
         tAttributeBase* toRead = getReadAttributePtr(task.task, kAttributeReadChannelsToRead, status);
         ASSERT_NE(toRead, nullptr);
         setAttribute(task.task, toRead, tStringVector{wide("clipped"), wide("Constant")}, status);
         ASSERT_EQ(status.getCode(), 0) << status.toString();
         EXPECT_EQ(readF64(task.task, 2, status), (std::vector<double>{1.0, 1.5}));

         // The code is looked at after the read, so the test does not fix which of the two calls
         // reports the unknown name.
         setAttribute(task.task, toRead, tStringVector{wide("Constant"), wide("Nowhere")}, status);
         readF64(task.task, 2, status);
         EXPECT_EQ(status.getCode(), kStatusChannelNotInTask);
         EXPECT_NE(std::string(status.getDescription()).find("Nowhere"), std::string::npos);
      }

      // The kind of transfer and the data format must both fit the analog task: the rows have a
      // wrong kind, a wrong format, and a counter kind with a format that would suit analog data.
      TEST_F(tTransferTest, refusesAReadThatDoesNotFitTheTask)
      {
         tTestTask task("Constant");
         double value = 0.0;
         struct tCase
         {
            uint32_t kind;
            tScaledDataFormat format;
         };
         for (const tCase c : {tCase{kTransferKindDigital, kScaledFormatF64}, tCase{kTransferKindAnalog, kScaledFormatDigitalLineBytes},
                               tCase{kTransferKindCounter, kScaledFormatF64}})
         {
            tInterleavedStrategy strategy(c.format, &value, 8);
            // Starts at 7 so that the check for 0 proves that the refused read sets the count.
            uint32_t read = 7;
            tStatus2 status;
            task.task->getReader()->read(c.kind, 1, strategy, read, 0, status);
            EXPECT_EQ(status.getCode(), kStatusTransferDoesNotFitTask) << c.kind << "/" << c.format;
            EXPECT_EQ(read, 0u);
         }
      }

      // Covers the way out and back: a write to two ports, the levels on the lines, a read-back
      // through the output task and one through a looped-back input.
      TEST_F(tTransferTest, digitalLinesGoOutAndComeBack)
      {
         tTestTask outputs("Port, Lamp");
         tTestTask mirror("Mirror");
         tStatus2 status;
         iTaskWriter* writer = outputs.task->getWriter();
         ASSERT_NE(writer, nullptr);
         // The count passed must be the number of channels in the task: 2 works here, and the call
         // with 1 at the end is refused.
         tStringVector order;
         writer->getChannelNames(2, order, status);
         ASSERT_EQ(order.size(), 2u);
         EXPECT_EQ(order[0].toUTF8(), "Port");
         // The width is in bytes, one for each line, so the two lines of Lamp give 2.
         EXPECT_EQ(writer->getScaledChannelWidth(wide("lamp"), kScaledFormatDigitalLineBytes, status), 2u);

         writeLines(outputs.task, {"Port", "Lamp"}, {{1, 0, 7, 1}, {1, 0}}, status);
         ASSERT_EQ(status.getCode(), 0) << status.toString();
         EXPECT_EQ(nTesting::digitalOutputLevels("Sim/port1"), 0b1101u);
         EXPECT_EQ(nTesting::digitalOutputLevels("Sim/port2"), 0b10u) << "inverted lines drive the opposite level";

         // The read-back of an output task gives the levels on the lines.
         EXPECT_EQ(readLines(outputs.task, {"Port", "Lamp"}, status),
                   (std::vector<std::vector<uint8_t>>{{1, 0, 1, 1}, {0, 1}}));
         // Mirror loops back Sim/port1 and therefore sees the levels of Port, with the 7 read as
         // 1.
         EXPECT_EQ(readLines(mirror.task, {"Mirror"}, status), (std::vector<std::vector<uint8_t>>{{1, 0, 1, 1}}));
         EXPECT_EQ(status.getCode(), 0) << status.toString();

         writer->getChannelNames(1, order, status);
         EXPECT_EQ(status.getCode(), kStatusInvalidArgument);
      }

      // With an interval of 1 s the step equals the time in seconds, so the first read is at step
      // 1. At step 5, Counting shows 5 = 0b0101, lowest line first, and Walking has its one high
      // line at 5 mod 3 = 2.
      TEST_F(tTransferTest, digitalPatternsMoveWithTheClock)
      {
         tTestTask task("Counting, Walking");
         tStatus2 status;
         EXPECT_EQ(readLines(task.task, {"Counting", "Walking"}, status),
                   (std::vector<std::vector<uint8_t>>{{1, 0, 0, 0}, {0, 1, 0}}));
         clock->advanceMilliseconds(4000);   // step 5
         EXPECT_EQ(readLines(task.task, {"Counting", "Walking"}, status),
                   (std::vector<std::vector<uint8_t>>{{1, 0, 1, 0}, {0, 0, 1}}));
         EXPECT_EQ(status.getCode(), 0) << status.toString();
      }

      // Channels of different widths share one buffer with equal spacing. Counting fills bytes 0
      // to 3, Walking starts at byte 4 and fills three, and the last byte belongs to neither.
      TEST_F(tTransferTest, anInterleavedDigitalReadUsesTheWidestChannel)
      {
         tTestTask task("Counting, Walking");   // 4 and 3 lines
         uint8_t bytes[8];
         // The marker shows which bytes the read leaves alone: byte 7 of the expected array must
         // still be 0xEE.
         std::memset(bytes, 0xEE, sizeof bytes);
         // With 0 as the last argument the test gives no spacing, and the channels end up as far
         // apart as the widest one needs, 4 bytes.
         tInterleavedStrategy strategy(kScaledFormatDigitalLineBytes, bytes, 0);
         uint32_t read = 0;
         tStatus2 status;
         task.task->getReader()->read(kTransferKindDigital, 1, strategy, read, 0, status);
         ASSERT_EQ(status.getCode(), 0) << status.toString();
         const uint8_t expected[8] = {1, 0, 0, 0, 0, 1, 0, 0xEE};
         EXPECT_EQ(std::memcmp(bytes, expected, sizeof bytes), 0);
      }

      // The buffer is larger than the 4 lines of Counting need and is still refused: the width has
      // to match, not merely suffice.
      TEST_F(tTransferTest, refusesLineBuffersThatDoNotFitTheChannels)
      {
         tTestTask task("Counting");
         // Buffer and line count agree with each other, so the refusal can come only from the
         // comparison with the channel.
         std::vector<std::vector<uint8_t>> buffers{std::vector<uint8_t>(8)};
         const nPAL::tVector<uint32_t> lines{8};
         tPerChannelStrategy strategy(buffers, lines);
         uint32_t read = 0;
         tStatus2 status;
         task.task->getReader()->read(kTransferKindDigital, 1, strategy, read, 0, status);
         EXPECT_EQ(status.getCode(), kStatusBufferDoesNotFitChannels);
      }

      // The format decides what the first two numbers mean; the last two are the frequency and
      // duty cycle expected from them.
      struct tPulseCase
      {
         tScaledDataFormat format;
         double first;    // duty cycle, high time, or high ticks
         double second;   // frequency, low time, or low ticks
         double frequency;
         double dutyCycle;
      };

      // The same output is retuned in three formats without a stop. High and low times of 0.002 s
      // and 0.003 s make a period of 0.005 s, so 200 Hz, and a duty cycle of 0.002 / 0.005 = 0.4.
      // Ticks of 10 and 30 give 10 / 40 = 0.25, and 40 ticks at 2.5 MHz imply a tick rate of 100
      // MHz.
      TEST_F(tTransferTest, aRunningCounterOutputTakesANewPulseAtOnce)
      {
         const tPulseCase cases[] = {
            {kScaledFormatCounterDutyCycleFrequency, 0.5, 500.0, 500.0, 0.5},
            {kScaledFormatCounterHighLowTime, 0.002, 0.003, 200.0, 0.4},
            {kScaledFormatCounterHighLowTicks, 10, 30, 2.5e6, 0.25},
         };
         tTestTask task("Pulses");
         ASSERT_EQ(task.control(kTaskActionStart), 0);
         EXPECT_EQ(nTesting::generatedFrequency("Sim/ctr9"), 1000.0);
         for (const tPulseCase& c : cases)
         {
            // Holds either two doubles, 16 bytes, or two 32-bit tick counts, 8 bytes. Copying with
            // memcpy avoids writing other types through a byte array.
            uint8_t pair[16];
            if (c.format == kScaledFormatCounterHighLowTicks)
            {
               // The table keeps ticks as doubles, so they are converted before the copy; the raw
               // bytes of a double would be read as quite different counts.
               const uint32_t ticks[2] = {static_cast<uint32_t>(c.first), static_cast<uint32_t>(c.second)};
               std::memcpy(pair, ticks, sizeof ticks);
            }
            else
            {
               std::memcpy(pair, &c.first, 8);
               std::memcpy(pair + 8, &c.second, 8);
            }
            tInterleavedStrategy strategy(c.format, pair, c.format == kScaledFormatCounterHighLowTicks ? 8 : 16);
            strategy.setChannelCount(1);
            uint32_t written = 0;
            tStatus2 status;
            task.task->getWriter()->write(kTransferKindCounter, 1, strategy, written, status);
            ASSERT_EQ(status.getCode(), 0) << c.format << ": " << status.toString();
            EXPECT_EQ(written, 1u);
            EXPECT_DOUBLE_EQ(nTesting::generatedFrequency("Sim/ctr9"), c.frequency) << c.format;
            // The attributes must follow the written pulse too, so that they agree with what the
            // counter generates.
            EXPECT_DOUBLE_EQ(attributeValue<double>(task.task, kAttributeCOPulseFrequency, status), c.frequency);
            EXPECT_DOUBLE_EQ(attributeValue<double>(task.task, kAttributeCOPulseDutyCycle, status), c.dutyCycle);
         }

         // A high time of 1 tick is too short to generate, while the 100 low ticks are in order.
         const uint32_t tooShort[2] = {1, 100};
         // The strategy takes a writable pointer, since reads fill the buffer through it too,
         // hence the cast.
         tInterleavedStrategy strategy(kScaledFormatCounterHighLowTicks, const_cast<uint32_t*>(tooShort), 8);
         uint32_t written = 0;
         tStatus2 status;
         task.task->getWriter()->write(kTransferKindCounter, 1, strategy, written, status);
         EXPECT_EQ(status.getCode(), kStatusCounterPulseInvalid);
         EXPECT_EQ(written, 0u);
         // The expected frequency is that of the last accepted row, so a row added after it in the
         // table changes this value as well.
         EXPECT_DOUBLE_EQ(nTesting::generatedFrequency("Sim/ctr9"), 2.5e6) << "a refused pulse changes nothing";
      }

      // At 25 edges per second, 2 s of running add 50 to the initial count of 3, which gives 53.
      // Time that passes while the task is stopped adds nothing.
      TEST_F(tTransferTest, aCounterCountsEdgesWhileItsTaskRuns)
      {
         tTestTask task("Edges");
         tStatus2 status;
         EXPECT_EQ(readF64(task.task, 1, status, kTransferKindCounter)[0], 3.0) << "not running: the initial count";
         ASSERT_EQ(task.control(kTaskActionStart), 0);
         clock->advanceMilliseconds(2000);
         EXPECT_EQ(readF64(task.task, 1, status, kTransferKindCounter)[0], 53.0);
         ASSERT_EQ(task.control(kTaskActionStop), 0);
         clock->advanceMilliseconds(2000);
         EXPECT_EQ(readF64(task.task, 1, status, kTransferKindCounter)[0], 53.0) << "stopped: the count stands";
         // The clock does not move between this start and the read below, so the count is exactly
         // the initial 3 again.
         ASSERT_EQ(task.control(kTaskActionStart), 0);
         EXPECT_EQ(readF64(task.task, 1, status, kTransferKindCounter)[0], 3.0) << "a start counts afresh";
         EXPECT_EQ(status.getCode(), 0) << status.toString();
      }

      // Speed measures Sim/ctr9, the counter that Pulses drives, so it must find 1000 Hz. Period
      // has an edge rate of its own, 4 per second, and its result is the time between edges, 1 / 4
      // = 0.25 s.
      TEST_F(tTransferTest, aMeasurementFollowsALoopedBackPulseTrain)
      {
         tTestTask pulses("Pulses");
         tTestTask speed("Speed");
         tTestTask period("Period");
         ASSERT_EQ(pulses.control(kTaskActionStart), 0);
         ASSERT_EQ(speed.control(kTaskActionStart), 0);
         ASSERT_EQ(period.control(kTaskActionStart), 0);
         // 250 ms is one whole period of the slower signal, so both inputs have edges to measure.
         clock->advanceMilliseconds(250);
         tStatus2 status;
         EXPECT_EQ(readF64(speed.task, 1, status, kTransferKindCounter)[0], 1000.0);
         EXPECT_EQ(readF64(period.task, 1, status, kTransferKindCounter)[0], 0.25);
         EXPECT_EQ(status.getCode(), 0) << status.toString();
      }

      // Reads one counter sample on a platform thread, so that the test can
      // step the clock while the read waits.
      class tCounterRead final : public nPAL::iThread
      {
      public:
         // Keeps the pointer without owning the task, so the task has to outlive the thread that
         // reads from it.
         explicit tCounterRead(tTask* task) : _task(task) {}
         int32_t run(int32_t) override
         {
            // The value is dropped; the outcome reaches the test through the status.
            readF64(_task, 1, status, kTransferKindCounter);
            return 0;
         }
         // Written on the reading thread. The test looks at it only once the controller is
         // destroyed.
         tStatus2 status;

      private:
         tTask* _task;
      };

      // No task drives Sim/ctr9 here, so the measurement never completes and the read can end only
      // through its timeout.
      TEST_F(tTransferTest, aMeasurementWithoutEdgesTimesOutOnThePlatformClock)
      {
         tTestTask speed("Speed");
         ASSERT_EQ(speed.control(kTaskActionStart), 0);
         tStatus2 status;
         // 0.5 s on the platform clock, matched by the advance of 500 ms below. No real time of
         // that length has to pass.
         setAttribute(speed.task, speed.task->getReader()->getAttribute(kAttributeReadTimeout), 0.5, status);
         ASSERT_EQ(status.getCode(), 0);

         // The thread uses this object, so it must exist until the controller is destroyed.
         tCounterRead read(speed.task);
         nPAL::tThreadParameters parameters;
         parameters.thread = &read;
         nPAL::iThreadController* controller = nPAL::tThreadControllerFactory::create(parameters, status);
         ASSERT_NE(controller, nullptr);
         // Waits until the reader is blocked on the clock. If the clock moved before that, the
         // read could take the later time as its start and wait for a deadline that never comes.
         ASSERT_TRUE(clock->waitUntilIdle());
         EXPECT_FALSE(controller->hasEnded()) << "the read waits for the timeout";
         clock->advanceMilliseconds(500);
         // Comes before the status is examined, because the reading thread writes that status.
         nPAL::tThreadControllerFactory::destroy(controller);
         EXPECT_EQ(read.status.getCode(), kStatusReadTimeout);
      }

      // Reads six channels a hundred times and requires the allocation count to stay the same. The
      // models and the resolution of Coarse are all part of the measured path.
      TEST_F(tTransferTest, aSteadyReadDoesNotAllocate)
      {
         tTestTask task("Constant, Sine, Ramp, Square, Noise, Coarse");
         ASSERT_EQ(task.control(kTaskActionStart), 0);
         // Room for one sample from each of the six channels, 8 bytes apart as the strategy below
         // is told.
         std::vector<double> values(6);
         tInterleavedStrategy strategy(kScaledFormatF64, values.data(), 8);
         iTaskReader* reader = task.task->getReader();
         tStatus2 status;
         uint32_t read = 0;
         // This first read is left out of the count, so anything set up once on first use does not
         // matter.
         reader->read(kTransferKindAnalog, 1, strategy, read, 0, status);
         const uint64_t before = nPAL::nTesting::allocationCount();
         for (int i = 0; i < 100; ++i)
         {
            // The advance lies inside the counted stretch, so moving the clock must not allocate
            // either.
            clock->advanceMilliseconds(10);
            reader->read(kTransferKindAnalog, 1, strategy, read, 0, status);
         }
         EXPECT_EQ(nPAL::nTesting::allocationCount(), before);
         EXPECT_EQ(status.getCode(), 0);
         // The count is in samples per channel, so six values still give 1.
         EXPECT_EQ(read, 1u);
      }
   }
}
