/*
 * Checks F64 values against the channel's range and stores their bits unchanged in its raw slots,
 * with no conversion to codes. Here scaled is the source and raw the target, the reverse of the
 * analog input.
 */
#include "platform/tarvex/scalers/tAnalogOutputScaler.h"

#include "platform/tarvex/scalers/nRawSlots.h"
#include "platform/tarvex/task/tTaskChannel.h"

namespace nTarvex
{
   void tAnalogOutputScaler::scaleSamples(void* scaled, uint32_t scaledStride, void* raw, const tRawLayout& layout,
                                          uint32_t, uint32_t sampleCount, tScaledDataFormat format, tStatus2& status)
   {
      if (status.isFatal() || !checkFormat(format, status)) return;
      const tAnalogConfig& config = _channel.record().analog;
      for (uint32_t sample = 0; sample < sampleCount; ++sample)
      {
         double value;
         std::memcpy(&value, static_cast<const uint8_t*>(scaled) + size_t{sample} * scaledStride, sizeof value);
         // Written as a negation so that NaN, which fails both comparisons, is refused too.
         if (!(value >= config.minimum && value <= config.maximum))
         {
            TARVEX_RECORDF(status, kStatusWriteValueOutOfRange, "The value %g is outside the range %g to %g of the channel '%s'.",
                           value, config.minimum, config.maximum, tShortUTF8(_channel.name().units()).c_str());
            // Samples before the refused one are already in the raw buffer.
            return;
         }
         nRawSlots::store(nRawSlots::slot(raw, layout, sample, _channel.index()), nRawSlots::bitsOf(value));
      }
   }
}
