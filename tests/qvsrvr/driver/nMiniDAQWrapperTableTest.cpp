// Behaviour that all 26 wrappers share, over one table of cases: the order
// of their capture records, what each does with a status that already holds
// an error, and what capture costs while it is off.
#include <gtest/gtest.h>

#include <functional>

#include "tDriverTestFixture.h"

namespace nQVTest
{
   namespace
   {
      using namespace nQVSRVR100::nMiniDAQ;
      using nTarvex::tStringList;

      // The arguments of the calls, with room for what they read and write.
      struct tArguments
      {
         // Filled in by the TarvexCreateTask case; the other cases work on the fixture's task
         // directly.
         tTask* created = nullptr;
         tCaseInsensitiveBasicString taskName;
         tCaseInsensitiveBasicString projectURL;
         // Two entries, one for each of the two channels that prepareTask() gives the reader and
         // the writer.
         tF64Vector analog{1.5, 2.5};
         double counter = 0.0;
         uint8_t lines0[8] = {};
         uint8_t lines1[8] = {};
         // One buffer per channel. Eight bytes hold the wider channel, which has 8 lines at one
         // byte per line; the other channel has 4 lines to deliver.
         tBufferVector digital{lines0, lines1};
         // Has to stay in step with the channel widths 4 and 8 that prepareTask() sets.
         tU32Vector linesPerChannel{4, 8};
         uint32_t u32 = 0;
         int32_t i32 = 0;
         double f64 = 0.0;
         tStringList channelList;
         tStringVector channelVector{tCaseInsensitiveBasicString(u"ai0")};
      };

      // One row of the table and the parameter type of the tests below. The expected lists are
      // compared whole, so the order of the names counts as much as the names, and a wrapper that
      // gains or loses a record needs its row changed.
      struct tWrapperCase
      {
         const char* name;
         // True where the wrapper gives up on an incoming error before it records anything or
         // calls the framework. The failed-status test returns early for such rows, so their
         // driverCallsOnFailedStatus is left empty and is not compared.
         bool preChecked;
         std::vector<std::string> parameters;
         std::vector<std::string> results;   // before "retval"
         // Journal names in call order. The fakes note their name before they look at the status,
         // so a call that then does nothing is listed too. For a row that is not preChecked, as
         // with the write wrappers, an empty list demands that no journalled function is reached.
         std::vector<std::string> driverCallsOnFailedStatus;
         // Runs after prepareTask(), so a lambda can still adapt the fake task to its wrapper, as
         // the counter cases do when they cut the channels down to one.
         std::function<void(nFakeTarvex::tFakeTask&, tArguments&, tStatus2&)> call;
      };

      // These lists serve the ten channel attribute getters at the end of the table, which differ
      // in attribute and value type but not in what they record.
      const std::vector<std::string> kGetterParameters{"taskHandle", "channel"};
      const std::vector<std::string> kGetterResults{"*data", "extendedErrorInfo"};
      // Both functions are entered even with a failed status; each returns after its journal
      // entry, so no attribute is looked up.
      const std::vector<std::string> kGetterDriverCalls{"verifyAttributes", "getChannelAttributeList"};
      const std::vector<std::string> kWriteResults{"numSampsPerChanWritten", "extendedErrorInfo"};

      // Builds the table at the first call and returns the same object from then on. A new row is
      // picked up by all three tests; any attribute its wrapper looks up must also be set up in
      // prepareTask(), or the two tests that expect status 0 can fail.
      const std::vector<tWrapperCase>& wrapperCases()
      {
         using tTask_ = nFakeTarvex::tFakeTask;
         static const std::vector<tWrapperCase> cases{
            {"TarvexCreateTask", true, {"taskName"}, {"taskName", "taskHandle", "extendedErrorInfo"}, {},
             [](tTask_& task, tArguments& a, tStatus2& s) {
                // MAPICreateTask hands out this task and fails with kFakeUnknownTask when none was
                // set. Setting it leaves no journal entry, so the failed-status test still finds
                // the journal empty.
                nFakeTarvex::setTaskToCreate(&task);
                TarvexCreateTask(&a.created, a.taskName, a.projectURL, s);
             }},
            {"TarvexAddGlobalChansToTask", true, {"taskHandle", "channelNames"}, {"extendedErrorInfo"}, {},
             [](tTask_& task, tArguments&, tStatus2& s) { TarvexAddGlobalChansToTask(&task, u"Dev1/ai0", s); }},
            {"TarvexTaskControl", true, {"taskHandle", "action"}, {"extendedErrorInfo"}, {},
             [](tTask_& task, tArguments&, tStatus2& s) { TarvexTaskControl(&task, Tarvex_Val_Task_Start, s); }},
            {"TarvexClearTask", false, {"taskHandle"}, {"extendedErrorInfo"}, {"MAPIDestroyTask"},
             [](tTask_& task, tArguments&, tStatus2& s) { TarvexClearTask(&task, s); }},
            {"TarvexReadAnalogNChan1Samp1DF64", true, {"taskHandle", "timeout"},
             {"data.size", "data", "numSampsPerChanRead", "extendedErrorInfo"}, {},
             [](tTask_& task, tArguments& a, tStatus2& s) { TarvexReadAnalogNChan1Samp1DF64(&task, a.analog, s); }},
            {"TarvexReadCtr1Chan1SampF64", true, {"taskHandle", "timeout"},
             {"data", "numSampsPerChanRead", "extendedErrorInfo"}, {},
             [](tTask_& task, tArguments& a, tStatus2& s) {
                // The result is a single double, so the two channels from prepareTask() are cut to
                // one; the channel that stays holds the value 1.0.
                task.reader.channels.resize(1);
                TarvexReadCtr1Chan1SampF64(&task, 0.5, a.counter, s);
             }},
            {"TarvexReadDigitalU8", true, {"taskHandle", "numSampsPerChan", "timeout"},
             {"data.size", "data", "linesPerChannel", "lines", "numSampsPerChanRead", "extendedErrorInfo"}, {},
             [](tTask_& task, tArguments& a, tStatus2& s) {
                // The 2 agrees with the two buffers in a.digital and the two entries of
                // a.linesPerChannel.
                TarvexReadDigitalU8(&task, a.digital, 2, a.linesPerChannel, s);
             }},
            {"TarvexWriteAnalogNChan1Samp1DF64", false, {"taskHandle", "timeout", "autoStart", "data.size", "data"},
             kWriteResults, {},
             [](tTask_& task, tArguments& a, tStatus2& s) { TarvexWriteAnalogNChan1Samp1DF64(&task, a.analog, s); }},
            {"TarvexWriteDigitalU8", false,
             {"taskHandle", "timeout", "autoStart", "data.size", "data", "linesPerChannel", "lines"}, kWriteResults, {},
             [](tTask_& task, tArguments& a, tStatus2& s) {
                // The writer channels are 4 and 8 wide, so the fake scalers take 4 and 8 bytes
                // from the two buffers.
                TarvexWriteDigitalU8(&task, a.digital, 2, a.linesPerChannel, s);
             }},
            {"TarvexWriteCtrFreqScalar", false, {"taskHandle", "timeout", "autoStart", "frequency", "dutyCycle"},
             kWriteResults, {},
             [](tTask_& task, tArguments&, tStatus2& s) {
                // One frequency and duty cycle pair feeds one channel, so the second writer
                // channel has to go.
                task.writer.channels.resize(1);
                TarvexWriteCtrFreqScalar(&task, 100.0, 0.5, s);
             }},
            {"TarvexWriteCtrTimeScalar", false, {"taskHandle", "timeout", "autoStart", "highTime", "lowTime"},
             kWriteResults, {},
             [](tTask_& task, tArguments&, tStatus2& s) {
                task.writer.channels.resize(1);
                TarvexWriteCtrTimeScalar(&task, 0.01, 0.02, s);
             }},
            {"TarvexWriteCtrTicksScalar", false, {"taskHandle", "timeout", "autoStart", "highTicks", "lowTicks"},
             kWriteResults, {},
             [](tTask_& task, tArguments&, tStatus2& s) {
                // As with the other counter writes, a single pair of values calls for a single
                // channel.
                task.writer.channels.resize(1);
                TarvexWriteCtrTicksScalar(&task, 10, 20, s);
             }},
            {"TarvexSetSampTimingType", true, {"taskHandle", "data"}, {"extendedErrorInfo"}, {},
             [](tTask_& task, tArguments&, tStatus2& s) {
                // Relies on the timing attribute that prepareTask() stores under
                // kAttributeSampleTimingType; the fake would otherwise return an empty attribute
                // list.
                TarvexSetSampTimingType(&task, nTarvex::kSampleTimingImplicit, s);
             }},
            {"TarvexSetSampQuantSampMode", true, {"taskHandle", "data"}, {"extendedErrorInfo"}, {},
             [](tTask_& task, tArguments&, tStatus2& s) {
                TarvexSetSampQuantSampMode(&task, nTarvex::kSampleModeContinuous, s);
             }},
            {"TarvexSetReadChannelsToRead", true, {"taskHandle", "channelNames"}, {"extendedErrorInfo"}, {},
             [](tTask_& task, tArguments& a, tStatus2& s) { TarvexSetReadChannelsToRead(&task, a.channelVector, s); }},
            {"TarvexGetTaskChannels", false, {"taskHandle"}, {"channel", "extendedErrorInfo"}, {"get1273"},
             [](tTask_& task, tArguments& a, tStatus2& s) { TarvexGetTaskChannels(&task, a.channelList, s); }},
            {"TarvexGetDOInvertLines", false, kGetterParameters, kGetterResults, kGetterDriverCalls,
             [](tTask_& task, tArguments& a, tStatus2& s) { TarvexGetDOInvertLines(&task, a.channelList, a.u32, s); }},
            {"TarvexGetDINumLines", false, kGetterParameters, kGetterResults, kGetterDriverCalls,
             [](tTask_& task, tArguments& a, tStatus2& s) { TarvexGetDINumLines(&task, a.u32, s); }},
            {"TarvexGetDONumLines", false, kGetterParameters, kGetterResults, kGetterDriverCalls,
             [](tTask_& task, tArguments& a, tStatus2& s) { TarvexGetDONumLines(&task, a.u32, s); }},
            {"TarvexGetCOOutputType", false, kGetterParameters, kGetterResults, kGetterDriverCalls,
             [](tTask_& task, tArguments& a, tStatus2& s) { TarvexGetCOOutputType(&task, a.i32, s); }},
            {"TarvexGetCOPulseHighTicks", false, kGetterParameters, kGetterResults, kGetterDriverCalls,
             [](tTask_& task, tArguments& a, tStatus2& s) { TarvexGetCOPulseHighTicks(&task, a.u32, s); }},
            {"TarvexGetCOPulseLowTicks", false, kGetterParameters, kGetterResults, kGetterDriverCalls,
             [](tTask_& task, tArguments& a, tStatus2& s) { TarvexGetCOPulseLowTicks(&task, a.u32, s); }},
            {"TarvexGetCOPulseHighTime", false, kGetterParameters, kGetterResults, kGetterDriverCalls,
             [](tTask_& task, tArguments& a, tStatus2& s) { TarvexGetCOPulseHighTime(&task, a.f64, s); }},
            {"TarvexGetCOPulseLowTime", false, kGetterParameters, kGetterResults, kGetterDriverCalls,
             [](tTask_& task, tArguments& a, tStatus2& s) { TarvexGetCOPulseLowTime(&task, a.f64, s); }},
            {"TarvexGetCOPulseDutyCyc", false, kGetterParameters, kGetterResults, kGetterDriverCalls,
             [](tTask_& task, tArguments& a, tStatus2& s) { TarvexGetCOPulseDutyCyc(&task, a.f64, s); }},
            {"TarvexGetCOPulseFreq", false, kGetterParameters, kGetterResults, kGetterDriverCalls,
             [](tTask_& task, tArguments& a, tStatus2& s) { TarvexGetCOPulseFreq(&task, a.f64, s); }},
         };
         return cases;
      }

      // GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
      // tWrapperCase. It makes messages show the wrapper's name instead of a dump of the object's
      // bytes.
      void PrintTo(const tWrapperCase& testCase, std::ostream* out) { *out << testCase.name; }

      // Runs each test once per row, with a new fixture each time, so changes that one case makes
      // to the task or the arguments do not reach the next.
      class tWrapperTableTest : public tDriverTest, public testing::WithParamInterface<tWrapperCase>
      {
      protected:
         // A task on which every wrapper succeeds.
         void prepareTask()
         {
            // Comes first because it replaces the whole channel list; lines and widths set before
            // it would be lost.
            setReaderValues({1.0, 2.0});
            // The lines serve the digital read, while the values 1.0 and 2.0 serve the analog and
            // counter reads. Width and number of lines agree in both channels.
            task.reader.channels[0].lines = {1, 0, 1, 0};
            task.reader.channels[0].width = 4;
            task.reader.channels[1].lines = {1, 1, 1, 1, 0, 0, 0, 0};
            task.reader.channels[1].width = 8;
            // makeAttribute() keeps the attribute on the heap and the fixture owns it, so this
            // pointer stays valid when more attributes are added.
            task.reader.timeoutAttribute = &makeAttribute<double>(nTarvex::kAttributeReadTimeout);
            task.writer.channels.assign(2, nFakeTarvex::tFakeScaler{});
            task.writer.channels[0].width = 4;
            task.writer.channels[1].width = 8;
            // Timing attributes are held as a list per identifier, here with one entry, whereas a
            // read attribute is a single pointer.
            task.timingAttributes[nTarvex::kAttributeSampleTimingType] = {
               &makeAttribute<int32_t>(nTarvex::kAttributeSampleTimingType)};
            task.timingAttributes[nTarvex::kAttributeSampleQuantityMode] = {
               &makeAttribute<int32_t>(nTarvex::kAttributeSampleQuantityMode)};
            // Without this entry getReadAttributePtr() fails with kFakeNoReadAttribute.
            task.readAttributes[nTarvex::kAttributeReadChannelsToRead] =
               &makeAttribute<tStringVector>(nTarvex::kAttributeReadChannelsToRead);
            // The attributes are grouped by value type, which must match the type the getter
            // reads: uint32_t here, int32_t for the output type, double for times, duty cycle and
            // frequency.
            for (uint32_t identifier : {nTarvex::kAttributeDOInvertLines, nTarvex::kAttributeDINumLines,
                                        nTarvex::kAttributeDONumLines, nTarvex::kAttributeCOPulseHighTicks,
                                        nTarvex::kAttributeCOPulseLowTicks})
            {
               addChannelAttribute<uint32_t>(identifier, u"ch0", 3);
            }
            addChannelAttribute<int32_t>(nTarvex::kAttributeCOOutputType, u"ch0", nTarvex::kCOOutputTime);
            // The value 0.5 is arbitrary for these tests, which check names, positions and status
            // but not the data read.
            for (uint32_t identifier : {nTarvex::kAttributeCOPulseHighTime, nTarvex::kAttributeCOPulseLowTime,
                                        nTarvex::kAttributeCOPulseDutyCycle, nTarvex::kAttributeCOPulseFrequency})
            {
               addChannelAttribute<double>(identifier, u"ch0", 0.5);
            }
         }

         tArguments arguments;
      };

      // Checks the full sequence of one successful call. TarvexReadDigitalU8, for example, has
      // three parameters at positions 0 to 2 and ends them at 3; its six results take 0 to 5, the
      // return value 6 and the end of the returns 7.
      TEST_P(tWrapperTableTest, RecordsItsParametersAndResultsInOrder)
      {
         const tWrapperCase& wrapper = GetParam();
         prepareTask();
         switchCaptureOn();
         wrapper.call(task, arguments, status);
         EXPECT_EQ(status.getCode(), 0) << status.toString();

         // One call asks for one cookie. The size is asserted, not expected, because the next line
         // reads the first element.
         const auto cookies = records(tKind::kGetCookie);
         ASSERT_EQ(cookies.size(), 1u);
         EXPECT_EQ(cookies[0].name, wrapper.name);
         EXPECT_EQ(recordNames(tKind::kParameter), wrapper.parameters);
         EXPECT_EQ(recordNames(tKind::kResult), wrapper.results);

         const auto parameters = records(tKind::kParameter);
         // Positions start again at 0 for the results, so the two kinds are checked separately.
         for (uint32_t i = 0; i < parameters.size(); ++i) EXPECT_EQ(parameters[i].position, i);
         const auto results = records(tKind::kResult);
         for (uint32_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i].position, i);
         ASSERT_EQ(records(tKind::kEndParameters).size(), 1u);
         EXPECT_EQ(records(tKind::kEndParameters)[0].position, parameters.size());
         // The return value is numbered as if it were one more result, which is why the closing
         // record below sits at size + 1.
         EXPECT_EQ(returnValue().position, results.size());
         ASSERT_EQ(records(tKind::kEndReturns).size(), 1u);
         EXPECT_EQ(records(tKind::kEndReturns)[0].position, results.size() + 1);
         // Ties the records to one call: apart from the cookie request itself, each event must
         // carry the same cookie.
         for (const tCaptureEvent& event : capture.events)
         {
            if (event.kind != tKind::kGetCookie)
            {
               EXPECT_EQ(event.cookie, capture.nextCookie);
            }
         }
      }

      // Covers both ways of treating an incoming error, chosen by preChecked. In either case the
      // caller must get its own error code back unchanged.
      TEST_P(tWrapperTableTest, WithAFailedStatusRecordsOrReturnsAtOnce)
      {
         const tWrapperCase& wrapper = GetParam();
         prepareTask();
         switchCaptureOn();
         // Set after the preparation and before the call, so the wrapper sees the error on entry.
         failStatus();
         wrapper.call(task, arguments, status);
         EXPECT_EQ(status.getCode(), kIncomingError);

         if (wrapper.preChecked)
         {
            // Capture is switched on here, so an empty event list shows that the wrapper left
            // before its first record.
            EXPECT_TRUE(capture.events.empty());
            EXPECT_TRUE(nFakeTarvex::journal().empty());
            return;
         }
         // The framework calls that run whatever the status holds, each of
         // which saw the incoming error; no read or write happens.
         EXPECT_EQ(nFakeTarvex::journalNames(), wrapper.driverCallsOnFailedStatus);
         // Shows that the wrapper passes the caller's error on to the framework instead of a fresh
         // status.
         for (const nFakeTarvex::tCall& call : nFakeTarvex::journal()) EXPECT_EQ(call.statusOnEntry, kIncomingError);
         EXPECT_EQ(task.writer.writes, 0);

         // The parameters are recorded in full although the call is bound to fail.
         EXPECT_EQ(recordNames(tKind::kParameter), wrapper.parameters);
         EXPECT_EQ(returnValue().as<int32_t>(), kIncomingError);
         EXPECT_EQ(returnValue().success, 0u);
         // The extended error information explains the incoming error; the
         // task is named except after it was cleared.
         const std::string explained = result("extendedErrorInfo").bytes;
         // MAPIDestroyTask marks the fake as destroyed even with a failed status, and
         // getTaskName() then finds no name. The others yield "Error -12345. Task Name: fake
         // task". getTaskName() returns at once on a fatal status, so the name can appear only if
         // it is asked for with a status other than the caller's.
         const std::string taskPart = std::string(wrapper.name) == "TarvexClearTask" ? "" : " Task Name: fake task";
         EXPECT_EQ(explained, "Error -12345." + taskPart);
      }

      // Leaves out switchCaptureOn(), so the diagnostics keep the defaults that the fixture's
      // reset() gave them.
      TEST_P(tWrapperTableTest, WithCaptureOffOnlyAsksTheFrameworkOnce)
      {
         const tWrapperCase& wrapper = GetParam();
         prepareTask();
         wrapper.call(task, arguments, status);
         EXPECT_EQ(status.getCode(), 0) << status.toString();
         EXPECT_TRUE(capture.events.empty());
         // The fake counts each query, so a wrapper that asked again, say once for parameters and
         // once for results, would give 2.
         EXPECT_EQ(nFakeTarvex::diagnostics().possiblyEnabledQueries, 1);
         // Building the error text is work for the capture alone and must not happen while it is
         // off.
         EXPECT_EQ(nFakeTarvex::diagnostics().errorReports, 0);
      }

      // The wrapper's name becomes the last part of the test name, as in
      // AllWrappers/tWrapperTableTest.WithCaptureOffOnlyAsksTheFrameworkOnce/TarvexClearTask.
      // GoogleTest therefore needs the names in the table to be unique and made of letters, digits
      // and underscores.
      INSTANTIATE_TEST_SUITE_P(AllWrappers, tWrapperTableTest, testing::ValuesIn(wrapperCases()),
                               [](const testing::TestParamInfo<tWrapperCase>& caseInfo) { return caseInfo.param.name; });
   }
}
