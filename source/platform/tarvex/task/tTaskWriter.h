// tTaskWriter: moves one sample per output channel of a task from a caller's
// buffer to the simulated device through the caller's scaling strategy.
#pragma once

#include "qvsrvru/tarvex/tTask.h"

namespace nTarvex
{
   class tSimTask;

   class tTaskWriter final : public iTaskWriter
   {
   public:
      explicit tTaskWriter(tSimTask& task) noexcept : _task(task) {}

      void write(uint32_t kind, uint32_t one, iScalingStrategy& strategy, uint32_t& samplesWritten,
                 tStatus2& status) override;
      uint32_t getScaledChannelWidth(const tCaseInsensitiveBasicString& channelName, tScaledDataFormat format,
                                     tStatus2& status) override;
      void getChannelNames(uint32_t request, tStringVector& names, tStatus2& status) override;

   private:
      void writeLocked(uint32_t kind, uint32_t one, iScalingStrategy& strategy, uint32_t& samplesWritten,
                       tStatus2& status);

      tSimTask& _task;
   };
}
