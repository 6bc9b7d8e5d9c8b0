/*
 * Turns the channel's raw slots into F64 values, one every scaledStride bytes. A status already
 * fatal or an unsupported format leaves the output untouched.
 */
#include "platform/tarvex/scalers/tAnalogInputScaler.h"

#include "platform/tarvex/scalers/nRawSlots.h"
#include "platform/tarvex/signals/nSignals.h"
#include "platform/tarvex/task/tTaskChannel.h"

namespace nTarvex
{
   void tAnalogInputScaler::scaleSamples(void* scaled, uint32_t scaledStride, void* raw, const tRawLayout& layout,
                                         uint32_t, uint32_t sampleCount, tScaledDataFormat format, tStatus2& status)
   {
      if (status.isFatal() || !checkFormat(format, status)) return;
      const tAnalogConfig& config = _channel.record().analog;
      for (uint32_t sample = 0; sample < sampleCount; ++sample)
      {
         const uint64_t code = nRawSlots::load(nRawSlots::slot(raw, layout, sample, _channel.index()));
         // A resolution of 0 bits means the slot already holds the bits of an F64, which are taken
         // over unconverted.
         const double value = config.resolutionBits != 0 ? nSignals::valueOfCode(config, code) : nRawSlots::asDouble(code);
         std::memcpy(static_cast<uint8_t*>(scaled) + size_t{sample} * scaledStride, &value, sizeof value);
      }
   }
}
