/*
 * Turns a pair of values per sample into high and low tick counts and packs both into one raw
 * slot, high ticks in bits 0-31 and low ticks in bits 32-63. scaleSamples walks the samples and
 * leaves the conversion and its range checks to pulseTicks, which is static so that it can also be
 * used without a scaler.
 */
#include "platform/tarvex/scalers/tCounterOutputScaler.h"

#include <cmath>

#include "platform/tarvex/scalers/nRawSlots.h"
#include "platform/tarvex/task/tTaskChannel.h"

namespace nTarvex
{
   namespace
   {
      bool ticksOf(double seconds, double timebase, uint32_t& ticks) noexcept
      {
         // Rounds to the nearest tick: 0.0005 s at 100 MHz gives 50000.
         const double value = std::round(seconds * timebase);
         // The negated test also turns NaN away, and it must precede the cast, since converting an
         // out-of-range double to uint32_t is undefined.
         if (!(value >= 0.0 && value <= 4294967295.0)) return false;
         ticks = static_cast<uint32_t>(value);
         return true;
      }
   }

   bool tCounterOutputScaler::pulseTicks(const tTaskChannel& channel, tScaledDataFormat format, const uint8_t* pair,
                                         uint32_t& highTicks, uint32_t& lowTicks, tStatus2& status)
   {
      const double timebase = channel.timebase();
      bool representable = true;
      if (format == kScaledFormatCounterHighLowTicks)
      {
         std::memcpy(&highTicks, pair, 4);
         std::memcpy(&lowTicks, pair + 4, 4);
      }
      else
      {
         double first;
         double second;
         std::memcpy(&first, pair, 8);
         std::memcpy(&second, pair + 8, 8);
         if (format == kScaledFormatCounterDutyCycleFrequency)
         {
            const double duty = first;
            const double frequency = second;
            uint32_t period = 0;
            // A duty cycle of 0.25 at 1000 Hz with a 100 MHz timebase gives a period of 100000
            // ticks and 25000 high ticks, which leaves 75000 low ticks.
            representable = frequency > 0.0 && duty > 0.0 && duty < 1.0 && ticksOf(1.0 / frequency, timebase, period) &&
                            ticksOf(duty / frequency, timebase, highTicks);
            // The comparison keeps the unsigned subtraction from wrapping; the 0 it yields instead
            // fails the minimum below.
            lowTicks = representable && period > highTicks ? period - highTicks : 0;
         }
         else
         {
            representable = first > 0.0 && second > 0.0 && ticksOf(first, timebase, highTicks) &&
                            ticksOf(second, timebase, lowTicks);
         }
      }
      // Ticks passed in directly skip the conversions above, but the minimum of 2 per phase holds
      // for them too.
      if (representable && highTicks >= 2 && lowTicks >= 2) return true;
      TARVEX_RECORDF(status, kStatusCounterPulseInvalid,
                     "The counter of the channel '%s' cannot generate this pulse with its timebase of %g Hz.",
                     tShortUTF8(channel.name().units()).c_str(), timebase);
      return false;
   }

   void tCounterOutputScaler::scaleSamples(void* scaled, uint32_t scaledStride, void* raw, const tRawLayout& layout,
                                           uint32_t, uint32_t sampleCount, tScaledDataFormat format, tStatus2& status)
   {
      if (status.isFatal() || !checkFormat(format, status)) return;
      for (uint32_t sample = 0; sample < sampleCount; ++sample)
      {
         uint32_t high = 0;
         uint32_t low = 0;
         const auto* pair = static_cast<const uint8_t*>(scaled) + size_t{sample} * scaledStride;
         // The first bad pulse ends the call; slots of earlier samples are already stored, later
         // ones stay untouched.
         if (!pulseTicks(_channel, format, pair, high, low, status)) return;
         nRawSlots::store(nRawSlots::slot(raw, layout, sample, _channel.index()), uint64_t{high} | (uint64_t{low} << 32));
      }
   }
}
