// Packs one byte per line (any value but 0 sets the line) into line levels.
#pragma once

#include "platform/tarvex/scalers/tChannelScaler.h"

namespace nTarvex
{
   class tDigitalOutputScaler final : public tChannelScaler
   {
   public:
      using tChannelScaler::tChannelScaler;
      void scaleSamples(void* scaled, uint32_t scaledStride, void* raw, const tRawLayout& layout, uint32_t reserved,
                        uint32_t sampleCount, tScaledDataFormat format, tStatus2& status) override;
   };
}
