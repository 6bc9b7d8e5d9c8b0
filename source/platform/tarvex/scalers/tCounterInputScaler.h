// Hands a counter input's measurement (count, frequency or period) on as F64.
#pragma once

#include "platform/tarvex/scalers/tChannelScaler.h"

namespace nTarvex
{
   class tCounterInputScaler final : public tChannelScaler
   {
   public:
      using tChannelScaler::tChannelScaler;
      void scaleSamples(void* scaled, uint32_t scaledStride, void* raw, const tRawLayout& layout, uint32_t reserved,
                        uint32_t sampleCount, tScaledDataFormat format, tStatus2& status) override;
   };
}
