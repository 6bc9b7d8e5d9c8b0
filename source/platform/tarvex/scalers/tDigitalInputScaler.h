// Spreads a digital channel's line levels into one byte per line (0 or 1).
// Digital inputs and the read-back of digital outputs use it.
#pragma once

#include "platform/tarvex/scalers/tChannelScaler.h"

namespace nTarvex
{
   class tDigitalInputScaler final : public tChannelScaler
   {
   public:
      using tChannelScaler::tChannelScaler;
      void scaleSamples(void* scaled, uint32_t scaledStride, void* raw, const tRawLayout& layout, uint32_t reserved,
                        uint32_t sampleCount, tScaledDataFormat format, tStatus2& status) override;
   };
}
