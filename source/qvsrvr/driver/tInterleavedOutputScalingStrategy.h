// tInterleavedOutputScalingStrategy<T>: describes a caller's contiguous array
// of T to a task's writer: doubles for analog writes (format 2), and one
// counter pulse pair for the counter writes (formats 8, 9 and 10, with the
// channel count 1). Lives on the writer's caller's stack for one write.
#pragma once

#include "qvsrvr/driver/tInterleavedScalingStrategy.h"

namespace nQVSRVR100
{
   template <class T>
   class tInterleavedOutputScalingStrategy final : public tInterleavedScalingStrategy<T>
   {
   public:
      explicit tInterleavedOutputScalingStrategy(nTarvex::tScaledDataFormat format) noexcept
         : tInterleavedScalingStrategy<T>(format)
      {
      }
   };
}
