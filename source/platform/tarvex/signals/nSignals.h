// The signal models of the simulation: what an analog input measures and what
// a digital input's lines show at a moment of the platform clock. Every
// model is a pure function of the time (and of the looped-back source), so
// two reads at the same moment agree and a manual clock makes them exact.
#pragma once

#include <cstdint>

#include "platform/tarvex/signals/tPhysicalChannelState.h"
#include "platform/tarvex/store/tChannelRecord.h"

namespace nTarvex::nSignals
{
   // Seconds of the platform clock.
   inline double secondsOf(uint64_t microseconds) noexcept { return static_cast<double>(microseconds) * 1e-6; }

   // The value at the channel's input, in its units, before the converter.
   double analogInputValue(const tChannelRecord& record, uint64_t nowMicroseconds,
                           const tPhysicalChannelState* source) noexcept;

   // What the converter makes of a value: clipped to the channel's range
   // and, with a resolution, rounded to one of its 2^bits codes.
   uint64_t convertToCode(const tAnalogConfig& config, double value) noexcept;
   double valueOfCode(const tAnalogConfig& config, uint64_t code) noexcept;

   // The logical line states of a digital input (inversion applied).
   uint64_t digitalInputLines(const tChannelRecord& record, uint64_t nowMicroseconds,
                              const tPhysicalChannelState* source) noexcept;

   inline uint64_t lineMask(uint32_t lines) noexcept { return lines >= 64 ? ~uint64_t{0} : ((uint64_t{1} << lines) - 1); }
}
