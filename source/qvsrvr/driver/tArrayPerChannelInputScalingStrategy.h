// tArrayPerChannelInputScalingStrategy<T>: describes a caller's buffers, one
// per channel, to a task's reader (digital reads: T = unsigned char, format
// 17, one byte per line). Lives on the caller's stack for one read; built
// while the status holds an error it carries no buffers, and no read happens.
#pragma once

#include "qvsrvr/driver/tArrayPerChannelScalingStrategy.h"

namespace nQVSRVR100
{
   template <class T>
   class tArrayPerChannelInputScalingStrategy final : public tArrayPerChannelScalingStrategy<T>
   {
   public:
      explicit tArrayPerChannelInputScalingStrategy(nTarvex::tScaledDataFormat format) noexcept
         : tArrayPerChannelScalingStrategy<T>(format)
      {
      }
   };
}
