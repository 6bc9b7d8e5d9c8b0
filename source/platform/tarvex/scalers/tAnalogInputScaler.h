// Converts an analog input's converter codes into F64 values in its units.
#pragma once

#include "platform/tarvex/scalers/tChannelScaler.h"

namespace nTarvex
{
   class tAnalogInputScaler final : public tChannelScaler
   {
   public:
      using tChannelScaler::tChannelScaler;
      void scaleSamples(void* scaled, uint32_t scaledStride, void* raw, const tRawLayout& layout, uint32_t reserved,
                        uint32_t sampleCount, tScaledDataFormat format, tStatus2& status) override;
   };
}
