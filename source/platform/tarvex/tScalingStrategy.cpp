/*
 * Holds the output format, the channel list and the scalers for a scaling run, and works out the
 * widest scaled sample among them. The two setters keep only the addresses of the caller's
 * vectors, so those must stay alive and in place while the strategy uses them.
 */
#include "qvsrvru/tarvex/tScalingStrategy.h"

namespace nTarvex
{
   tScalingStrategy::tScalingStrategy(tScaledDataFormat format) noexcept : _format(format) {}

   tScalingStrategy::~tScalingStrategy() = default;

   tScaledDataFormat tScalingStrategy::getScaledDataFormat(tStatus2&) const { return _format; }

   void tScalingStrategy::setChannelIDVtr(const nPAL::tVector<uint32_t>& channelIDs, tStatus2&)
   {
      _channelIDs = &channelIDs;
   }

   void tScalingStrategy::setScalerVtr(const nPAL::tVector<tScaler>& scalers, tStatus2&) { _scalers = &scalers; }

   // Nothing is kept between scale calls, so nothing remains to finish.
   void tScalingStrategy::endScaling(uint32_t, uint32_t, tStatus2&) {}

   // No scaler of the simulation masks samples: every value passes.
   uint32_t tScalingStrategy::setMask(uint32_t, uint8_t*, tStatus2&) { return 0; }

   // With scaled widths of 2, 8 and 4 and the channel list {0, 2}, the result is 4; without a
   // channel list it is 8. Identifiers past the end and entries without a scaler are skipped, and
   // 0 means that no width was found.
   uint32_t tScalingStrategy::_getMaximumScaledDataWidth(tStatus2& status) const
   {
      uint32_t widest = 0;
      if (_scalers == nullptr || status.isFatal()) return 0;
      if (_channelIDs != nullptr)
      {
         for (uint32_t id : *_channelIDs)
         {
            if (id >= _scalers->size() || (*_scalers)[id].scaler == nullptr) continue;
            const uint32_t width = (*_scalers)[id].scaler->getScaledWidth(_format, status);
            if (width > widest) widest = width;
         }
         return widest;
      }
      for (const tScaler& entry : *_scalers)
      {
         if (entry.scaler == nullptr) continue;
         const uint32_t width = entry.scaler->getScaledWidth(_format, status);
         if (width > widest) widest = width;
      }
      return widest;
   }
}
