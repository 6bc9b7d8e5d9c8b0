// qvio's values: what the command line gives for a write, how a value is
// printed, and what a callback's data means for each kind of channel.
#include <gtest/gtest.h>

#include "nChannelIO.h"

namespace
{
   using namespace nQVIO;
   using nChannelIO::tValue;

   // Sets only the members these tests rely on; the others keep what the default construction of
   // tChannel gives them.
   tChannel channel(const char* name, nQVSRVR100::tChannelType type, nQVSRVR100::tItemDataType dataType,
                    const char* units = "")
   {
      tChannel result;
      result.displayName = name;
      result.type = type;
      result.dataType = dataType;
      result.units = units;
      return result;
   }

   const tChannel kSetpoint = channel("Setpoint", kAnalogOutput, nQVSRVR100::kItemDataTypeF64, "V");
   const tChannel kSine = channel("Sine", kAnalogInput, nQVSRVR100::kItemDataTypeF64, "V");
   const tChannel kRelays = channel("Relays", kDigitalOutput, nQVSRVR100::kItemDataType1DBool);
   // The three counter outputs differ in data type, and that decides what their pair of numbers
   // means: duty cycle and frequency, high and low time in seconds, or high and low ticks.
   const tChannel kPulseTrain = channel("Pulse Train", kCounterOutput, nQVSRVR100::kItemDataTypePulseFrequencyF64, "Hz");
   const tChannel kStrobe = channel("Strobe", kCounterOutput, nQVSRVR100::kItemDataTypePulseTimeF64, "s");
   const tChannel kStepper = channel("Stepper Clock", kCounterOutput, nQVSRVR100::kItemDataType1DU32);
   const tChannel kFlow = channel("Flow Pulses", kCounterInput, nQVSRVR100::kItemDataTypeF64, "Ticks");

   struct tWriteCase
   {
      // Points at one of the constants above, which outlive every case.
      const tChannel* channel;
      std::vector<std::string> words;
      // Selects how a digital word is read: as one number for the whole port, or as one character
      // for each line.
      bool asLines;
      bool accepted;
      std::vector<double> numbers;   // when accepted
      std::vector<uint8_t> lines;
   };

   TEST(nChannelIO, parsesWhatAWriteOfEachKindIsGiven)
   {
      // For the relays "0x0b" is 11 and "0b1101" is 8 + 4 + 1 = 13, both kept as a number and not
      // split into lines. Read as lines, "1011" gives 1, 0, 1, 1 in the order of its characters.
      // An analog input refuses a write, and a pulse output needs both numbers of its pair.
      const tWriteCase cases[] = {
         {&kSetpoint, {"2.5"}, false, true, {2.5}, {}},
         {&kSetpoint, {"abc"}, false, false, {}, {}},
         {&kSetpoint, {"1", "2"}, false, false, {}, {}},
         {&kSetpoint, {"nan"}, false, false, {}, {}},
         {&kSine, {"1"}, false, false, {}, {}},
         {&kRelays, {"13"}, false, true, {13}, {}},
         {&kRelays, {"0x0b"}, false, true, {11}, {}},
         {&kRelays, {"0b1101"}, false, true, {13}, {}},
         {&kRelays, {"-1"}, false, false, {}, {}},
         {&kRelays, {"0xZ"}, false, false, {}, {}},
         {&kRelays, {"1011"}, true, true, {}, {1, 0, 1, 1}},
         {&kRelays, {"102"}, true, false, {}, {}},
         {&kRelays, {""}, true, false, {}, {}},
         {&kPulseTrain, {"0.5", "200"}, false, true, {0.5, 200}, {}},
         {&kPulseTrain, {"0.5"}, false, false, {}, {}},
         {&kStepper, {"x", "1"}, false, false, {}, {}},
      };
      for (const tWriteCase& c : cases)
      {
         // A fresh value for each case, so that nothing from an earlier parse can satisfy the
         // comparisons below.
         tValue value;
         std::string problem;
         const std::string what = c.channel->displayName + " " + (c.words.empty() ? "" : c.words[0]);
         ASSERT_EQ(nChannelIO::parseWrite(*c.channel, c.words, c.asLines, value, problem), c.accepted) << what;
         if (!c.accepted)
         {
            // A refusal has to come with a text that explains it; what the value holds then is not
            // checked.
            EXPECT_FALSE(problem.empty()) << what;
            continue;
         }
         EXPECT_EQ(value.numbers, c.numbers) << what;
         EXPECT_EQ(value.lines, c.lines) << what;
      }
   }

   TEST(nChannelIO, printsAValueAsItsKindReadsBest)
   {
      struct tCase
      {
         const tChannel* channel;
         tValue value;
         const char* text;
      };
      // The first line is the lowest bit: 1, 1, 0, 1 is 1 + 2 + 8 = 11. The digits are printed in
      // line order, so "1101" must not be read as a binary number, which would be 13. The analog
      // output and the counter input share a data type, yet only the analog one gets six decimals.
      const tCase cases[] = {
         {&kSetpoint, {{2.5}, {}}, "2.500000 V"},
         {&kFlow, {{25}, {}}, "25 Ticks"},
         {&kRelays, {{}, {1, 1, 0, 1}}, "lines 1101 = 11 (0xb)"},
         {&kPulseTrain, {{0.25, 1000}, {}}, "duty cycle 0.25, frequency 1000 Hz"},
         {&kStrobe, {{0.002, 0.003}, {}}, "high 0.002 s, low 0.003 s"},
         {&kStepper, {{25000, 75000}, {}}, "high 25000 ticks, low 75000 ticks"},
      };
      for (const tCase& c : cases) EXPECT_EQ(nChannelIO::format(*c.channel, c.value), c.text);
   }

   TEST(nChannelIO, takesACallbacksDataInTheKindOfItsChannel)
   {
      // A digital item reports bytes, one a line, whatever type it was added with.
      const uint8_t bytes[] = {1, 0, 1};
      tValue value;
      // The relays are declared with the Boolean array type but the data arrives as U8, and the
      // lines are still taken.
      ASSERT_TRUE(nChannelIO::fromCallback(kRelays, nQVSRVR100::kItemDataType1DU8, bytes, 3, value));
      EXPECT_EQ(value.lines, (std::vector<uint8_t>{1, 0, 1}));

      const uint32_t ticks[] = {100, 300};
      // The count is in elements, not bytes: two 32-bit ticks make one high and low pair.
      ASSERT_TRUE(nChannelIO::fromCallback(kStepper, nQVSRVR100::kItemDataType1DU32, ticks, 2, value));
      EXPECT_EQ(value.numbers, (std::vector<double>{100, 300}));
      EXPECT_FALSE(nChannelIO::fromCallback(kStepper, nQVSRVR100::kItemDataType1DU32, ticks, 1, value))
         << "half a pair";

      const double number = 1.5;
      ASSERT_TRUE(nChannelIO::fromCallback(kSine, nQVSRVR100::kItemDataTypeF64, &number, 1, value));
      EXPECT_EQ(value.numbers, (std::vector<double>{1.5}));
      EXPECT_FALSE(nChannelIO::fromCallback(kRelays, nQVSRVR100::kItemDataTypeF64, &number, 1, value))
         << "a number is no lines";
      // No data at all is refused as well, even for a channel and type that fit each other.
      EXPECT_FALSE(nChannelIO::fromCallback(kSine, nQVSRVR100::kItemDataTypeF64, nullptr, 0, value));
   }
}
