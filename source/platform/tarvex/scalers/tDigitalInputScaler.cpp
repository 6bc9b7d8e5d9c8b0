/*
 * Unpacks each raw slot of a digital channel into one byte per line, with line k taken from bit k.
 * Each sample writes exactly as many bytes as the channel has lines, so any stride padding keeps
 * its content.
 */
#include "platform/tarvex/scalers/tDigitalInputScaler.h"

#include "platform/tarvex/scalers/nRawSlots.h"
#include "platform/tarvex/task/tTaskChannel.h"

namespace nTarvex
{
   void tDigitalInputScaler::scaleSamples(void* scaled, uint32_t scaledStride, void* raw, const tRawLayout& layout,
                                          uint32_t, uint32_t sampleCount, tScaledDataFormat format, tStatus2& status)
   {
      if (status.isFatal() || !checkFormat(format, status)) return;
      const uint32_t lines = _channel.lines();
      for (uint32_t sample = 0; sample < sampleCount; ++sample)
      {
         const uint64_t levels = nRawSlots::load(nRawSlots::slot(raw, layout, sample, _channel.index()));
         uint8_t* bytes = static_cast<uint8_t*>(scaled) + size_t{sample} * scaledStride;
         // Levels of 5 on four lines become 1, 0, 1, 0.
         for (uint32_t line = 0; line < lines; ++line) bytes[line] = static_cast<uint8_t>((levels >> line) & 1u);
      }
   }
}
