// The exact records of representative calls, and how the capture behaves
// when it is off, refused or short of memory.
#include <gtest/gtest.h>

#include <cstring>

#include "tDriverTestFixture.h"

namespace nQVTest
{
   namespace
   {
      using namespace nQVSRVR100::nMiniDAQ;

      using tCaptureTest = tDriverTest;

      // One record as a test expects it: kind, position, name, sizes, type.
      void expectRecord(const tCaptureEvent& event, tKind kind, uint32_t position, const char* name,
                        uint32_t elementSize, uint32_t totalSize, uint32_t typeCode)
      {
         // The checks sit in a shared helper, so a failure would show the same line for every
         // caller; the trace adds the name of the expected record.
         SCOPED_TRACE(name);
         EXPECT_EQ(event.kind, kind);
         EXPECT_EQ(event.position, position);
         EXPECT_EQ(event.name, name);
         EXPECT_EQ(event.elementSize, elementSize);
         EXPECT_EQ(event.totalSize, totalSize);
         EXPECT_EQ(event.typeCode, typeCode);
         // The cookie ties a record to its call, so this helper fits just the records of calls
         // that were given cookie 41.
         EXPECT_EQ(event.cookie, 41u);
      }

      // Copies the recorded bytes into doubles, since a byte string promises no alignment for
      // them. The count is rounded down: 24 bytes give 3 values, and a remainder shorter than 8
      // bytes would be dropped.
      std::vector<double> doublesOf(const tCaptureEvent& event)
      {
         std::vector<double> values(event.bytes.size() / sizeof(double));
         std::memcpy(values.data(), event.bytes.data(), values.size() * sizeof(double));
         return values;
      }

      // Task handles are recorded as raw pointers, so their expected size follows the platform: 8
      // bytes in a 64-bit build, 4 in a 32-bit one.
      constexpr uint32_t kPointer = sizeof(void*);

      // Pins the whole sequence of one call: the cookie request, two parameters and their end,
      // four results, the return value and the final end, ten records in all. Positions start
      // again at 0 for the results, the return value continues their count, and each end record
      // carries the number of records before it in its group, here 2 and 5.
      TEST_F(tCaptureTest, AReadOfThreeChannelsRecordsEveryValue)
      {
         switchCaptureOn();
         setReaderValues({1.0, 2.0, 3.0});
         tF64Vector data(3, 0.0);
         TarvexReadAnalogNChan1Samp1DF64(&task, data, status);

         const auto& e = capture.events;
         // Stops the test on a wrong count, because the checks below index up to e[9].
         ASSERT_EQ(e.size(), 10u);
         EXPECT_EQ(e[0].kind, tKind::kGetCookie);
         EXPECT_EQ(e[0].name, "TarvexReadAnalogNChan1Samp1DF64");
         EXPECT_EQ(e[0].position, 5u);     // the three fixed arguments 5, 0, 1
         EXPECT_EQ(e[0].elementSize, 0u);
         EXPECT_EQ(e[0].totalSize, 1u);
         expectRecord(e[1], tKind::kParameter, 0, "taskHandle", kPointer, kPointer, 93);
         // The wrapper receives a tTask*, and converting to a base class may change the address.
         // Going through tTask* first compares with the pointer that was really passed.
         EXPECT_EQ(e[1].as<void*>(), static_cast<void*>(static_cast<tTask*>(&task)));
         expectRecord(e[2], tKind::kParameter, 1, "timeout", 8, 8, 81);
         // The caller passes no timeout to this function; the record shows the fixed value that
         // the wrapper supplies.
         EXPECT_EQ(e[2].as<double>(), -1.0);
         EXPECT_EQ(e[3].kind, tKind::kEndParameters);
         EXPECT_EQ(e[3].position, 2u);
         expectRecord(e[4], tKind::kResult, 0, "data.size", 4, 4, 3);
         EXPECT_EQ(e[4].as<uint32_t>(), 3u);
         // The element size is that of one double and the total covers the array: 3 values of 8
         // bytes make 24.
         expectRecord(e[5], tKind::kResult, 1, "data", 8, 24, 20);
         EXPECT_EQ(doublesOf(e[5]), (std::vector<double>{1.0, 2.0, 3.0}));
         expectRecord(e[6], tKind::kResult, 2, "numSampsPerChanRead", 4, 4, 1);
         EXPECT_EQ(e[6].as<uint32_t>(), 1u);
         // A successful call still records its explanation, as a text of zero bytes, so the
         // positions of the records after it do not depend on the outcome.
         expectRecord(e[7], tKind::kResult, 3, "extendedErrorInfo", 1, 0, 79);
         expectRecord(e[8], tKind::kReturnValue, 4, "retval", 4, 4, 75);
         EXPECT_EQ(e[8].as<int32_t>(), 0);
         EXPECT_EQ(e[8].success, 1u);
         EXPECT_EQ(e[9].kind, tKind::kEndReturns);
         EXPECT_EQ(e[9].position, 5u);
      }

      // Runs the same call twice, first with a capture library that clears the cookie at the end
      // record, then with one that leaves it set. In the second case the wrapper sends another end
      // record, with position 0, after the regular one.
      TEST_F(tCaptureTest, ACallIsEndedOnceMoreOnlyWhenTheLibraryKeptTheCookie)
      {
         switchCaptureOn();
         TarvexTaskControl(&task, Tarvex_Val_Task_Start, status);
         EXPECT_EQ(records(tKind::kEndReturns).size(), 1u);

         // Records pile up over calls, so those of the first call must go before the ends of the
         // second are counted.
         capture.events.clear();
         capture.clearCookieOnEnd = false;
         TarvexTaskControl(&task, Tarvex_Val_Task_Start, status);
         const auto ends = records(tKind::kEndReturns);
         ASSERT_EQ(ends.size(), 2u);
         EXPECT_EQ(ends[0].position, 2u);
         EXPECT_EQ(ends[1].position, 0u);
      }

      // The array record holds at most eight values, 8 * 8 = 64 bytes, while data.size still tells
      // the true count of 12. The remaining four go to data.rest with 4 * 8 = 32 bytes, at the
      // position right after data.
      TEST_F(tCaptureTest, AReadOfTwelveChannelsRecordsTheFirstEight)
      {
         switchCaptureOn();
         std::vector<double> values;
         // The values 0, 1.5 up to 16.5 all differ, so a record that starts at the wrong channel
         // or repeats one cannot match.
         for (int i = 0; i < 12; ++i) values.push_back(i * 1.5);
         setReaderValues(values);
         tF64Vector data(12, 0.0);
         TarvexReadAnalogNChan1Samp1DF64(&task, data, status);
         EXPECT_EQ(result("data.size").as<uint32_t>(), 12u);
         const tCaptureEvent array = result("data");
         EXPECT_EQ(array.elementSize, 8u);
         EXPECT_EQ(array.totalSize, 64u);
         EXPECT_EQ(doublesOf(array), std::vector<double>(values.begin(), values.begin() + 8));
         // The others follow in a record of their own.
         const tCaptureEvent rest = result("data.rest");
         expectRecord(rest, tKind::kResult, 2, "data.rest", 8, 32, 20);
         EXPECT_EQ(doublesOf(rest), std::vector<double>(values.begin() + 8, values.end()));
         // The additional record belongs to the results; the parameters are still the task handle
         // and the timeout.
         EXPECT_EQ(recordNames(tKind::kParameter).size(), 2u);
      }

      // An action the wrapper knows is recorded as text, one byte per character without a
      // terminating zero, which makes 20 bytes here. Another value, such as 9, is recorded as a
      // plain 4-byte number. Both forms keep the name and position, so a reader of the log must
      // look at the type code, 79 or 75, to tell them apart.
      TEST_F(tCaptureTest, TaskControlRecordsKnownActionsByName)
      {
         switchCaptureOn();
         TarvexTaskControl(&task, Tarvex_Val_Task_Stop, status);
         const tCaptureEvent named = records(tKind::kParameter)[1];
         expectRecord(named, tKind::kParameter, 1, "action", 1, 20, 79);
         EXPECT_EQ(named.bytes, "Tarvex_Val_Task_Stop");

         // Without this, index 1 below would still find the action of the stop call.
         capture.events.clear();
         TarvexTaskControl(&task, 9, status);
         const tCaptureEvent number = records(tKind::kParameter)[1];
         expectRecord(number, tKind::kParameter, 1, "action", 4, 4, 75);
         EXPECT_EQ(number.as<uint32_t>(), 9u);
         // The driver refused it; the record explains the refusal and names the task.
         EXPECT_EQ(returnValue().as<int32_t>(), nFakeTarvex::kFakeUnknownAction);
         // The refusal shows up twice in the return record: as the error code in its value and as
         // a cleared success flag.
         EXPECT_EQ(returnValue().success, 0u);
         EXPECT_EQ(result("extendedErrorInfo").bytes, "Error -200088. Task Name: fake task");
         EXPECT_EQ(result("statusRecordedBy").bytes, "tarvex, tFakeFramework, line 1");
         EXPECT_EQ(nFakeTarvex::diagnostics().lastStringPack, "nQVCESR100::tCEnglishStringPack");
         EXPECT_EQ(nFakeTarvex::diagnostics().lastDebugMode, 0u);
      }

      // The limit of 1024 applies to bytes, not characters, and holds for the name passed in as
      // well as the name handed back. Whoever reads such a record must expect an incomplete UTF-8
      // sequence at its end.
      TEST_F(tCaptureTest, ALongTaskNameIsCutAtTheByteLimit)
      {
         switchCaptureOn();
         // 400 euro signs: 1200 bytes of UTF-8, cut inside the 342nd sign.
         std::u16string longName(400, u'\u20AC');
         task.name = tCaseInsensitiveBasicString(longName);
         nFakeTarvex::setTaskToCreate(&task);
         tTask* created = nullptr;
         tCaseInsensitiveBasicString name(longName);
         TarvexCreateTask(&created, name, tCaseInsensitiveBasicString(), status);

         std::string expected;
         for (int i = 0; i < 400; ++i) expected += "\xE2\x82\xAC";
         // Three bytes per sign put 341 whole signs into 1023 bytes; byte 1024 is the first byte
         // of the next sign.
         expected.resize(1024);
         const tCaptureEvent parameter = records(tKind::kParameter)[0];
         expectRecord(parameter, tKind::kParameter, 0, "taskName", 1, 1024, 79);
         EXPECT_EQ(parameter.bytes, expected);
         EXPECT_EQ(result("taskName").bytes, expected);
      }

      // The name is both input and output: the caller passes an empty one, recorded with zero
      // bytes, and gets the name of the created task back, recorded as a result. A creation that
      // fails has no task to name, so its explanation holds the error code alone.
      TEST_F(tCaptureTest, CreateTaskRecordsTheNewHandleAndNamesNoTask)
      {
         switchCaptureOn();
         nFakeTarvex::setTaskToCreate(&task);
         tTask* created = nullptr;
         tCaseInsensitiveBasicString name;
         TarvexCreateTask(&created, name, tCaseInsensitiveBasicString(), status);
         EXPECT_EQ(recordNames(tKind::kResult),
                   (std::vector<std::string>{"taskName", "taskHandle", "extendedErrorInfo"}));
         EXPECT_EQ(records(tKind::kParameter)[0].totalSize, 0u);
         EXPECT_EQ(result("taskName").bytes, "fake task");
         const tCaptureEvent handle = result("taskHandle");
         expectRecord(handle, tKind::kResult, 1, "taskHandle", kPointer, kPointer, 93);
         // The record must hold the new handle itself, not the address of the caller's variable
         // that receives it.
         EXPECT_EQ(handle.as<tTask*>(), created);

         // A failed creation explains itself without a task name.
         capture.events.clear();
         nFakeTarvex::setTaskToCreate(nullptr);
         created = nullptr;
         TarvexCreateTask(&created, name, tCaseInsensitiveBasicString(), status);
         EXPECT_EQ(result("extendedErrorInfo").bytes, "Error -200089.");
      }

      // A positive code is a warning: it reaches the caller and the return record unchanged, yet
      // the call counts as a success, its explanation stays empty and no error report is
      // requested.
      TEST_F(tCaptureTest, AWarningRecordsSuccessAndNoExplanation)
      {
         switchCaptureOn();
         setReaderValues({1.0});
         task.reader.readError = 200011;
         tF64Vector data(1, 0.0);
         TarvexReadAnalogNChan1Samp1DF64(&task, data, status);
         EXPECT_EQ(status.getCode(), 200011);
         EXPECT_EQ(returnValue().as<int32_t>(), 200011);
         EXPECT_EQ(returnValue().success, 1u);
         EXPECT_EQ(result("extendedErrorInfo").totalSize, 0u);
         EXPECT_EQ(nFakeTarvex::diagnostics().errorReports, 0);
      }

      // Two channels with different values, 0.1 and 0.2, leave the getter without a single answer,
      // so it fails with -200658. It leaves the caller's variable alone, and the result record
      // therefore shows 7.5, not a value of either channel.
      TEST_F(tCaptureTest, AFailedGetterRecordsTheValueTheCallerHeld)
      {
         switchCaptureOn();
         addChannelAttribute<double>(nTarvex::kAttributeCOPulseHighTime, u"ctr0", 0.1);
         addChannelAttribute<double>(nTarvex::kAttributeCOPulseHighTime, u"ctr1", 0.2);
         double data = 7.5;
         TarvexGetCOPulseHighTime(&task, data, status);
         const tCaptureEvent value = result("*data");
         expectRecord(value, tKind::kResult, 0, "*data", 8, 8, 19);
         EXPECT_EQ(value.as<double>(), 7.5);
         EXPECT_EQ(returnValue().as<int32_t>(), -200658);
         EXPECT_EQ(records(tKind::kParameter)[1].totalSize, 0u);   // "channel" is always empty
      }

      // Such a value is recorded as two 32-bit halves, 4 bytes per element and 8 in total, with
      // the attribute identifier in the low half and the value in the high half. The getter does
      // this for its result and the setter for its parameter.
      TEST_F(tCaptureTest, AttributeValuesRecordedAsPairsCarryTheirIdentifier)
      {
         switchCaptureOn();
         addChannelAttribute<int32_t>(nTarvex::kAttributeCOOutputType, u"ctr0", nTarvex::kCOOutputTicks);
         int32_t outputType = 0;
         TarvexGetCOOutputType(&task, outputType, status);
         const tCaptureEvent pair = result("*data");
         expectRecord(pair, tKind::kResult, 0, "*data", 4, 8, 103);
         // The value is made unsigned before it is widened, so that no sign bits spread beyond its
         // 32 bits, and widened before the shift, which would be undefined on a 32-bit type.
         EXPECT_EQ(pair.as<uint64_t>(),
                   (uint64_t{static_cast<uint32_t>(nTarvex::kCOOutputTicks)} << 32) | nTarvex::kAttributeCOOutputType);

         capture.events.clear();
         TarvexSetSampTimingType(&task, nTarvex::kSampleTimingImplicit, status);
         const tCaptureEvent data = records(tKind::kParameter)[1];
         expectRecord(data, tKind::kParameter, 1, "data", 4, 8, 103);
         // Read as 32 bits, the pair yields its identifier, so this checks the low half alone.
         EXPECT_EQ(data.as<uint32_t>(), nTarvex::kAttributeSampleTimingType);
      }

      // The caller gives just the two tick counts; timeout -1.0 and autoStart 0 come from the
      // wrapper and are recorded ahead of them. The timeout and the ticks share type code 81, so
      // the element size, 8 against 4, is what separates a double from a 32-bit count.
      TEST_F(tCaptureTest, WritesRecordTheirFixedArgumentsAndValues)
      {
         switchCaptureOn();
         task.writer.channels.assign(1, nFakeTarvex::tFakeScaler{});
         TarvexWriteCtrTicksScalar(&task, 70, 90, status);
         const auto parameters = records(tKind::kParameter);
         ASSERT_EQ(parameters.size(), 5u);
         expectRecord(parameters[1], tKind::kParameter, 1, "timeout", 8, 8, 81);
         EXPECT_EQ(parameters[1].as<double>(), -1.0);
         expectRecord(parameters[2], tKind::kParameter, 2, "autoStart", 4, 4, 21);
         EXPECT_EQ(parameters[2].as<uint32_t>(), 0u);
         expectRecord(parameters[3], tKind::kParameter, 3, "highTicks", 4, 4, 81);
         EXPECT_EQ(parameters[3].as<uint32_t>(), 70u);
         expectRecord(parameters[4], tKind::kParameter, 4, "lowTicks", 4, 4, 81);
         expectRecord(result("numSampsPerChanWritten"), tKind::kResult, 0, "numSampsPerChanWritten", 4, 4, 1);
         EXPECT_EQ(result("numSampsPerChanWritten").as<uint32_t>(), 1u);
      }

      TEST_F(tCaptureTest, DigitalDataIsRecordedAsOneByteOfLinesPerChannel)
      {
         switchCaptureOn();
         task.writer.channels.assign(2, nFakeTarvex::tFakeScaler{});
         uint8_t port0[3] = {1, 0, 1}, port1[10] = {0, 1, 0, 0, 0, 0, 0, 0, 1, 1};
         const tBufferVector data{port0, port1};
         TarvexWriteDigitalU8(&task, data, 2, tU32Vector{3, 10}, status);
         const auto parameters = records(tKind::kParameter);
         EXPECT_EQ(parameters[3].as<uint32_t>(), 2u);   // data.size: the channel buffers
         expectRecord(parameters[4], tKind::kParameter, 4, "data", 1, 2, 10);
         EXPECT_EQ(parameters[4].bytes, std::string("\x05\x02", 2));
         // Every line follows, also those the summary leaves out.
         expectRecord(parameters[5], tKind::kParameter, 5, "linesPerChannel", 1, 2, 10);
         EXPECT_EQ(parameters[5].bytes, std::string("\x03\x0A", 2));
         expectRecord(parameters[6], tKind::kParameter, 6, "lines", 1, 13, 10);
         // The 3 and 10 lines follow one another without a gap, 13 bytes, and linesPerChannel
         // tells where to split them. The explicit length is needed because the text contains zero
         // bytes.
         EXPECT_EQ(parameters[6].bytes, std::string("\1\0\1\0\1\0\0\0\0\0\0\1\1", 13));
      }

      // The names are joined with commas and no spaces. An empty list still gives a record, with
      // zero bytes, so the parameter never disappears from the sequence.
      TEST_F(tCaptureTest, ChannelsToReadAreRecordedJoined)
      {
         switchCaptureOn();
         // The map keeps a plain pointer, so the attribute must outlive both setter calls below.
         task.readAttributes[nTarvex::kAttributeReadChannelsToRead] =
            &makeAttribute<tStringVector>(nTarvex::kAttributeReadChannelsToRead);
         TarvexSetReadChannelsToRead(&task, tStringVector{u"ai0", u"ai2", u"Dev1/ai3"}, status);
         EXPECT_EQ(records(tKind::kParameter)[1].bytes, "ai0,ai2,Dev1/ai3");

         capture.events.clear();
         TarvexSetReadChannelsToRead(&task, tStringVector{}, status);
         expectRecord(records(tKind::kParameter)[1], tKind::kParameter, 1, "channelNames", 1, 0, 79);
      }

      // Covers two ways to end up without a recording. In both, the read itself must still take
      // place and the caller's status must stay 0, whatever the capture side ran into.
      TEST_F(tCaptureTest, NothingIsRecordedWhenCaptureIsOffOrRefused)
      {
         setReaderValues({1.0});
         tF64Vector data(1, 0.0);

         // Possibly on, but the real test says no (and reports an error of its own).
         nFakeTarvex::diagnostics().capturePossiblyEnabled = true;
         nFakeTarvex::diagnostics().captureTestRecordsError = true;
         TarvexReadAnalogNChan1Samp1DF64(&task, data, status);
         EXPECT_TRUE(capture.events.empty());
         EXPECT_EQ(status.getCode(), 0);
         // Counts the reads of the fixture's reader since the test began, hence 1 here and 2 after
         // the second call.
         EXPECT_EQ(task.reader.reads, 1);

         // On, but the library declines the call.
         switchCaptureOn();
         // A cookie of 0 means that the library does not want this call, so nothing may follow the
         // request for it.
         capture.nextCookie = 0;
         TarvexReadAnalogNChan1Samp1DF64(&task, data, status);
         ASSERT_EQ(capture.events.size(), 1u);
         EXPECT_EQ(capture.events[0].kind, tKind::kGetCookie);
         EXPECT_EQ(status.getCode(), 0);
         EXPECT_EQ(task.reader.reads, 2);
         EXPECT_EQ(nFakeTarvex::diagnostics().errorReports, 0);
      }

      // Losing a text is acceptable, failing the caller's creation because of it is not: the
      // parameter is recorded empty, while the task is created and the status stays 0.
      TEST_F(tCaptureTest, AConversionThatCannotAllocateRecordsAnEmptyTextAndSparesTheStatus)
      {
         switchCaptureOn();
         nFakeTarvex::setTaskToCreate(&task);
         tTask* created = nullptr;
         tCaseInsensitiveBasicString name(std::u16string(300, u'x'));
         {
            // The name is built before the guard and the checks on the records come after its
            // block, so the injected failure is confined to the creation call.
            tFaultGuard guard;
            nPAL::nTesting::failAllocation(1);
            TarvexCreateTask(&created, name, tCaseInsensitiveBasicString(), status);
            // Shows that the failure struck inside the call, so that the empty record below can be
            // put down to it.
            EXPECT_TRUE(nPAL::nTesting::allocationFailureHappened());
         }
         EXPECT_EQ(status.getCode(), 0);
         EXPECT_EQ(created, &task);
         EXPECT_EQ(records(tKind::kParameter)[0].totalSize, 0u);
         // A name given by the caller is kept, and its conversion for the result comes after the
         // one failure has passed: 300 characters of one byte each.
         EXPECT_EQ(result("taskName").totalSize, 300u);
      }
   }
}
