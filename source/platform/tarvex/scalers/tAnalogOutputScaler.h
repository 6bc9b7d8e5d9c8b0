// Takes F64 values to write to an analog output; refuses values outside the
// channel's range.
#pragma once

#include "platform/tarvex/scalers/tChannelScaler.h"

namespace nTarvex
{
   class tAnalogOutputScaler final : public tChannelScaler
   {
   public:
      using tChannelScaler::tChannelScaler;
      void scaleSamples(void* scaled, uint32_t scaledStride, void* raw, const tRawLayout& layout, uint32_t reserved,
                        uint32_t sampleCount, tScaledDataFormat format, tStatus2& status) override;
   };
}
