// The seven strategies: where each scaler is told to put or take its
// channel's samples.
#include <gtest/gtest.h>

#include <vector>

#include "qvsrvr/driver/tArrayPerChannelInputScalingStrategy.h"
#include "qvsrvr/driver/tArrayPerChannelOutputScalingStrategy.h"
#include "qvsrvr/driver/tCounterDutyCycleAndFrequencyF64.h"
#include "qvsrvr/driver/tCounterHighAndLowTicks.h"
#include "qvsrvr/driver/tCounterHighAndLowTimesF64.h"
#include "qvsrvr/driver/tInterleavedInputScalingStrategy.h"
#include "qvsrvr/driver/tInterleavedOutputScalingStrategy.h"

namespace
{
   using namespace nQVSRVR100;

   // Remembers what the strategy asked of it.
   class tSpyScaler final : public nTarvex::iScaler
   {
   public:
      explicit tSpyScaler(uint32_t ownWidth = 1) : width(ownWidth) {}
      uint32_t getScaledWidth(nTarvex::tScaledDataFormat, tStatus2&) override
      {
         // Counted so that a test can prove that a format does not ask for the width.
         ++widthQueries;
         return width;
      }
      void scaleSamples(void* scaledPlace, uint32_t stride, void* rawBuffer, const nTarvex::tRawLayout& rawLayout,
                        uint32_t reserved, uint32_t count, nTarvex::tScaledDataFormat format,
                        tStatus2& status) override
      {
         // Only records: neither the scaled place nor the raw buffer is read or written. A test
         // can therefore compare addresses, and the values it later reads through them are the
         // ones it put there itself. The status code is the one in force at the time of the call.
         calls.push_back(tCall{scaledPlace, stride, rawBuffer, &rawLayout, reserved, count, format, status.getCode()});
      }

      struct tCall
      {
         void* scaled;
         uint32_t stride;
         void* raw;
         // Kept as an address, which lets a test check that the strategy passes on the caller's
         // own layout and not a copy.
         const nTarvex::tRawLayout* layout;
         uint32_t reserved;
         uint32_t count;
         nTarvex::tScaledDataFormat format;
         int32_t statusCode;
      };
      uint32_t width;
      int widthQueries = 0;
      std::vector<tCall> calls;
   };

   // The framework's side of one scale call: identifiers and scalers.
   struct tFrameworkSide
   {
      // The position in spies is the scaler's number, and ids lists those numbers in the order of
      // the channels: with ids {2, 0, 1} the first channel belongs to spies[2].
      explicit tFrameworkSide(std::vector<tSpyScaler*> spies, std::vector<uint32_t> ids)
      {
         for (tSpyScaler* spy : spies) scalers.push_back(nTarvex::tScaler{spy});
         identifiers.assign(ids.begin(), ids.end());
      }
      void handTo(nTarvex::iScalingStrategy& strategy, tStatus2& status)
      {
         strategy.setChannelIDVtr(identifiers, status);
         strategy.setScalerVtr(scalers, status);
      }
      // Members rather than locals of handTo, so that they are still alive when the strategy
      // scales later.
      nPAL::tVector<uint32_t> identifiers;
      nPAL::tVector<nTarvex::tScaler> scalers;
      // The stride of 24 expected in the first test does not come from the 24 here: other tests
      // use the same layout and expect 12, 16 or 8.
      nTarvex::tRawLayout layout{3, 8, 24};
      int raw = 0;
   };

   // Scaler identifiers[p] gets place p. The order {2, 0, 1} is not its own inverse, so the
   // opposite reading, scaler i at place identifiers[i], would put s0 at buffer[2] and fail here.
   TEST(tInterleavedScalingStrategy, PlacesEachChannelByItsPositionAmongTheIdentifiers)
   {
      tSpyScaler s0, s1, s2;
      tFrameworkSide side({&s0, &s1, &s2}, {2, 0, 1});
      double buffer[6] = {};
      tStatus2 status;
      tInterleavedInputScalingStrategy<double> strategy(nTarvex::kScaledFormatF64);
      strategy.setBuffer(buffer);
      side.handTo(strategy, status);

      // The 77 is arbitrary. The expectation of 0 for reserved below shows that it is not handed
      // on to the scalers there.
      strategy.scale(77, 0, 1, &side.raw, side.layout, status);
      ASSERT_EQ(s2.calls.size(), 1u);
      EXPECT_EQ(s2.calls[0].scaled, &buffer[0]);
      EXPECT_EQ(s0.calls[0].scaled, &buffer[1]);
      EXPECT_EQ(s1.calls[0].scaled, &buffer[2]);
      for (tSpyScaler* spy : {&s0, &s1, &s2})
      {
         EXPECT_EQ(spy->calls[0].stride, 24u);
         EXPECT_EQ(spy->calls[0].raw, &side.raw);
         EXPECT_EQ(spy->calls[0].layout, &side.layout);
         EXPECT_EQ(spy->calls[0].reserved, 0u);
         EXPECT_EQ(spy->calls[0].count, 1u);
         EXPECT_EQ(spy->calls[0].format, nTarvex::kScaledFormatF64);
      }

      // The second sample starts one stride (3 doubles, 24 bytes) further on.
      strategy.scale(0, 1, 1, &side.raw, side.layout, status);
      EXPECT_EQ(s2.calls[1].scaled, &buffer[3]);
      EXPECT_EQ(s0.calls[1].scaled, &buffer[4]);
      EXPECT_EQ(s1.calls[1].scaled, &buffer[5]);
   }

   TEST(tInterleavedScalingStrategy, VisitsEveryChannelWhateverTheStatusHolds)
   {
      tSpyScaler s0, s1;
      tFrameworkSide side({&s0, &s1}, {0, 1});
      double buffer[2] = {};
      tStatus2 status;
      // Set before handTo, so the setters too must accept their vectors under an error; otherwise
      // there would be no scalers to call.
      status.setCode(-1, "test", "t", 1);
      tInterleavedOutputScalingStrategy<double> strategy(nTarvex::kScaledFormatF64);
      strategy.setBuffer(buffer);
      side.handTo(strategy, status);
      strategy.scale(0, 0, 1, &side.raw, side.layout, status);
      ASSERT_EQ(s0.calls.size(), 1u);
      ASSERT_EQ(s1.calls.size(), 1u);
      // The scaler sees the earlier code unchanged, so it is left to the scaler to decide what to
      // do under an error.
      EXPECT_EQ(s1.calls[0].statusCode, -1);
   }

   // Both channels get 6 bytes, the larger of the widths 2 and 6, so one sample of the two takes
   // 12. Sample 1 therefore starts at 12, and its second channel at 12 + 6 = 18.
   TEST(tInterleavedScalingStrategy, WideFormatsSpaceChannelsByTheWidestScaler)
   {
      tSpyScaler narrow(2), wide(6);
      tFrameworkSide side({&narrow, &wide}, {0, 1});
      uint8_t buffer[24] = {};
      tStatus2 status;
      tInterleavedInputScalingStrategy<uint8_t> strategy(nTarvex::kScaledFormatDigitalLineBytes);
      strategy.setBuffer(buffer);
      side.handTo(strategy, status);
      strategy.scale(0, 1, 1, &side.raw, side.layout, status);
      EXPECT_EQ(narrow.calls[0].scaled, &buffer[12]);
      EXPECT_EQ(wide.calls[0].scaled, &buffer[18]);
      EXPECT_EQ(wide.calls[0].stride, 12u);
   }

   // Each block covers one pair type with a single channel. The stride is then the size of the
   // pair, 2 x 8 = 16 bytes for doubles and 2 x 4 = 8 for ticks. Reading the place as an array
   // checks which member comes first.
   TEST(tCounterPulseScalingStrategy, PlacesThePairAsOneElementWithTheFirstValueFirst)
   {
      tStatus2 status;
      {
         tSpyScaler spy;
         tFrameworkSide side({&spy}, {0});
         tCounterDutyCycleAndFrequencyF64 pair;
         pair.dutyCycle = 0.25;
         pair.frequency = 1000.0;
         tInterleavedOutputScalingStrategy<tCounterDutyCycleAndFrequencyF64> strategy(
            nTarvex::kScaledFormatCounterDutyCycleFrequency);
         strategy.setBuffer(&pair);
         // Needed only for the getChannelCount check below; the other blocks leave it out and
         // still expect their pair to be placed.
         strategy.setChannelCount(1);
         side.handTo(strategy, status);
         strategy.scale(0, 0, 1, &side.raw, side.layout, status);
         ASSERT_EQ(spy.calls.size(), 1u);
         EXPECT_EQ(spy.calls[0].stride, 16u);
         EXPECT_EQ(static_cast<double*>(spy.calls[0].scaled)[0], 0.25);
         EXPECT_EQ(static_cast<double*>(spy.calls[0].scaled)[1], 1000.0);
         EXPECT_EQ(strategy.getChannelCount(), 1u);
      }
      {
         tSpyScaler spy;
         tFrameworkSide side({&spy}, {0});
         tCounterHighAndLowTimesF64 pair;
         pair.highTime = 0.002;
         pair.lowTime = 0.003;
         tInterleavedOutputScalingStrategy<tCounterHighAndLowTimesF64> strategy(
            nTarvex::kScaledFormatCounterHighLowTime);
         strategy.setBuffer(&pair);
         side.handTo(strategy, status);
         strategy.scale(0, 0, 1, &side.raw, side.layout, status);
         EXPECT_EQ(spy.calls[0].stride, 16u);
         EXPECT_EQ(static_cast<double*>(spy.calls[0].scaled)[0], 0.002);
      }
      {
         tSpyScaler spy;
         tFrameworkSide side({&spy}, {0});
         tCounterHighAndLowTicks<uint32_t> pair;
         pair.highTicks = 7;
         pair.lowTicks = 9;
         // Without padding, the cast to uint32_t* below reaches lowTicks at index 1.
         static_assert(sizeof pair == 8);
         tInterleavedOutputScalingStrategy<tCounterHighAndLowTicks<uint32_t>> strategy(
            nTarvex::kScaledFormatCounterHighLowTicks);
         strategy.setBuffer(&pair);
         side.handTo(strategy, status);
         strategy.scale(0, 0, 1, &side.raw, side.layout, status);
         EXPECT_EQ(spy.calls[0].stride, 8u);
         EXPECT_EQ(static_cast<uint32_t*>(spy.calls[0].scaled)[0], 7u);
         EXPECT_EQ(static_cast<uint32_t*>(spy.calls[0].scaled)[1], 9u);
      }
      // One status serves all three blocks, so an error left by one of them shows here.
      EXPECT_EQ(status.getCode(), 0);
   }

   // The identifiers {1, 0} pair the first buffer with scaler 1, fourLines, and the second with
   // scaler 0, eightLines. The scalers are listed in the opposite order to the buffers, so
   // matching them by plain index would fail.
   TEST(tArrayPerChannelScalingStrategy, GivesEachChannelItsOwnBufferAndItsLineWidth)
   {
      tSpyScaler fourLines(4), eightLines(8);
      tFrameworkSide side({&eightLines, &fourLines}, {1, 0});
      uint8_t first[8] = {}, second[16] = {};
      nPAL::tVector<uint8_t*> buffers{first, second};
      nPAL::tVector<uint32_t> linesPerChannel{4, 8};
      tStatus2 status;
      tArrayPerChannelInputScalingStrategy<uint8_t> strategy(nTarvex::kScaledFormatDigitalLineBytes);
      strategy.setBuffers(buffers, 2, linesPerChannel);
      EXPECT_EQ(strategy.getChannelCount(), 2u);
      EXPECT_EQ(strategy.getLinesPerChannel(), &linesPerChannel);
      side.handTo(strategy, status);

      // Sample 1 starts one line width into each buffer: 1 x 4 in first and 1 x 8 in second.
      // Unlike the interleaved layout, the wider channel does not stretch the narrower one.
      strategy.scale(0, 1, 1, &side.raw, side.layout, status);
      ASSERT_EQ(fourLines.calls.size(), 1u);
      ASSERT_EQ(eightLines.calls.size(), 1u);
      EXPECT_EQ(fourLines.calls[0].scaled, first + 4);
      EXPECT_EQ(fourLines.calls[0].stride, 4u);
      EXPECT_EQ(eightLines.calls[0].scaled, second + 8);
      EXPECT_EQ(eightLines.calls[0].stride, 8u);
      EXPECT_EQ(eightLines.calls[0].format, nTarvex::kScaledFormatDigitalLineBytes);
   }

   TEST(tArrayPerChannelScalingStrategy, NarrowFormatsUseOneElementAndNoSamplesCallNoScaler)
   {
      tSpyScaler spy(4);
      tFrameworkSide side({&spy}, {0});
      uint8_t bytes[4] = {};
      nPAL::tVector<uint8_t*> buffers{bytes};
      nPAL::tVector<uint32_t> linesPerChannel{4};
      tStatus2 status;
      tArrayPerChannelOutputScalingStrategy<uint8_t> strategy(nTarvex::kScaledFormatCounterHighLowTicks);
      strategy.setBuffers(buffers, 1, linesPerChannel);
      side.handTo(strategy, status);

      // A count of zero must not reach the scaler, although the strategy is fully set up by now.
      strategy.scale(0, 0, 0, &side.raw, side.layout, status);
      EXPECT_TRUE(spy.calls.empty());

      // Both the spy and linesPerChannel say 4, but this format ignores them and steps by one
      // uint8_t, so sample 2 lies at 2 x 1 = 2. With the width applied it would lie at 8, outside
      // bytes.
      strategy.scale(0, 2, 1, &side.raw, side.layout, status);
      ASSERT_EQ(spy.calls.size(), 1u);
      EXPECT_EQ(spy.widthQueries, 0);
      EXPECT_EQ(spy.calls[0].stride, 1u);
      EXPECT_EQ(spy.calls[0].scaled, bytes + 2);
   }
}
