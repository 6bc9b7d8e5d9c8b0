// Scaling strategies: how a caller's sample buffer is described to a task's
// reader or writer. The reader or writer tells the strategy which of its
// channels are being moved (setChannelIDVtr, in buffer order) and hands over
// one scaler per channel (setScalerVtr); then it calls scale, and the
// strategy calls each channel's scaler with the place in the caller's buffer
// where that channel's samples go (input) or come from (output).
//
// The framework supplies the interface, the base class and the scalers; the
// callers supply the strategy classes that know their buffers.
#pragma once

#include <cstdint>

#include "qvsrvru/tStatus2.h"
#include "qvsrvru/tarvex/nTarvexTypes.h"
#include "qvsrvru/tarvex/tarvexExport.h"

namespace nTarvex
{
   // The framework's description of its raw sample buffer; scalers interpret
   // it, strategies pass it on unchanged.
   struct tRawLayout
   {
      uint32_t channelCount = 0;       // channels in the raw buffer
      uint32_t bytesPerChannel = 0;    // raw bytes of one channel in one sample
      uint32_t bytesPerSample = 0;     // raw bytes of one sample of every channel
   };

   // The scaler of one channel: converts between the driver's raw data and
   // scaled samples. An input scaler writes scaled samples, an output scaler
   // reads them.
   class iScaler
   {
   public:
      virtual ~iScaler() = default;
      // Width in bytes of one scaled sample of the channel in this format.
      virtual uint32_t getScaledWidth(tScaledDataFormat format, tStatus2& status) = 0;
      // Converts sampleCount samples. scaled points at the channel's first
      // sample in the caller's buffer and scaledStride is the distance in bytes
      // between two of its samples; raw and layout are the framework's. reserved is 0.
      virtual void scaleSamples(void* scaled, uint32_t scaledStride, void* raw, const tRawLayout& layout,
                                uint32_t reserved, uint32_t sampleCount, tScaledDataFormat format,
                                tStatus2& status) = 0;
   };

   // An entry of the scaler vector.
   struct tScaler
   {
      iScaler* scaler = nullptr;
   };

   class tScalingStrategy;

   class iScalingStrategy
   {
   public:
      virtual ~iScalingStrategy() = default;
      virtual tScaledDataFormat getScaledDataFormat(tStatus2& status) const = 0;
      virtual void setChannelIDVtr(const nPAL::tVector<uint32_t>& channelIDs, tStatus2& status) = 0;
      virtual void setScalerVtr(const nPAL::tVector<tScaler>& scalers, tStatus2& status) = 0;
      // Places samples firstSample .. firstSample + sampleCount - 1; ignored is
      // not used by any strategy.
      virtual void scale(uint32_t ignored, uint32_t firstSample, uint32_t sampleCount, void* raw,
                         const tRawLayout& layout, tStatus2& status) = 0;
      virtual void endScaling(uint32_t first, uint32_t second, tStatus2& status) = 0;
      virtual uint32_t setMask(uint32_t value, uint8_t* mask, tStatus2& status) = 0;
      // The framework's base of the strategy, through which the reader or
      // writer learns the declared channel count and line counts; null for a
      // strategy that does not derive from tScalingStrategy.
      virtual const tScalingStrategy* getFrameworkStrategy() const noexcept { return nullptr; }
   };

   // The framework's base of every strategy. It keeps the format and references
   // to the identifiers and scalers that the reader or writer sets; the caller's
   // channel count and line counts, where a strategy has them, are read by the
   // framework through getChannelCount and getLinesPerChannel.
   class TARVEX_API tScalingStrategy : public iScalingStrategy
   {
   public:
      explicit tScalingStrategy(tScaledDataFormat format) noexcept;
      ~tScalingStrategy() override;

      tScaledDataFormat getScaledDataFormat(tStatus2& status) const override;
      void setChannelIDVtr(const nPAL::tVector<uint32_t>& channelIDs, tStatus2& status) override;
      void setScalerVtr(const nPAL::tVector<tScaler>& scalers, tStatus2& status) override;
      void endScaling(uint32_t first, uint32_t second, tStatus2& status) override;
      uint32_t setMask(uint32_t value, uint8_t* mask, tStatus2& status) override;
      const tScalingStrategy* getFrameworkStrategy() const noexcept final { return this; }

      // Channel count the caller declared (0: not declared).
      uint32_t getChannelCount() const noexcept { return _channelCount; }
      void setChannelCount(uint32_t count) noexcept { _channelCount = count; }
      // Line counts per channel the caller declared (null: not declared).
      const nPAL::tVector<uint32_t>* getLinesPerChannel() const noexcept { return _linesPerChannel; }
      void setLinesPerChannel(const nPAL::tVector<uint32_t>* lines) noexcept { _linesPerChannel = lines; }

   protected:
      // The widest scaled sample of the scalers in the format, for formats of
      // 16 and above.
      uint32_t _getMaximumScaledDataWidth(tStatus2& status) const;

      const nPAL::tVector<uint32_t>* channelIDs() const noexcept { return _channelIDs; }
      const nPAL::tVector<tScaler>* scalers() const noexcept { return _scalers; }
      tScaledDataFormat format() const noexcept { return _format; }

   private:
      tScaledDataFormat _format;
      uint32_t _channelCount = 0;
      const nPAL::tVector<uint32_t>* _channelIDs = nullptr;
      const nPAL::tVector<tScaler>* _scalers = nullptr;
      const nPAL::tVector<uint32_t>* _linesPerChannel = nullptr;
   };
}
