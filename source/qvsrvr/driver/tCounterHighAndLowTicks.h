// One counter output pulse given as high and low ticks of the timebase: the
// element of the interleaved output strategy of TarvexWriteCtrTicksScalar
// (format 10, with T an unsigned 32-bit integer).
#pragma once

namespace nQVSRVR100
{
   template <class T>
   struct tCounterHighAndLowTicks
   {
      T highTicks{};
      T lowTicks{};
   };
}
