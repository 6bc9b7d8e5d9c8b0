// The framework's replay of capture logs: which run is replayed, the store
// derived from the log, the answers to each kind of call, the recorded errors
// and the divergences, through the framework's functions as a caller makes
// them. The logs are written here, a few lines each, in the form the capture
// library writes.
#include <nlohmann/json.hpp>

#include <cmath>

#include "common/tTestEnvironment.h"
#include "qvsrvru/tarvex/nTarvexDiagnostics.h"
#include "qvsrvru/tarvex/nTarvexReplay.h"
#include "qvsrvru/tarvex/nTarvexSettings.h"
#include "tTarvexTestSupport.h"

namespace nTarvexTest
{
   namespace
   {
      using nlohmann::json;

      // One entry of a call's parameters or results. The helpers below build on it: a log is the
      // plain concatenation of the lines they return, and a test plays it back by making the
      // recorded calls again in their order.
      json record(const char* name, json value) { return json{{"name", name}, {"value", std::move(value)}}; }

      // One call line of a capture log.
      std::string line(uint32_t seq, const char* function, json parameters, json results, int32_t returnValue = 0,
                       const std::string& extendedErrorInfo = "")
      {
         // dump() writes no line breaks and escapes those inside the error text, so a call stays
         // on one line even with a long extendedErrorInfo. success follows from the return value:
         // 0 and above succeed, -200474 does not. Callers pass json::array() for an empty list,
         // because bare braces would make a null.
         return json{{"seq", seq},
                     {"time", "2026-01-05T10:00:00.000000Z"},
                     {"thread", 1},
                     {"function", function},
                     {"params", std::move(parameters)},
                     {"results", std::move(results)},
                     {"extendedErrorInfo", extendedErrorInfo},
                     {"retval", returnValue},
                     {"success", returnValue >= 0}}
                   .dump() +
                "\n";
      }

      // The name asked for is empty; the name and the handle the task got are results. Later lines
      // refer to the task by that handle.
      std::string create(uint32_t seq, const char* handle, const char* name)
      {
         return line(seq, "TarvexCreateTask", {record("taskName", "")},
                     {record("taskName", name), record("taskHandle", handle)});
      }
      std::string add(uint32_t seq, const char* handle, const char* channels, int32_t returnValue = 0)
      {
         return line(seq, "TarvexAddGlobalChansToTask", {record("taskHandle", handle), record("channelNames", channels)},
                     json::array(), returnValue);
      }
      std::string control(uint32_t seq, const char* handle, const char* action)
      {
         return line(seq, "TarvexTaskControl", {record("taskHandle", handle), record("action", action)}, json::array());
      }
      std::string readAnalog(uint32_t seq, const char* handle, json values)
      {
         // Taken first, because values is moved from below.
         const size_t count = values.size();
         return line(seq, "TarvexReadAnalogNChan1Samp1DF64", {record("taskHandle", handle), record("timeout", -1.0)},
                     {record("data.size", count), record("data", std::move(values)), record("numSampsPerChanRead", 1)});
      }
      // Unlike in a read, the values are parameters here, so a replay can compare them with what
      // the caller writes.
      std::string writeAnalog(uint32_t seq, const char* handle, json values)
      {
         const size_t count = values.size();
         return line(seq, "TarvexWriteAnalogNChan1Samp1DF64",
                     {record("taskHandle", handle), record("data.size", count), record("data", std::move(values))},
                     {record("numSampsPerChanWritten", 1)});
      }
      std::string clear(uint32_t seq, const char* handle)
      {
         return line(seq, "TarvexClearTask", {record("taskHandle", handle)}, json::array());
      }
      // Begins a new run: the calls after it belong to it, until the next such line. Calls before
      // the first one form run 0.
      std::string runRecord(const char* process) { return json{{"run", {{"process", process}, {"pid", 42}}}}.dump() + "\n"; }

      class tReplayTest : public tTarvexTest
      {
      protected:
         // Writes the log and starts its replay; a second call in a test starts afresh with the
         // log it is given. When the ASSERT fails it leaves only this helper, so the test itself
         // goes on.
         void replay(const std::string& log, int32_t run = nReplay::kLastRun, bool strict = false)
         {
            tStatus2 status;
            nReplay::start(nReplay::tOptions{writeScratchFile("capture.jsonl", log), run, strict}, status);
            ASSERT_EQ(status.getCode(), 0) << status.toString();
         }
      };

      // A task of one analog input, started, read twice and cleared.
      const std::string kAnalogSession = create(1, "0x10", "_unnamedTask<4>") + add(2, "0x10", "Level") +
                                         control(3, "0x10", "Tarvex_Val_Task_Start") +
                                         readAnalog(4, "0x10", {0.25}) + readAnalog(5, "0x10", {"nan"}) +
                                         clear(6, "0x10");

      // The task lives in a block because its end is the sixth call: create, add, start, two
      // reads, and the clear made when the task is destroyed. Hence the progress is looked at
      // after the block.
      TEST_F(tReplayTest, AnswersTheCallsOfATaskFromTheLog)
      {
         replay(kAnalogSession);
         {
            tTestTask task("Level");
            EXPECT_EQ(task.creation.getCode(), 0);
            EXPECT_EQ(task.name, "_unnamedTask<4>") << "the name the recorded task got";
            EXPECT_EQ(task.control(kTaskActionStart), 0);
            tStatus2 status;
            EXPECT_EQ(readF64(task.task, 1, status), std::vector<double>{0.25});
            const std::vector<double> second = readF64(task.task, 1, status);
            ASSERT_EQ(second.size(), 1u);
            // JSON has no NaN, so the log spells it as the text "nan". NaN is unequal to itself,
            // hence no comparison with a vector as for the first read.
            EXPECT_TRUE(std::isnan(second[0]));
            EXPECT_EQ(status.getCode(), 0) << status.toString();
            EXPECT_EQ(nTesting::liveTaskCount(), 0u) << "the simulation made no task";
         }
         const nReplay::tProgress progress = nReplay::progress();
         EXPECT_EQ(progress.recordedCalls, 6u);
         EXPECT_EQ(progress.replayedCalls, 6u);
         nReplay::finish();
         EXPECT_EQ(nReplay::progress().divergences, 0u);
      }

      TEST_F(tReplayTest, TheRunIsChosenByNumberAndIsTheLastOneWithout)
      {
         // Run 0 is the one add before the first run line. Run 1 holds the six calls of
         // kAnalogSession and a broken line. Run 2 holds a create, a clear and a function the
         // replay does not know.
         const std::string log = add(1, "0x1", "Before") + runRecord("first") + kAnalogSession + "{not json\n" +
                                 runRecord("second") + create(1, "0x20", "t") + clear(2, "0x20") +
                                 line(3, "TarvexSomethingNew", json::array(), json::array());
         // The unknown function is left out of calls(), which gives 2 and not 3 for the second
         // run. Run 0 has no process name and is not counted in runCount.
         struct tCase
         {
            int32_t run;
            size_t calls;
            const char* process;
         } cases[] = {{nReplay::kLastRun, 2, "second"}, {2, 2, "second"}, {1, 6, "first"}, {0, 1, ""}};
         for (const tCase& c : cases)
         {
            SCOPED_TRACE(c.run);
            replay(log, c.run);
            EXPECT_EQ(nReplay::calls().size(), c.calls);
            const nReplay::tRunInfo info = nReplay::runInfo();
            EXPECT_EQ(info.process, c.process);
            EXPECT_EQ(info.runCount, 2u);
         }
         // The last case replayed run 0, yet the broken line in run 1 is counted: skipped lines
         // are counted over the whole log.
         EXPECT_EQ(nReplay::runInfo().skippedLines, 1u);
         replay(log, 2);
         EXPECT_EQ(nReplay::runInfo().unknownCalls, 1u);

         for (int32_t missing : {3, -2})
         {
            tStatus2 status;
            nReplay::start(nReplay::tOptions{writeScratchFile("capture.jsonl", log), missing, false}, status);
            EXPECT_EQ(status.getCode(), kStatusReplayLogInvalid);
         }
         tStatus2 status;
         // A log that cannot be read gives the same code as a missing run, so the path in the text
         // is what tells them apart.
         nReplay::start(nReplay::tOptions{scratchFolder() + "absent.jsonl"}, status);
         EXPECT_EQ(status.getCode(), kStatusReplayLogInvalid);
         EXPECT_NE(std::string(status.getDescription()).find("absent.jsonl"), std::string::npos);
      }

      TEST_F(tReplayTest, TheSystemStoreHoldsTheChannelsTheLogNames)
      {
         // Level and Flow share a task; Setpoint is written; Switches is a
         // digital input of 10 lines; Pulses is a counter output by
         // frequency; Idle is only ever started.
         const std::string log =
            create(1, "0x1", "a") + add(2, "0x1", "Level") + add(3, "0x1", "Flow") + readAnalog(4, "0x1", {1, 2}) +
            create(5, "0x2", "b") + add(6, "0x2", "Setpoint") + writeAnalog(7, "0x2", {2.5}) +
            create(8, "0x3", "c") + add(9, "0x3", "Switches") +
            line(10, "TarvexReadDigitalU8", {record("taskHandle", "0x3")},
                 {record("data.size", 1), record("data", {3}), record("linesPerChannel", {10}),
                  record("lines", {1, 1, 0, 0, 0, 0, 0, 0, 0, 1})}) +
            create(11, "0x4", "d") + add(12, "0x4", "Pulses") +
            line(13, "TarvexWriteCtrFreqScalar",
                 {record("taskHandle", "0x4"), record("frequency", 1000), record("dutyCycle", 0.25)}, json::array()) +
            create(14, "0x5", "e") + add(15, "0x5", "Idle") + control(16, "0x5", "Tarvex_Val_Task_Start");
         // A channel's type is derived from the calls made on its task. The two values of the
         // analog read cover Level and Flow; the write makes Setpoint an output;
         // TarvexWriteCtrFreqScalar gives Pulses its frequency form. Idle's task has neither a
         // read nor a write, so analog input is only a guess.
         replay(log);

         struct tExpected
         {
            const char* name;
            tChannelType type;
            uint32_t lines;
            int32_t outputType;
            // One device per task, numbered in the order of the creates, so Level and Flow share
            // the first.
            const char* device;
            // True for Switches as well as Idle: a digital read with its line counts still leaves
            // the channel marked as guessed.
            bool guessed;
         } expected[] = {
            {"Level", kChannelTypeAnalogInput, 0, 0, "Replay Device 1", false},
            {"Flow", kChannelTypeAnalogInput, 0, 0, "Replay Device 1", false},
            {"Setpoint", kChannelTypeAnalogOutput, 0, 0, "Replay Device 2", false},
            {"Switches", kChannelTypeDigitalInput, 10, 0, "Replay Device 3", true},
            {"Pulses", kChannelTypeCounterOutput, 0, kCOOutputFrequency, "Replay Device 4", false},
            {"Idle", kChannelTypeAnalogInput, 0, 0, "Replay Device 5", true},
         };
         const std::vector<nReplay::tChannel> channels = nReplay::channels();
         ASSERT_EQ(channels.size(), std::size(expected));
         for (size_t i = 0; i < channels.size(); ++i)
         {
            SCOPED_TRACE(expected[i].name);
            EXPECT_EQ(channels[i].name, expected[i].name);
            EXPECT_EQ(channels[i].type, expected[i].type);
            EXPECT_EQ(channels[i].lines, expected[i].lines);
            EXPECT_EQ(channels[i].outputType, expected[i].outputType);
            EXPECT_EQ(channels[i].device, expected[i].device);
            EXPECT_EQ(channels[i].typeGuessed, expected[i].guessed);
         }

         // The framework's store is that store while the replay runs.
         tStatus2 status;
         iStorageSession* session = tStorageSessionBuilderAndBroker::getSession(tURL(), status);
         tChannelSpecificationVector specifications;
         {
            tStorageSessionSpecReaderWithLock reader(session, status);
            reader.appendAllChannelSpecifications(specifications, status);
         }
         tStorageSessionBuilderAndBroker::releaseSession(session, status);
         ASSERT_EQ(specifications.size(), channels.size());
         EXPECT_EQ(specifications[3].getNameRef(), wide("Switches"));
         EXPECT_EQ(specifications[3].getChannelType(status), kChannelTypeDigitalInput);
         EXPECT_EQ(status.getCode(), 0);

         nReplay::stop();
         EXPECT_EQ(nTesting::taskOfChannel("Switches"), "");
         // Sine is not in the log, so making this task shows that the replay's store is no longer
         // used.
         tTestTask simulated("Sine");
         EXPECT_EQ(simulated.creation.getCode(), 0) << "the default store is back";
      }

      TEST_F(tReplayTest, ARecordedErrorComesBackWithItsCodeTextAndPlace)
      {
         const std::string described = describeCode(kStatusReadTimeout);
         // The recorded text wraps the error's own sentence: before it stands the general text of
         // the code, after it the task name and the status code. Only the middle sentence is
         // expected as the description. statusRecordedBy is split at its commas into component,
         // source file and line: "tarvex", "tTaskReader" and 52.
         const std::string log =
            create(1, "0x1", "t") + add(2, "0x1", "Level") +
            line(3, "TarvexReadAnalogNChan1Samp1DF64", {record("taskHandle", "0x1")},
                 {record("data.size", 1), record("data", {0.0}), record("numSampsPerChanRead", 0),
                  record("statusRecordedBy", "tarvex, tTaskReader, line 52")},
                 kStatusReadTimeout, described + "\nThe read of the task 't' timed out.\nTask Name: t\nStatus Code: -200474") +
            // An edited line: another code, a text of its own, no place.
            line(4, "TarvexReadAnalogNChan1Samp1DF64", {record("taskHandle", "0x1")}, json::array(), -201003,
                 "The rack fell off the wall.") +
            clear(5, "0x1");
         replay(log);
         tTestTask task("Level");

         tStatus2 first;
         readF64(task.task, 1, first);
         EXPECT_EQ(first.getCode(), kStatusReadTimeout);
         EXPECT_STREQ(first.getDescription(), "The read of the task 't' timed out.");
         EXPECT_STREQ(first.getComponent(), "tarvex");
         EXPECT_STREQ(first.getSourceFile(), "tTaskReader");
         EXPECT_EQ(first.getLine(), 52);

         tStatus2 second;
         const std::vector<double> untouched = readF64(task.task, 1, second);
         EXPECT_EQ(untouched, std::vector<double>{-999.0}) << "a failed read delivers nothing";
         EXPECT_EQ(second.getCode(), -201003);
         EXPECT_STREQ(second.getDescription(), "The rack fell off the wall.");
         EXPECT_STREQ(second.getSourceFile(), "capture log");
         // The create, the add and the timed-out read take one line each, so the edited call is on
         // the fourth.
         EXPECT_EQ(second.getLine(), 4) << "the call's line in the log";
      }

      // The same calls made against logs that differ from them in one place.
      struct tDivergenceCase
      {
         // Also becomes the last part of the test's name, so it has to be unique and made of
         // letters, digits or underscores.
         const char* name;
         std::string log;
         size_t divergences;
         // Text of the log's call: the function and its values without the task handle. Empty when
         // no divergence is due.
         const char* expected;
         // Text of the caller's call, or "(none)" when the log has a call that the caller did not
         // make.
         const char* made;
      };

      class tDivergenceTest : public tReplayTest, public testing::WithParamInterface<tDivergenceCase>
      {
      };

      // The calls made are the same for every case: create, add Level, start, two reads, and the
      // clear at the end of the block. The block has to close before finish(), or the recorded
      // clear would still be unanswered.
      TEST_P(tDivergenceTest, IsRecordedWithTheCallExpectedAndTheCallMade)
      {
         replay(GetParam().log);
         {
            tTestTask task("Level");
            task.control(kTaskActionStart);
            tStatus2 status;
            readF64(task.task, 1, status);
            readF64(task.task, 1, status);
            EXPECT_EQ(status.getCode(), 0) << "a divergence does not fail the call";
         }
         nReplay::finish();
         EXPECT_EQ(nReplay::progress().divergences, GetParam().divergences);
         const std::vector<nReplay::tDivergence> divergences = nReplay::divergences();
         ASSERT_EQ(divergences.size(), GetParam().divergences);
         if (divergences.empty()) return;
         EXPECT_EQ(divergences[0].expected, GetParam().expected);
         EXPECT_EQ(divergences[0].made, GetParam().made);
         EXPECT_EQ(divergences[0].task, "_unnamedTask<4>");
      }

      const std::string kCreated = create(1, "0x10", "_unnamedTask<4>");
      const std::string kStart = control(3, "0x10", "Tarvex_Val_Task_Start");

      // If the call made stands later in the log, as the start does behind the Reserve, the lines
      // before it are passed over and made is "(none)". If it does not but the function is the
      // same, both calls are used up and the divergence has both texts. If the log lacks the call,
      // as with a second read when the clear is next, the log stays where it is and the later
      // clear still matches. Each way keeps the rest in step, so one difference gives one
      // divergence.
      INSTANTIATE_TEST_SUITE_P(
         OneDifference, tDivergenceTest,
         testing::Values(
            tDivergenceCase{"None", kAnalogSession, 0, "", ""},
            tDivergenceCase{"OtherParameters",
                            kCreated + add(2, "0x10", "Level") + control(3, "0x10", "Tarvex_Val_Task_Verify") +
                               readAnalog(4, "0x10", {1}) + readAnalog(5, "0x10", {2}) + clear(6, "0x10"),
                            1, "TarvexTaskControl(action=Tarvex_Val_Task_Verify)",
                            "TarvexTaskControl(action=Tarvex_Val_Task_Start)"},
            tDivergenceCase{"ACallNotMade",
                            kCreated + add(2, "0x10", "Level") + control(3, "0x10", "Tarvex_Val_Task_Reserve") +
                               kStart + readAnalog(4, "0x10", {1}) + readAnalog(5, "0x10", {2}) + clear(6, "0x10"),
                            1, "TarvexTaskControl(action=Tarvex_Val_Task_Reserve)", "(none)"},
            tDivergenceCase{"ACallTheLogLacks",
                            kCreated + add(2, "0x10", "Level") + kStart + readAnalog(4, "0x10", {1}) +
                               clear(6, "0x10"),
                            1, "TarvexClearTask()", "TarvexReadAnalogNChan1Samp1DF64(data.size=1)"},
            tDivergenceCase{"ACallLeftAtTheEnd",
                            kCreated + add(2, "0x10", "Level") + kStart + readAnalog(4, "0x10", {1}) +
                               readAnalog(5, "0x10", {2}) + readAnalog(6, "0x10", {3}) + clear(7, "0x10"),
                            1, "TarvexReadAnalogNChan1Samp1DF64(data.size=1)", "(none)"},
            tDivergenceCase{"AnotherChannel",
                            kCreated + add(2, "0x10", "Flow") + kStart + readAnalog(4, "0x10", {1}) +
                               readAnalog(5, "0x10", {2}) + clear(6, "0x10"),
                            1, "TarvexAddGlobalChansToTask(channelNames=\"Flow\")",
                            "TarvexAddGlobalChansToTask(channelNames=\"Level\")"}),
         [](const testing::TestParamInfo<tDivergenceCase>& param) { return std::string(param.param.name); });

      // The log has a verify where the caller starts the task. The start itself already fails, and
      // so does the read after it, although the log has a read that would match. The count stays
      // at 1, because the calls made after the stop add no divergences.
      TEST_F(tReplayTest, StrictModeStopsAtTheFirstDivergence)
      {
         const std::string log = kCreated + add(2, "0x10", "Level") + control(3, "0x10", "Tarvex_Val_Task_Verify") +
                                 readAnalog(4, "0x10", {1}) + clear(5, "0x10");
         replay(log, nReplay::kLastRun, true);
         tTestTask task("Level");
         EXPECT_EQ(task.control(kTaskActionStart), kStatusReplayStopped);
         tStatus2 status;
         readF64(task.task, 1, status);
         EXPECT_EQ(status.getCode(), kStatusReplayStopped);
         const nReplay::tProgress progress = nReplay::progress();
         EXPECT_TRUE(progress.stopped);
         EXPECT_EQ(progress.divergences, 1u);
      }

      TEST_F(tReplayTest, WritesAreCheckedAgainstTheRecordedValues)
      {
         const std::string log = create(1, "0x1", "t") + add(2, "0x1", "Setpoint") + writeAnalog(3, "0x1", {2.5}) +
                                 writeAnalog(4, "0x1", {1.0}) + clear(5, "0x1");
         replay(log);
         {
            tTestTask task("Setpoint");
            tStatus2 status;
            writeF64(task.task, {2.5}, status);
            // Differs from the recorded 1.0, but the write still succeeds: outside strict mode a
            // divergence is noted and the call goes on.
            writeF64(task.task, {1.5}, status);
            EXPECT_EQ(status.getCode(), 0);
         }
         const std::vector<nReplay::tDivergence> divergences = nReplay::divergences();
         ASSERT_EQ(divergences.size(), 1u);
         EXPECT_EQ(divergences[0].expected, "TarvexWriteAnalogNChan1Samp1DF64(data.size=1, data=[1])");
         EXPECT_EQ(divergences[0].made, "TarvexWriteAnalogNChan1Samp1DF64(data.size=1, data=[1.5])");
         EXPECT_EQ(divergences[0].seq, 4u);
      }

      TEST_F(tReplayTest, DigitalLinesAreReplayedAndChecked)
      {
         // Inputs of 3 and 10 lines, with every line recorded; an output from
         // an older log that kept only the one-byte summary of its lines.
         const std::string log =
            create(1, "0x1", "in") + add(2, "0x1", "Low,High") +
            line(3, "TarvexReadDigitalU8", {record("taskHandle", "0x1")},
                 {record("data.size", 2), record("data", {5, 2}), record("linesPerChannel", {3, 10}),
                  record("lines", {1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1})}) +
            create(4, "0x2", "out") + add(5, "0x2", "Port") +
            line(6, "TarvexWriteDigitalU8", {record("taskHandle", "0x2"), record("data.size", 1), record("data", {6})},
                 json::array()) +
            clear(8, "0x2") + clear(9, "0x1");
         replay(log);
         // Made before output and so destroyed after it, which is the order of the two clears at
         // the end of the log.
         tTestTask inputs("Low,High");
         tStatus2 status;
         EXPECT_EQ(readLines(inputs.task, {"Low", "High"}, status),
                   (std::vector<std::vector<uint8_t>>{{1, 0, 1}, {0, 1, 0, 0, 0, 0, 0, 0, 1, 1}}));

         tTestTask output("Port");
         EXPECT_EQ(output.task->getWriter()->getScaledChannelWidth(wide("Port"), kScaledFormatDigitalLineBytes, status),
                   8u) << "lines the log does not tell: the eight of the summary";
         writeLines(output.task, {"Port"}, {{0, 1, 1, 0, 0, 0, 0, 0}}, status);
         EXPECT_EQ(status.getCode(), 0) << status.toString();
         EXPECT_EQ(nReplay::progress().divergences, 0u);
      }

      TEST_F(tReplayTest, CounterCallsAnswerTheirValuesAndCheckThePulse)
      {
         // Attribute calls record the value together with the attribute's number, a get in its
         // results and a set in its parameters. The task with Edges is created after the one with
         // Pulses is cleared, so the test has to close the first block before it makes the second
         // task.
         const std::string log =
            create(1, "0x1", "co") + add(2, "0x1", "Pulses") +
            line(3, "TarvexGetCOOutputType", {record("taskHandle", "0x1")},
                 {record("*data", {{"attribute", kAttributeCOOutputType}, {"value", kCOOutputFrequency}})}) +
            line(4, "TarvexSetSampTimingType",
                 {record("taskHandle", "0x1"), record("data", {{"attribute", 4935}, {"value", kSampleTimingImplicit}})},
                 json::array()) +
            line(5, "TarvexWriteCtrFreqScalar",
                 {record("taskHandle", "0x1"), record("frequency", 500.0), record("dutyCycle", 0.25)}, json::array()) +
            clear(6, "0x1") + create(7, "0x2", "ci") + add(8, "0x2", "Edges") +
            line(9, "TarvexReadCtr1Chan1SampF64", {record("taskHandle", "0x2"), record("timeout", 10.0)},
                 {record("data", 17.0), record("numSampsPerChanRead", 1)}) +
            clear(10, "0x2");
         replay(log);
         {
            tTestTask pulses("Pulses");
            tStatus2 status;
            // Answered from the recorded get, and made first because the log has it right after
            // the add.
            EXPECT_EQ(attributeValue<int32_t>(pulses.task, kAttributeCOOutputType, status), kCOOutputFrequency);
            nPAL::tVector<tAttributeBase*> timing;
            getTimingAttributePtrList(pulses.task, tStringList(), kAttributeSampleTimingType, timing, status);
            ASSERT_EQ(timing.size(), 1u);
            // The log has kSampleTimingImplicit here; this is the one difference the test plants.
            setAttribute<int32_t>(pulses.task, timing.front(), kSampleTimingOnDemand, status);
            // Handed over as raw memory, so the fields have to stand in the order the format
            // names: duty cycle, then frequency. The log lists them the other way round, and still
            // no divergence is expected.
            struct
            {
               double dutyCycle;
               double frequency;
            } pair{0.25, 500.0};
            tInterleavedStrategy strategy(kScaledFormatCounterDutyCycleFrequency, &pair, sizeof pair);
            uint32_t written = 0;
            pulses.task->getWriter()->write(kTransferKindCounter, 1, strategy, written, status);
            EXPECT_EQ(written, 1u);
            EXPECT_EQ(status.getCode(), 0) << status.toString();
         }
         const std::vector<nReplay::tDivergence> divergences = nReplay::divergences();
         ASSERT_EQ(divergences.size(), 1u) << "the timing type set differs from the log";
         // For a set, the text shows the value alone, here kSampleTimingOnDemand, without the
         // attribute's number.
         EXPECT_EQ(divergences[0].made, "TarvexSetSampTimingType(data=10390)");

         tTestTask edges("Edges");
         iTaskReader* reader = edges.task->getReader();
         ASSERT_NE(reader, nullptr);
         tStatus2 status;
         setAttribute<double>(edges.task, reader->getAttribute(kAttributeReadTimeout), 10.0, status);
         // The transfer kind leads to the counter read. The log's data is a lone number here, not
         // an array, and comes back as one value.
         EXPECT_EQ(readF64(edges.task, 1, status, kTransferKindCounter), std::vector<double>{17.0});
         EXPECT_EQ(nReplay::progress().divergences, 1u);
      }

      TEST_F(tReplayTest, AHandleUsedAgainNamesTheTaskCreatedLast)
      {
         // Both tasks have the handle 0x1. From the second create on it means "second", so Flow
         // and the value 4.5 belong to that task.
         const std::string log = create(1, "0x1", "first") + add(2, "0x1", "Level") + clear(3, "0x1") +
                                 create(4, "0x1", "second") + add(5, "0x1", "Flow") + readAnalog(6, "0x1", {4.5}) +
                                 clear(7, "0x1");
         replay(log);
         EXPECT_EQ(nReplay::recordedTasks(), (std::vector<std::string>{"first", "second"}));
         {
            // Made and cleared at once, because the log has the first task cleared before the
            // second is created.
            tTestTask first("Level");
         }
         tTestTask second("Flow");
         EXPECT_EQ(second.name, "second");
         tStatus2 status;
         EXPECT_EQ(readF64(second.task, 1, status), std::vector<double>{4.5});
         EXPECT_EQ(nReplay::progress().divergences, 0u);
      }

      TEST_F(tReplayTest, SettingsThatNameALogStartTheReplay)
      {
         writeScratchFile("capture.jsonl", kAnalogSession);
         const std::string settings = writeScratchFile(
            "tarvex.json", R"({ "replay": { "log": "capture.jsonl", "run": 0, "strict": true } })");
         {
            nQVTest::tCapturedTrace trace;
            ASSERT_TRUE(nSettings::loadSettingsFile(settings.c_str()));
            // The message is built only when the check fails, so front() is not called on an empty
            // list.
            EXPECT_TRUE(trace.lines().empty()) << "every replay setting is known: " << trace.lines().front();
         }
         EXPECT_TRUE(nReplay::isActive());
         EXPECT_EQ(nReplay::runInfo().run, 0);
         {
            tTestTask task("Level");
            EXPECT_EQ(task.name, "_unnamedTask<4>");
         }

         nTesting::resetAll();
         EXPECT_FALSE(nReplay::isActive());
         ASSERT_TRUE(nSettings::loadSettingsFile(writeScratchFile("plain.json", "{}").c_str()));
         EXPECT_FALSE(nReplay::isActive()) << "no replay unless a setting names a log";
      }
   }
}
