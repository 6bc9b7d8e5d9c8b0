// tChannelScaler: the base of the framework's scalers. A scaler belongs to one
// task channel and converts between the channel's raw slots and the caller's
// scaled samples in the formats the channel has.
#pragma once

#include "platform/tarvex/nTarvexInternal.h"
#include "qvsrvru/tarvex/tScalingStrategy.h"

namespace nTarvex
{
   class tTaskChannel;

   class tChannelScaler : public iScaler, public nPAL::tPlatformObject
   {
   public:
      explicit tChannelScaler(const tTaskChannel& channel) noexcept : _channel(channel) {}

      uint32_t getScaledWidth(tScaledDataFormat format, tStatus2& status) override;

   protected:
      // Records that the channel has no form in this format; false then.
      bool checkFormat(tScaledDataFormat format, tStatus2& status) const;

      const tTaskChannel& _channel;
   };
}
