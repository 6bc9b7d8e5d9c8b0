// tArrayPerChannelScalingStrategy<T>: the common part of the per-channel input
// and output strategies. The caller holds one buffer per channel (a vector of
// pointers in channel order); a sample of a channel is w consecutive elements
// (one byte per line for digital line bytes) and consecutive samples follow
// each other. The caller's channel count and line counts are handed on to the
// framework through the base; scale does not use them.
#pragma once

#include <cstdint>

#include "platform/services/nPALContainers.h"
#include "qvsrvru/tarvex/tScalingStrategy.h"

namespace nQVSRVR100
{
   template <class T>
   class tArrayPerChannelScalingStrategy : public nTarvex::tScalingStrategy
   {
   public:
      using tBuffers = nPAL::tVector<T*>;

      explicit tArrayPerChannelScalingStrategy(nTarvex::tScaledDataFormat format) noexcept
         : nTarvex::tScalingStrategy(format)
      {
      }

      // The caller's buffers, its number of channels and its lines per
      // channel; the strategy keeps references only.
      void setBuffers(const tBuffers& buffers, uint32_t channelCount, const nPAL::tVector<uint32_t>& linesPerChannel) noexcept
      {
         _buffers = &buffers;
         setChannelCount(channelCount);
         setLinesPerChannel(&linesPerChannel);
      }

      // Buffer i takes the samples of channel position i: sample s of it
      // starts at buffer i + s * w, with w 1 below format 16 and the
      // scaler's own width from there on.
      void scale(uint32_t, uint32_t firstSample, uint32_t sampleCount, void* raw,
                 const nTarvex::tRawLayout& layout, tStatus2& status) override
      {
         if (sampleCount == 0) return;
         const nPAL::tVector<uint32_t>* identifiers = channelIDs();
         const nPAL::tVector<nTarvex::tScaler>* scalerEntries = scalers();
         if (identifiers == nullptr || scalerEntries == nullptr || _buffers == nullptr) return;

         const size_t channelCount = identifiers->size();
         for (size_t position = 0; position < channelCount && position < _buffers->size(); ++position)
         {
            const uint32_t identifier = (*identifiers)[position];
            if (identifier >= scalerEntries->size()) continue;
            nTarvex::iScaler* scaler = (*scalerEntries)[identifier].scaler;
            if (scaler == nullptr || (*_buffers)[position] == nullptr) continue;
            const uint32_t width = format() < 16 ? 1 : scaler->getScaledWidth(format(), status);
            T* destination = (*_buffers)[position] + size_t{firstSample} * width;
            scaler->scaleSamples(destination, width, raw, layout, 0, sampleCount, format(), status);
         }
      }

   private:
      const tBuffers* _buffers = nullptr;
   };
}
