// The capture library through its exported operations: what one call's line
// holds, how values are decoded by type code, and calls from many threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/spy/include/qvSpyLog.h"
#include "qvsrvru/tarvex/nTarvexSettings.h"

namespace
{
   using nlohmann::json;

   // Points the framework's capture log at a file of the test's own and
   // reads it back.
   class tQvSpyLogTest : public testing::Test
   {
   protected:
      void SetUp() override
      {
         _path = std::string("spy-") + testing::UnitTest::GetInstance()->current_test_info()->name() + ".jsonl";
         std::remove(_path.c_str());
         nTarvex::nSettings::setCaptureLogPath(_path.c_str());
      }
      void TearDown() override { std::remove(_path.c_str()); }

      std::vector<json> lines() const
      {
         std::vector<json> parsed;
         std::ifstream file(_path);
         std::string line;
         while (std::getline(file, line)) parsed.push_back(json::parse(line));
         return parsed;
      }

      std::string _path;
   };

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
      record(cookie, 0, &handle, sizeof handle, sizeof handle, "taskHandle", kQvSpyTypeHandle);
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
      EXPECT_TRUE(call["results"].empty());
      EXPECT_EQ(call["extendedErrorInfo"], "Error");
      EXPECT_EQ(call["retval"], -200088);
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
      auto bytesOf = [](const auto& value) {
         return std::string(reinterpret_cast<const char*>(&value), sizeof value);
      };
      const double doubles[3] = {1.5, -2.0, NAN};
      const uint8_t lineBytes[2] = {5, 2};
      const uint32_t pair[2] = {0x1347, 10451};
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
      const std::string cut = std::string("task \xE2\x82", 7);   // a euro sign without its last byte
      record(cookie, 0, cut.data(), 1, static_cast<uint32_t>(cut.size()), "taskName", kQvSpyTypeString);
      QvSpyEndReturns(&cookie, 0);

      const auto log = lines();
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0]["params"][0]["value"], "task \xEF\xBF\xBD");
      EXPECT_EQ(log[0]["complete"], false);
      EXPECT_FALSE(log[0].contains("retval"));
   }

   TEST_F(tQvSpyLogTest, CallsOfManyThreadsKeepTheirOwnRecords)
   {
      constexpr int kThreads = 8;
      constexpr int kCallsPerThread = 100;
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t)
      {
         threads.emplace_back([t] {
            for (int c = 0; c < kCallsPerThread; ++c)
            {
               uint32_t cookie = QvSpyGetCookie(5, 0, 1, "TarvexReadAnalogNChan1Samp1DF64");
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
      for (const json& call : log)
      {
         const int mark = call["params"][0]["value"];
         EXPECT_EQ(call["results"][0]["value"], mark);
         ++seen[static_cast<size_t>(mark)];
      }
      for (int t = 0; t < kThreads; ++t)
      {
         for (int c = 0; c < kCallsPerThread; ++c) EXPECT_EQ(seen[static_cast<size_t>(t * 1000 + c)], 1);
      }
   }
}
