// One counter output pulse given as high and low time in seconds: the element
// of the interleaved output strategy of TarvexWriteCtrTimeScalar (format 9).
#pragma once

namespace nQVSRVR100
{
   struct tCounterHighAndLowTimesF64
   {
      double highTime = 0.0;
      double lowTime = 0.0;
   };
   static_assert(sizeof(tCounterHighAndLowTimesF64) == 16, "the driver takes the pair as one 16-byte element");
}
