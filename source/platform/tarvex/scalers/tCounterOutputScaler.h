// Takes a counter output pulse as a pair (duty cycle and frequency, high and
// low time, or high and low ticks) and turns it into timebase ticks.
#pragma once

#include "platform/tarvex/scalers/tChannelScaler.h"

namespace nTarvex
{
   class tCounterOutputScaler final : public tChannelScaler
   {
   public:
      using tChannelScaler::tChannelScaler;
      void scaleSamples(void* scaled, uint32_t scaledStride, void* raw, const tRawLayout& layout, uint32_t reserved,
                        uint32_t sampleCount, tScaledDataFormat format, tStatus2& status) override;

      // The ticks of a pulse pair of the format; records an error for a pulse
      // the counter cannot generate.
      static bool pulseTicks(const tTaskChannel& channel, tScaledDataFormat format, const uint8_t* pair,
                             uint32_t& highTicks, uint32_t& lowTicks, tStatus2& status);
   };
}
