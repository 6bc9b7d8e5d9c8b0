// tInterleavedInputScalingStrategy<T>: describes a caller's contiguous array
// of T to a task's reader, one T per channel and sample (analog reads and the
// counter read use T = double with format 2). Lives on the reader's caller's
// stack for one read.
#pragma once

#include "qvsrvr/driver/tInterleavedScalingStrategy.h"

namespace nQVSRVR100
{
   template <class T>
   class tInterleavedInputScalingStrategy final : public tInterleavedScalingStrategy<T>
   {
   public:
      explicit tInterleavedInputScalingStrategy(nTarvex::tScaledDataFormat format) noexcept
         : tInterleavedScalingStrategy<T>(format)
      {
      }
   };
}
