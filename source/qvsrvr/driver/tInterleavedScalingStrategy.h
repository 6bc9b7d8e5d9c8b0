// tInterleavedScalingStrategy<T>: the common part of the interleaved input and
// output strategies. The caller's buffer is one contiguous array of T holding
// sample after sample, each sample one T per channel in the order of the
// channel identifiers. Whether samples go into the buffer or come out of it
// is the scalers' business; the strategy only tells each scaler where its
// channel's samples lie.
#pragma once

#include <cstdint>

#include "qvsrvru/tarvex/tScalingStrategy.h"

namespace nQVSRVR100
{
   template <class T>
   class tInterleavedScalingStrategy : public nTarvex::tScalingStrategy
   {
   public:
      explicit tInterleavedScalingStrategy(nTarvex::tScaledDataFormat format) noexcept
         : nTarvex::tScalingStrategy(format)
      {
      }

      // The first element of the caller's array; the strategy does not own it.
      void setBuffer(T* buffer) noexcept { _buffer = buffer; }
      T* getBuffer() const noexcept { return _buffer; }

      // Channel position i of sample s starts at buffer + s * stride + i * w,
      // where w is the element width and the stride covers every channel. All
      // channels are visited whatever the status holds: the scalers see it.
      void scale(uint32_t, uint32_t firstSample, uint32_t sampleCount, void* raw,
                 const nTarvex::tRawLayout& layout, tStatus2& status) override
      {
         const nPAL::tVector<uint32_t>* identifiers = channelIDs();
         const nPAL::tVector<nTarvex::tScaler>* scalerEntries = scalers();
         if (identifiers == nullptr || scalerEntries == nullptr || _buffer == nullptr) return;

         // Formats of 16 and above have channel-dependent widths; the widest
         // of them spaces the channels then.
         const uint32_t width = format() >= 16 ? _getMaximumScaledDataWidth(status) : uint32_t{sizeof(T)};
         const uint32_t channelCount = static_cast<uint32_t>(identifiers->size());
         const uint32_t stride = channelCount * width;
         auto* base = reinterpret_cast<uint8_t*>(_buffer) + size_t{firstSample} * stride;

         for (uint32_t position = 0; position < channelCount; ++position)
         {
            const uint32_t identifier = (*identifiers)[position];
            if (identifier >= scalerEntries->size()) continue;
            nTarvex::iScaler* scaler = (*scalerEntries)[identifier].scaler;
            if (scaler == nullptr) continue;
            scaler->scaleSamples(base + size_t{position} * width, stride, raw, layout, 0, sampleCount, format(),
                                 status);
         }
      }

   private:
      T* _buffer = nullptr;
   };
}
