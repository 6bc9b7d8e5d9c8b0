// The JSON of value messages, error answers and write requests.
#include <gtest/gtest.h>

#include <chrono>

#include "nPayload.h"

namespace nQVGateway
{
   namespace
   {
      using namespace nQVSRVR100;

      // 2026-12-24T15:04:05.123Z
      const auto kTime = std::chrono::system_clock::time_point(std::chrono::milliseconds(1798124645123LL));

      // Passes status 0 and compares the whole text, which fixes the order of the members, the
      // number format and the absence of a status member. The data type alone selects the shape: a
      // scalar, an array, or an object with two named members.
      TEST(tPayloadTest, ValueMessagesCarryTheItemsDataType)
      {
         const double f64 = 2.5;
         const bool flag = true;
         const uint8_t u8[] = {1, 0, 1};
         const bool lines[] = {false, true};
         // One pair serves both pulse types: 0.25 and 1000.0 come out as dutyCycle and frequency
         // or as highTime and lowTime, depending on the type passed with them.
         const double pulse[] = {0.25, 1000.0};
         const uint32_t ticks[] = {25000, 75000};
         struct tCase
         {
            tItemDataType type;
            const void* data;
            // Counts elements, not bytes: 2 for a pulse pair, and 0 with a null pointer for the
            // type that carries only a status.
            uint32_t count;
            const char* json;
         };
         const tCase cases[] = {
            {kItemDataTypeF64, &f64, 1, R"({"value":2.5,"timestamp":"2026-12-24T15:04:05.123Z"})"},
            {kItemDataTypeBool, &flag, 1, R"({"value":true,"timestamp":"2026-12-24T15:04:05.123Z"})"},
            {kItemDataType1DU8, u8, 3, R"({"value":[1,0,1],"timestamp":"2026-12-24T15:04:05.123Z"})"},
            {kItemDataType1DBool, lines, 2, R"({"value":[false,true],"timestamp":"2026-12-24T15:04:05.123Z"})"},
            {kItemDataTypePulseFrequencyF64, pulse, 2,
             R"({"value":{"dutyCycle":0.25,"frequency":1000.0},"timestamp":"2026-12-24T15:04:05.123Z"})"},
            {kItemDataTypePulseTimeF64, pulse, 2,
             R"({"value":{"highTime":0.25,"lowTime":1000.0},"timestamp":"2026-12-24T15:04:05.123Z"})"},
            {kItemDataType1DU32, ticks, 2,
             R"({"value":{"highTicks":25000,"lowTicks":75000},"timestamp":"2026-12-24T15:04:05.123Z"})"},
            {kItemDataTypeStatusOnly, nullptr, 0, R"({"value":null,"timestamp":"2026-12-24T15:04:05.123Z"})"},
         };
         for (const tCase& c : cases)
         {
            EXPECT_EQ(nPayload::formatValue(c.type, c.data, c.count, 0, "", kTime), c.json) << c.type;
         }
      }

      // The sign of the status decides. The negative -200474 turns the value into null although
      // 2.5 was passed in, while the positive 5 leaves it in place; both add the status and
      // description before the timestamp.
      TEST(tPayloadTest, AnErrorHidesTheValueAndNamesTheStatus)
      {
         const double f64 = 2.5;
         EXPECT_EQ(nPayload::formatValue(kItemDataTypeF64, &f64, 1, -200474, "The read timed out.", kTime),
                   R"({"value":null,"status":-200474,"description":"The read timed out.",)"
                   R"("timestamp":"2026-12-24T15:04:05.123Z"})");
         // A warning keeps the value.
         EXPECT_EQ(nPayload::formatValue(kItemDataTypeF64, &f64, 1, 5, "w", kTime),
                   R"({"value":2.5,"status":5,"description":"w","timestamp":"2026-12-24T15:04:05.123Z"})");
      }

      TEST(tPayloadTest, ErrorAnswersQuoteTheRequestSafely)
      {
         // The request starts with a quote, which would end the JSON string early if it were not
         // escaped, followed by a byte that cannot occur in UTF-8.
         const std::string answer = nPayload::formatError("the request is not JSON", "\"\xff" + std::string(300, 'x'),
                                                          0, "", kTime);
         // Status 0 leaves the member out; the last check below shows it present for -209020.
         EXPECT_EQ(answer.find("\"status\""), std::string::npos);
         EXPECT_NE(answer.find(R"("request":"\")"), std::string::npos);
         EXPECT_NE(answer.find("\xEF\xBF\xBD"), std::string::npos);   // the byte that is no UTF-8, replaced
         EXPECT_LT(answer.size(), 400u);                               // the request is cut
         EXPECT_NE(nPayload::formatError("refused", "30", -209020, "out of range", kTime)
                      .find(R"("status":-209020,"description":"out of range")"),
                   std::string::npos);
      }

      // The text must hold both the description and the numeric code, and must not end in a line
      // break.
      TEST(tPayloadTest, DescribesAStatusInTheLibrarysWords)
      {
         tStatus2 status;
         status.setCode(-209020, "tarvex", "tAnalogOutputScaler", 19, "The value 30 is outside the range.");
         const std::string text = nPayload::describeStatus(status);
         EXPECT_NE(text.find("The value 30 is outside the range."), std::string::npos);
         EXPECT_NE(text.find("-209020"), std::string::npos);
         EXPECT_NE(text.back(), '\n');
      }

      // One request and what parseWrite() must make of it for a channel of this type and element
      // count. A case fills just one of the three vectors: f64 for numbers and pulses, u32 for
      // ticks, lines for Booleans. The others must come back empty, because the test compares all
      // three.
      struct tWriteCase
      {
         const char* label;
         tItemDataType type;
         uint32_t elements;
         const char* request;
         std::vector<double> f64;
         std::vector<uint32_t> u32;
         std::vector<uint8_t> lines;
      };

      // GoogleTest finds this function through the namespace of its argument and prints the label
      // instead of the raw bytes of the struct, so it has to keep its name and stay in the same
      // namespace as tWriteCase.
      void PrintTo(const tWriteCase& c, std::ostream* out)
      {
         *out << c.label;
      }

      class tAcceptedWriteTest : public ::testing::TestWithParam<tWriteCase>
      {
      };

      TEST_P(tAcceptedWriteTest, Decodes)
      {
         const tWriteCase& c = GetParam();
         nPayload::tWriteValue value;
         std::string error;
         // A refused request ends the test here, so the comparisons below see only a decoded
         // value.
         ASSERT_TRUE(nPayload::parseWrite(c.request, c.type, c.elements, value, error)) << c.request << ": " << error;
         EXPECT_EQ(value.f64, c.f64);
         EXPECT_EQ(value.u32, c.u32);
         EXPECT_EQ(value.lines, c.lines);
      }

      INSTANTIATE_TEST_SUITE_P(
         Requests, tAcceptedWriteTest,
         ::testing::Values(tWriteCase{"Number", kItemDataTypeF64, 1, "3.5", {3.5}, {}, {}},
                           tWriteCase{"ValueObject", kItemDataTypeF64, 1, R"({"value": -2})", {-2.0}, {}, {}},
                           tWriteCase{"BoolTrue", kItemDataTypeBool, 1, "true", {}, {}, {1}},
                           tWriteCase{"BoolZero", kItemDataTypeBool, 1, "0", {}, {}, {0}},
                           tWriteCase{"LineArray", kItemDataType1DBool, 4, "[true, 0, 1, false]", {}, {}, {1, 0, 1, 0}},
                           tWriteCase{"PackedLines", kItemDataType1DU8, 4, "5", {}, {}, {1, 0, 1, 0}},
                           tWriteCase{"SixtyFourLines", kItemDataType1DBool, 64, "18446744073709551615", {}, {}, std::vector<uint8_t>(64, 1)},
                           tWriteCase{"FrequencyPulse", kItemDataTypePulseFrequencyF64, 2, R"({"dutyCycle": 0.5, "frequency": 500})",
                                      {0.5, 500.0}, {}, {}},
                           tWriteCase{"TimePulseArray", kItemDataTypePulseTimeF64, 2, "[0.002, 0.003]", {0.002, 0.003}, {}, {}},
                           tWriteCase{"TicksInValueObject", kItemDataType1DU32, 2, R"({"value": {"highTicks": 4, "lowTicks": 4294967295}})",
                                      {}, {4, 4294967295u}, {}}));

      TEST(tPayloadTest, RefusesRequestsThatDoNotFitTheChannel)
      {
         struct tCase
         {
            tItemDataType type;
            uint32_t elements;
            const char* request;
            // A piece of the expected message, so the wording around it may change.
            const char* error;
         };
         // Several cases lie just past a limit: 256 needs a ninth bit on 8 lines, and 4294967296
         // is one more than 32 bits hold. An array must name every line, so [1, 0] is refused for
         // 8 lines rather than written to the first two.
         const tCase cases[] = {
            {kItemDataTypeF64, 1, "abc", "not JSON"},
            {kItemDataTypeF64, 1, "", "not JSON"},
            {kItemDataTypeF64, 1, "\"3.5\"", "takes a number"},
            {kItemDataTypeF64, 1, R"({"value": 1, "unit": "V"})", "\"value\" only"},
            {kItemDataTypeBool, 1, "2", "true, false, 0 or 1"},
            {kItemDataType1DBool, 8, "[1, 0]", "8 lines, the request 2"},
            {kItemDataType1DBool, 8, "256", "more than the channel's 8 lines"},
            {kItemDataType1DBool, 8, "-1", "not negative"},
            {kItemDataType1DBool, 2, "[1, 2]", "true, false, 0 or 1"},
            {kItemDataTypePulseFrequencyF64, 2, "[1]", "two-element array"},
            {kItemDataTypePulseFrequencyF64, 2, R"({"highTime": 1, "lowTime": 1})", "dutyCycle"},
            {kItemDataTypePulseTimeF64, 2, "[1, \"x\"]", "numbers"},
            {kItemDataType1DU32, 2, "[1.5, 2]", "whole numbers"},
            {kItemDataType1DU32, 2, "[4294967296, 2]", "whole numbers"},
            {kItemDataTypeStatusOnly, 0, "1", "takes no writes"},
         };
         for (const tCase& c : cases)
         {
            // New for each case, so that a message from the previous request cannot pass for this
            // one.
            nPayload::tWriteValue value;
            std::string error;
            EXPECT_FALSE(nPayload::parseWrite(c.request, c.type, c.elements, value, error)) << c.request;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.request << ": " << error;
         }
      }
   }
}
