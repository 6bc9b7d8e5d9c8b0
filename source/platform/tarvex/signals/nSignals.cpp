/*
 * Computes simulated input signals from a channel's configuration and a time in microseconds, and
 * converts analog values to converter codes and back. Time-based models reduce the time either to
 * a position within a period or to a whole step number, so no state is kept between calls. Only
 * the loopback models read something that changes outside the record, the source channel's
 * atomics.
 */
#include "platform/tarvex/signals/nSignals.h"

#include <cmath>

namespace nTarvex::nSignals
{
   namespace
   {
      constexpr double kPi = 3.14159265358979323846;

      double fraction(double value) noexcept { return value - std::floor(value); }

      // A well-mixed 64-bit value of the seed and the step (splitmix64).
      uint64_t mix(uint64_t seed, uint64_t step) noexcept
      {
         // The step is added to a multiple of the seed, so channels with different seeds get
         // different noise at the same step.
         uint64_t z = seed * 0x9e3779b97f4a7c15ull + step + 0x632be59bd9b4e019ull;
         z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
         z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
         return z ^ (z >> 31);
      }

      // Times within one interval share a step: at 0.1 s, both 0.32 s and 0.38 s give step 3.
      int64_t stepOf(double seconds, double interval) noexcept
      {
         return static_cast<int64_t>(std::floor(seconds / interval));
      }
   }

   double analogInputValue(const tChannelRecord& record, uint64_t nowMicroseconds,
                           const tPhysicalChannelState* source) noexcept
   {
      const tAnalogConfig& c = record.analog;
      const double t = secondsOf(nowMicroseconds);
      switch (c.model)
      {
      case tSignalModel::kConstant: return c.value;
      case tSignalModel::kSine: return c.offset + c.amplitude * std::sin(2.0 * kPi * c.frequencyHz * t + c.phaseDegrees * kPi / 180.0);
      case tSignalModel::kRamp: return c.low + (c.high - c.low) * fraction(t / c.periodSeconds);
      case tSignalModel::kSquare: return fraction(t / c.periodSeconds) < c.dutyCycle ? c.high : c.low;
      case tSignalModel::kTriangle:
      {
         // The triangle starts at its lowest point: phase 0 gives -1, 0.25 gives 0, 0.5 gives +1,
         // and 0.75 is back at 0.
         const double phase = fraction(t * c.frequencyHz);
         const double unit = phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
         return c.offset + c.amplitude * unit;
      }
      case tSignalModel::kNoise:
      {
         const uint64_t bits = mix(c.seed, static_cast<uint64_t>(stepOf(t, c.intervalSeconds)));
         // Dropping 11 bits leaves 53, which a double holds exactly, so the result cannot round up
         // to 1.
         const double unit = static_cast<double>(bits >> 11) * (1.0 / 9007199254740992.0);   // [0, 1)
         return c.offset + c.amplitude * (2.0 * unit - 1.0);
      }
      case tSignalModel::kLoopback: return source != nullptr ? source->analogOutput() : 0.0;
      }
      return 0.0;
   }

   // With 16 bits over -10 to 10, top is 65535 and the value 0 scales to 32767.5, which rounds to
   // code 32768. The resolution has to be at least 1 bit: with 0 bits the sole code is 0, and
   // valueOfCode turns that into the maximum.
   uint64_t convertToCode(const tAnalogConfig& config, double value) noexcept
   {
      const uint64_t top = (uint64_t{1} << config.resolutionBits) - 1;
      const double span = config.maximum - config.minimum;
      if (!(span > 0.0) || std::isnan(value)) return 0;
      const double scaled = std::round((value - config.minimum) / span * static_cast<double>(top));
      // Clipping comes before the cast because a double outside the target's range must not be
      // converted.
      if (scaled <= 0.0) return 0;
      if (scaled >= static_cast<double>(top)) return top;
      return static_cast<uint64_t>(scaled);
   }

   double valueOfCode(const tAnalogConfig& config, uint64_t code) noexcept
   {
      const uint64_t top = (uint64_t{1} << config.resolutionBits) - 1;
      if (code >= top) return config.maximum;
      return config.minimum + (config.maximum - config.minimum) * static_cast<double>(code) / static_cast<double>(top);
   }

   uint64_t digitalInputLines(const tChannelRecord& record, uint64_t nowMicroseconds,
                              const tPhysicalChannelState* source) noexcept
   {
      const tDigitalConfig& c = record.digital;
      const uint64_t mask = lineMask(c.lines);
      uint64_t levels = 0;
      switch (c.pattern)
      {
      case tLinePattern::kStatic: levels = c.value; break;
      case tLinePattern::kCounting:
         levels = static_cast<uint64_t>(stepOf(secondsOf(nowMicroseconds), c.intervalSeconds));
         break;
      case tLinePattern::kWalking:
         levels = uint64_t{1} << (static_cast<uint64_t>(stepOf(secondsOf(nowMicroseconds), c.intervalSeconds)) % c.lines);
         break;
      case tLinePattern::kLoopback:
         levels = source != nullptr ? source->digitalLevels.load(std::memory_order_acquire) : 0;
         break;
      }
      // Inversion comes before the mask because it also sets the bits above the last line. A
      // loopback without a source therefore reads as all ones when inverted.
      if (c.invertLines) levels = ~levels;
      return levels & mask;
   }
}
