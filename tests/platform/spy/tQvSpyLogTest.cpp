// The capture library through its exported operations: what one call's line
// holds, how values are decoded by type code, and calls from many threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/spy/include/qvSpyLog.h"
#include "platform/services/tTrace.h"
#include "qvsrvru/tarvex/nTarvexSettings.h"

namespace
{
   using nlohmann::json;

   // Points the framework's capture log at a file of the test's own and
   // reads it back: after the run line that opens it, one call a line.
   class tQvSpyLogTest : public testing::Test
   {
   protected:
      void SetUp() override
      {
         // The file is named after the running test, so that tests do not read each other's lines;
         // a leftover from an earlier run is removed before the path is set.
         _path = std::string("spy-") + testing::UnitTest::GetInstance()->current_test_info()->name() + ".jsonl";
         std::remove(_path.c_str());
         nTarvex::nSettings::setCaptureLogPath(_path.c_str());
      }
      void TearDown() override { std::remove(_path.c_str()); }

      // Every line as written, once the library has written every call.
      std::vector<std::string> text() const
      {
         // Calls are written in the background, so without this flush the file could still lack
         // the latest ones.
         QvSpyFlush();
         std::vector<std::string> read;
         std::ifstream file(_path, std::ios::binary);
         std::string line;
         while (std::getline(file, line)) read.push_back(line);
         return read;
      }

      // The calls; each line is checked to be in the JSON library's own form
      // (members in the order of their names, no spaces, its numbers).
      std::vector<json> lines() const
      {
         std::vector<json> parsed;
         for (const std::string& line : text())
         {
            json value = json::parse(line);
            // The run line has its own member order and would fail the comparison below, so it is
            // left out and the indexes in the result count calls only.
            if (value.contains("run")) continue;
            // The library keeps object members sorted by name, so parsing a line and dumping it
            // again gives the same text only if the line was already in that form.
            EXPECT_EQ(line, value.dump()) << "the line is not in the JSON library's form";
            parsed.push_back(std::move(value));
         }
         return parsed;
      }

      std::string _path;
   };

   // Shortens the parameter records of the tests. Sizes are in bytes: elementSize for one element
   // and totalSize for all of them, so 20 characters of text pass 1 and 20.
   void record(uint32_t cookie, uint32_t position, const void* address, uint32_t elementSize, uint32_t totalSize,
               const char* name, uint32_t type)
   {
      QvSpySetParamElementSize_generic(cookie, position, address, elementSize, totalSize, name, type);
   }

   TEST_F(tQvSpyLogTest, WritesOneLinePerCallWithItsRecordsAndEndsTheCookie)
   {
      uint32_t cookie = QvSpyGetCookie(5, 0, 1, "TarvexTaskControl");
      ASSERT_NE(cookie, 0u);
      void* handle = reinterpret_cast<void*>(uintptr_t{0x1234});
      // The address of the variable is passed, not the handle itself, because the log reads the
      // value's bytes from there.
      record(cookie, 0, &handle, sizeof handle, sizeof handle, "taskHandle", kQvSpyTypeHandle);
      // The 20 is the text's length without its terminator, so the end of the text comes from the
      // size.
      record(cookie, 1, "Tarvex_Val_Task_Stop", 1, 20, "action", kQvSpyTypeString);
      QvSpyEndParams(cookie, 2);
      QvSpySetReturnElementSize_generic(cookie, 0, "Error", 1, 5, "extendedErrorInfo", kQvSpyTypeString);
      const int32_t returnValue = -200088;
      QvSpySetFuncReturnElementSize_generic(cookie, 1, &returnValue, 4, 4, "retval", kQvSpyTypeSigned, 0);
      QvSpyEndReturns(&cookie, 2);
      EXPECT_EQ(cookie, 0u);
      // Ending it again, or recording on cookie 0, does nothing.
      QvSpyEndReturns(&cookie, 0);
      record(0, 0, &returnValue, 4, 4, "ignored", kQvSpyTypeSigned);

      const auto log = lines();
      ASSERT_EQ(log.size(), 1u);
      const json& call = log[0];
      EXPECT_EQ(call["function"], "TarvexTaskControl");
      EXPECT_TRUE(call.contains("time"));
      EXPECT_TRUE(call.contains("thread"));
      EXPECT_EQ(call["params"][0]["name"], "taskHandle");
      EXPECT_EQ(call["params"][0]["value"], "0x1234");
      EXPECT_EQ(call["params"][0]["size"], sizeof(void*));
      EXPECT_EQ(call["params"][1]["value"], "Tarvex_Val_Task_Stop");
      // The error text and the return value were recorded among the returns, but they become
      // members of the call itself, which leaves results empty.
      EXPECT_TRUE(call["results"].empty());
      EXPECT_EQ(call["extendedErrorInfo"], "Error");
      EXPECT_EQ(call["retval"], -200088);
      // The negative return value is what makes this call count as failed.
      EXPECT_EQ(call["success"], false);
      EXPECT_FALSE(call.contains("complete"));
   }

   TEST_F(tQvSpyLogTest, DecodesValuesByTypeCode)
   {
      struct tValueCase
      {
         const char* name;
         uint32_t type;
         uint32_t elementSize;
         std::string bytes;
         json expected;
      };
      // Copies a value's raw bytes. An array is taken by reference and keeps its type, so sizeof
      // covers all of it: the three doubles give 24 bytes, not the size of a pointer.
      auto bytesOf = [](const auto& value) {
         return std::string(reinterpret_cast<const char*>(&value), sizeof value);
      };
      // JSON has no number for NaN, so the log must write the text "nan" in its place.
      const double doubles[3] = {1.5, -2.0, NAN};
      const uint8_t lineBytes[2] = {5, 2};
      const uint32_t pair[2] = {0x1347, 10451};
      // The type code alone does not settle the decoding. An unsigned of 8 bytes is read as a
      // double, so 440.5 comes back as 440.5, while a scalar is a double at 8 bytes and an integer
      // at 4. A type or size that fits no rule is kept as hex: a signed value of 2 bytes gives
      // "0102".
      const std::vector<tValueCase> cases{
         {"unsigned", kQvSpyTypeUnsigned, 4, bytesOf(uint32_t{7}), 7},
         {"counter value", kQvSpyTypeUnsigned, 8, bytesOf(440.5), 440.5},
         {"size", kQvSpyTypeSize, 4, bytesOf(uint32_t{12}), 12},
         {"bytes", kQvSpyTypeByteArray, 1, bytesOf(lineBytes), json::array({5, 2})},
         {"double", kQvSpyTypeDouble, 8, bytesOf(0.25), 0.25},
         {"doubles", kQvSpyTypeDoubleArray, 8, bytesOf(doubles), json::array({1.5, -2.0, "nan"})},
         {"bool", kQvSpyTypeBool32, 4, bytesOf(uint32_t{0}), false},
         {"signed", kQvSpyTypeSigned, 4, bytesOf(int32_t{-5}), -5},
         {"text", kQvSpyTypeString, 1, "Dev1/ai0", "Dev1/ai0"},
         {"scalar double", kQvSpyTypeScalar, 8, bytesOf(-1.0), -1.0},
         {"scalar ticks", kQvSpyTypeScalar, 4, bytesOf(uint32_t{90}), 90},
         {"handle 4", kQvSpyTypeHandle, 4, bytesOf(uint32_t{0xABCD}), "0xabcd"},
         {"handle 8", kQvSpyTypeHandle, 8, bytesOf(uint64_t{0x7F0012345678}), "0x7f0012345678"},
         {"pair", kQvSpyTypeAttributePair, 4, bytesOf(pair), json{{"attribute", 0x1347}, {"value", 10451}}},
         {"unknown", 200, 2, std::string("\x01\xff", 2), json{{"hex", "01ff"}}},
         {"wrong size", kQvSpyTypeSigned, 2, std::string("\x01\x02", 2), json{{"hex", "0102"}}},
      };

      // All values go into a single call as its results, each at the position of its case, so
      // results[i] can be compared with cases[i].
      uint32_t cookie = QvSpyGetCookie(5, 0, 1, "values");
      for (uint32_t i = 0; i < cases.size(); ++i)
      {
         const tValueCase& value = cases[i];
         QvSpySetReturnElementSize_generic(cookie, i, value.bytes.data(), value.elementSize,
                                           static_cast<uint32_t>(value.bytes.size()), value.name, value.type);
      }
      QvSpyEndReturns(&cookie, static_cast<uint32_t>(cases.size()));

      const auto log = lines();
      ASSERT_EQ(log.size(), 1u);
      const json& results = log[0]["results"];
      // This must hold before the loop below indexes results by case number.
      ASSERT_EQ(results.size(), cases.size());
      for (size_t i = 0; i < cases.size(); ++i)
      {
         EXPECT_EQ(results[i]["value"], cases[i].expected) << cases[i].name;
         EXPECT_EQ(results[i]["type"], cases[i].type) << cases[i].name;
      }
   }

   TEST_F(tQvSpyLogTest, KeepsLinesValidWhenTextEndsInsideACharacterOrACallIsAbandoned)
   {
      uint32_t cookie = QvSpyGetCookie(5, 0, 1, "TarvexCreateTask");
      // Five characters and two bytes of a three-byte sequence make 7. The explicit size also ends
      // the text there, whatever follows in memory.
      const std::string cut = std::string("task \xE2\x82", 7);   // a euro sign without its last byte
      record(cookie, 0, cut.data(), 1, static_cast<uint32_t>(cut.size()), "taskName", kQvSpyTypeString);
      // The call ends without a return value and without the end of its parameters, so the line
      // must still be valid JSON but marked as not complete.
      QvSpyEndReturns(&cookie, 0);

      const auto log = lines();
      ASSERT_EQ(log.size(), 1u);
      // The two leftover bytes become one replacement character, U+FFFD, not one each.
      EXPECT_EQ(log[0]["params"][0]["value"], "task \xEF\xBF\xBD");
      EXPECT_EQ(log[0]["complete"], false);
      EXPECT_FALSE(log[0].contains("retval"));
   }

   TEST_F(tQvSpyLogTest, CallsOfManyThreadsKeepTheirOwnRecords)
   {
      // More calls than the log has records: callers wait for the writer.
      constexpr int kThreads = 8;
      // This must stay at or below 1000, because marks are built as thread * 1000 + call: thread
      // 7, call 599 gives 7599, and no two calls share a mark.
      constexpr int kCallsPerThread = 600;
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t)
      {
         threads.emplace_back([t] {
            for (int c = 0; c < kCallsPerThread; ++c)
            {
               uint32_t cookie = QvSpyGetCookie(5, 0, 1, "TarvexReadAnalogNChan1Samp1DF64");
               // The same mark goes into the parameter and the result, so a record that slipped
               // into another thread's call shows up as a mismatch.
               const int32_t mark = t * 1000 + c;
               QvSpySetParamElementSize_generic(cookie, 0, &mark, 4, 4, "mark", kQvSpyTypeSigned);
               QvSpyEndParams(cookie, 1);
               QvSpySetReturnElementSize_generic(cookie, 0, &mark, 4, 4, "mark", kQvSpyTypeSigned);
               const int32_t returnValue = 0;
               QvSpySetFuncReturnElementSize_generic(cookie, 1, &returnValue, 4, 4, "retval", kQvSpyTypeSigned, 1);
               QvSpyEndReturns(&cookie, 2);
            }
         });
      }
      for (std::thread& thread : threads) thread.join();

      const auto log = lines();
      ASSERT_EQ(log.size(), size_t{kThreads * kCallsPerThread});
      std::vector<int> seen(kThreads * 1000, 0);
      // Sequence numbers start at 1, so the vector has one place more than there are calls, and
      // place 0 stays unused.
      std::vector<int> sequences(kThreads * kCallsPerThread + 1, 0);
      for (const json& call : log)
      {
         const int mark = call["params"][0]["value"];
         EXPECT_EQ(call["results"][0]["value"], mark);
         ++seen[static_cast<size_t>(mark)];
         // The checked access throws for a number above 4800 instead of writing outside the
         // vector.
         ++sequences.at(call["seq"].get<size_t>());
      }
      // With 4800 calls and 4800 places, a count of 4800 ones means that no number was skipped or
      // given twice.
      EXPECT_EQ(std::count(sequences.begin() + 1, sequences.end(), 1), kThreads * kCallsPerThread)
         << "every call has a number of its own";
      for (int t = 0; t < kThreads; ++t)
      {
         for (int c = 0; c < kCallsPerThread; ++c) EXPECT_EQ(seen[static_cast<size_t>(t * 1000 + c)], 1);
      }
   }

   // Records a whole call with one parameter and no return value, for tests that care about which
   // lines reach which file and not about what they hold.
   void recordCall(const char* function, int32_t mark)
   {
      uint32_t cookie = QvSpyGetCookie(5, 0, 1, function);
      QvSpySetParamElementSize_generic(cookie, 0, &mark, 4, 4, "mark", kQvSpyTypeSigned);
      QvSpyEndReturns(&cookie, 1);
   }

   TEST_F(tQvSpyLogTest, EachOpeningOfTheLogStartsARunWhoseCallsCountFromOne)
   {
      recordCall("first", 1);
      recordCall("second", 2);
      // Setting the path again, even to the same file, opens it again.
      nTarvex::nSettings::setCaptureLogPath(_path.c_str());
      recordCall("third", 3);

      const std::vector<std::string> written = text();
      // One run line, two calls, a second run line and one call make five, which puts the run
      // lines at 0 and 3.
      ASSERT_EQ(written.size(), 5u);
      for (size_t runLine : {size_t{0}, size_t{3}})
      {
         const json run = json::parse(written[runLine]);
         ASSERT_TRUE(run.contains("run")) << written[runLine];
         EXPECT_EQ(run["run"]["process"].get<std::string>().rfind("platform_spy_tests", 0), 0u) << run;
         EXPECT_GT(run["run"]["pid"].get<uint32_t>(), 0u);
         EXPECT_EQ(run["run"]["version"], "19.0.0");
         const std::string started = run["run"]["started"];
         // That is the length of a time written as YYYY-MM-DDTHH:MM:SS.ffffffZ, with six decimals
         // of a second.
         EXPECT_EQ(started.size(), 27u) << started;
         EXPECT_EQ(started.back(), 'Z');
         // This looks at the raw text because parsing loses the order: the library would sort
         // "pid" before "process".
         EXPECT_EQ(written[runLine].rfind(R"({"run":{"process":)", 0), 0u) << "the run line's own order";
      }
      EXPECT_EQ(json::parse(written[1])["seq"], 1);
      EXPECT_EQ(json::parse(written[2])["seq"], 2);
      // The numbering starts again with the new run, so a sequence number is unique only within
      // its run.
      EXPECT_EQ(json::parse(written[4])["seq"], 1);
      EXPECT_EQ(json::parse(written[4])["function"], "third");
   }

   TEST_F(tQvSpyLogTest, TextIsEscapedAndMalformedUTF8ReplacedAsTheJSONLibraryDoesIt)
   {
      const std::vector<std::string> texts = {
         std::string("quote \" back \\ tab \t line \n nul \0 bell \x07 del \x7F", 45),
         "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",         // whole characters
         "lone \x80 continuation, \xC3 cut, \xE2\x82 cut",              // broken characters
         "\xC0\xAF overlong, \xED\xA0\x80 surrogate, \xF4\x90\x80\x80 too large",
         "ends cut \xF0\x9F\x98",
      };
      uint32_t cookie = QvSpyGetCookie(5, 0, 1, "texts");
      for (uint32_t i = 0; i < texts.size(); ++i)
      {
         record(cookie, i, texts[i].data(), 1, static_cast<uint32_t>(texts[i].size()), "text", kQvSpyTypeString);
      }
      QvSpyEndReturns(&cookie, 1);

      const auto log = lines();
      ASSERT_EQ(log.size(), 1u);
      for (size_t i = 0; i < texts.size(); ++i)
      {
         // The expected text is dumped with replacement and parsed back, because the log's value
         // has been through the same steps; the raw text would still hold its malformed bytes.
         const json expected = json::parse(json(texts[i]).dump(-1, ' ', false, json::error_handler_t::replace));
         EXPECT_EQ(log[0]["params"][i]["value"], expected) << i;
      }
   }

   // Collects the lines of the platform trace.
   class tTraceLines final : public nPAL::iTraceSink
   {
   public:
      // The sink is registered for the object's lifetime and must be cleared in the destructor, or
      // the trace would keep a pointer to a destroyed object.
      tTraceLines() { nPAL::tTrace::setSink(this); }
      ~tTraceLines() override { nPAL::tTrace::setSink(nullptr); }
      void writeLine(const char* line) noexcept override { lines.emplace_back(line); }
      std::vector<std::string> lines;
   };

   TEST_F(tQvSpyLogTest, ALogThatCannotBeOpenedIsReportedOnceWithItsPathAndReason)
   {
      tTraceLines trace;
      // The folder does not exist and opening a file does not create it, so the open fails with
      // ENOENT, whose text the report must contain.
      const std::string unwritable = "no-such-folder-" + _path + "/capture.jsonl";
      nTarvex::nSettings::setCaptureLogPath(unwritable.c_str());
      for (int32_t i = 0; i < 3; ++i) recordCall("lost", i);
      // The flush comes before the look at the trace, so that all three calls have been dealt with
      // and a repeated report would be seen.
      QvSpyFlush();
      ASSERT_EQ(trace.lines.size(), 1u);
      EXPECT_NE(trace.lines[0].find(unwritable), std::string::npos) << trace.lines[0];
      EXPECT_NE(trace.lines[0].find(std::strerror(ENOENT)), std::string::npos) << trace.lines[0];

      // A path that can be written takes the calls again.
      nTarvex::nSettings::setCaptureLogPath(_path.c_str());
      recordCall("kept", 4);
      const auto log = lines();
      // The three lost calls are not kept for the next path: only the call made after the change
      // is in the file.
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0]["function"], "kept");
      EXPECT_EQ(trace.lines.size(), 1u);
   }

   TEST_F(tQvSpyLogTest, LinesReachTheFileWithoutBeingAskedFor)
   {
      recordCall("unasked", 1);
      // The writer's own pace, not a measure of it: the line comes; how soon
      // is for the benchmarks to say.
      size_t lines = 0;
      // The loop ends as soon as both lines are there; the limit of 10,000 pauses of at least 1 ms
      // only keeps a missing line from hanging the test.
      for (int wait = 0; wait < 10'000 && lines < 2; ++wait)
      {
         std::this_thread::sleep_for(std::chrono::milliseconds(1));
         // The file is read directly, since text() and lines() would flush and so hide a writer
         // that never writes by itself.
         std::ifstream file(_path);
         lines = static_cast<size_t>(std::count(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>(), '\n'));
      }
      EXPECT_EQ(lines, 2u) << "the run line and the call";
   }

   TEST_F(tQvSpyLogTest, SwitchingCaptureOffOrToAnotherLogFinishesTheLog)
   {
      // Counts newlines without a flush, so the numbers below show what the switch itself has
      // finished writing.
      auto lineCount = [](const std::string& path) {
         std::ifstream file(path);
         return std::count(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>(), '\n');
      };
      recordCall("before switching off", 1);
      nTarvex::nSettings::setCaptureEnabled(false);
      EXPECT_EQ(lineCount(_path), 2) << "the run line and the call, without a flush";

      recordCall("before another log", 2);
      const std::string other = "other-" + _path;
      std::remove(other.c_str());
      nTarvex::nSettings::setCaptureLogPath(other.c_str());
      // The run line and two calls: changing the path must finish the old file before it returns.
      EXPECT_EQ(lineCount(_path), 3);
      recordCall("in the other log", 3);
      nTarvex::nSettings::setCaptureEnabled(false);
      EXPECT_EQ(lineCount(other), 2);

      // Capture off lets the log go (a Windows file open for writing cannot
      // be deleted); capture on again goes on in it, or begins it anew.
      nTarvex::nSettings::setCaptureEnabled(true);
      recordCall("after capture on", 4);
      nTarvex::nSettings::setCaptureEnabled(false);
      // The run line, the call before and the call after capture was switched on again.
      EXPECT_EQ(lineCount(other), 3) << "the same run: no second run line";
      EXPECT_EQ(std::remove(other.c_str()), 0) << "capture off releases the log";
      nTarvex::nSettings::setCaptureEnabled(true);
      recordCall("into a deleted log", 5);
      nTarvex::nSettings::setCaptureEnabled(false);
      // The file was deleted in between, so a new one starts with a run line of its own.
      EXPECT_EQ(lineCount(other), 2) << "the run line and the call";
      // Capture is left switched on for the tests that run after this one in the same process.
      nTarvex::nSettings::setCaptureEnabled(true);
      // TearDown removes only the fixture's own file, so the second log is removed here.
      std::remove(other.c_str());
   }

   // A process that records calls and ends without waiting for the log
   // loses none of them.
   TEST_F(tQvSpyLogTest, ANormalEndOfTheProcessWritesEveryCall)
   {
      // The program's path is quoted because it may contain spaces; the log's name is built from
      // the test's name and has none.
      const std::string command = std::string("\"") + QV_SPY_EXIT_WRITER + "\" " + _path + " 3000";
      // The writer returns 0 only when it got exactly its two arguments and went through all its
      // calls.
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      const auto log = lines();
      ASSERT_EQ(log.size(), 3000u);
      // Marks count from 0, so the last of 3000 calls carries 2999; finding it at the end shows
      // that the tail of the log was not cut off.
      EXPECT_EQ(log.back()["params"][0]["value"], 2999);
   }
}
