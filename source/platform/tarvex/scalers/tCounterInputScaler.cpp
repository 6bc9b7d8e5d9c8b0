/*
 * Copies each raw 64-bit slot of one counter channel bit for bit into the caller's buffer,
 * scaledStride bytes apart; no arithmetic is needed because the slot already carries the
 * measurement's F64 bits.
 */
#include "platform/tarvex/scalers/tCounterInputScaler.h"

#include "platform/tarvex/scalers/nRawSlots.h"
#include "platform/tarvex/task/tTaskChannel.h"

namespace nTarvex
{
   void tCounterInputScaler::scaleSamples(void* scaled, uint32_t scaledStride, void* raw, const tRawLayout& layout,
                                          uint32_t, uint32_t sampleCount, tScaledDataFormat format, tStatus2& status)
   {
      if (status.isFatal() || !checkFormat(format, status)) return;
      for (uint32_t sample = 0; sample < sampleCount; ++sample)
      {
         const uint64_t bits = nRawSlots::load(nRawSlots::slot(raw, layout, sample, _channel.index()));
         // memcpy keeps this valid when the stride leaves the target unaligned.
         std::memcpy(static_cast<uint8_t*>(scaled) + size_t{sample} * scaledStride, &bits, sizeof bits);
      }
   }
}
