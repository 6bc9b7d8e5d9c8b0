/*
 * Gives scalers a shared format check that rests on the channel's own scaled width.
 */
#include "platform/tarvex/scalers/tChannelScaler.h"

#include "platform/tarvex/task/tTaskChannel.h"

namespace nTarvex
{
   uint32_t tChannelScaler::getScaledWidth(tScaledDataFormat format, tStatus2& status)
   {
      if (status.isFatal() || !checkFormat(format, status)) return 0;
      return _channel.scaledWidth(format);
   }

   bool tChannelScaler::checkFormat(tScaledDataFormat format, tStatus2& status) const
   {
      // Width 0 marks an unsupported format, so getScaledWidth returns 0 only together with an
      // error in the status.
      if (_channel.scaledWidth(format) != 0) return true;
      TARVEX_RECORDF(status, kStatusFormatNotSupported, "The channel '%s' has no samples in scaled data format %u.",
                     tShortUTF8(_channel.name().units()).c_str(), format);
      return false;
   }
}
