// One counter output pulse given as duty cycle and frequency: the element of
// the interleaved output strategy of TarvexWriteCtrFreqScalar (format 8).
#pragma once

namespace nQVSRVR100
{
   struct tCounterDutyCycleAndFrequencyF64
   {
      double dutyCycle = 0.0;
      double frequency = 0.0;
   };
   static_assert(sizeof(tCounterDutyCycleAndFrequencyF64) == 16, "the driver takes the pair as one 16-byte element");
}
