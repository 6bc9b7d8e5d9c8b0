// tArrayPerChannelOutputScalingStrategy<T>: describes a caller's buffers, one
// per channel, to a task's writer (digital writes: T = unsigned char, format
// 17, one byte per line). Lives on the caller's stack for one write.
#pragma once

#include "qvsrvr/driver/tArrayPerChannelScalingStrategy.h"

namespace nQVSRVR100
{
   template <class T>
   class tArrayPerChannelOutputScalingStrategy final : public tArrayPerChannelScalingStrategy<T>
   {
   public:
      explicit tArrayPerChannelOutputScalingStrategy(nTarvex::tScaledDataFormat format) noexcept
         : tArrayPerChannelScalingStrategy<T>(format)
      {
      }
   };
}
