/*
 * Packs the caller's line bytes of each sample into one raw slot, line k becoming bit k. Bits
 * above the channel's line count are stored as 0.
 */
#include "platform/tarvex/scalers/tDigitalOutputScaler.h"

#include "platform/tarvex/scalers/nRawSlots.h"
#include "platform/tarvex/task/tTaskChannel.h"

namespace nTarvex
{
   void tDigitalOutputScaler::scaleSamples(void* scaled, uint32_t scaledStride, void* raw, const tRawLayout& layout,
                                           uint32_t, uint32_t sampleCount, tScaledDataFormat format, tStatus2& status)
   {
      if (status.isFatal() || !checkFormat(format, status)) return;
      const uint32_t lines = _channel.lines();
      for (uint32_t sample = 0; sample < sampleCount; ++sample)
      {
         const uint8_t* bytes = static_cast<const uint8_t*>(scaled) + size_t{sample} * scaledStride;
         uint64_t levels = 0;
         for (uint32_t line = 0; line < lines; ++line)
         {
            // The 64-bit one is needed for lines from 31 upwards; bytes 1, 0, 255 give levels of
            // 5.
            if (bytes[line] != 0) levels |= uint64_t{1} << line;
         }
         nRawSlots::store(nRawSlots::slot(raw, layout, sample, _channel.index()), levels);
      }
   }
}
