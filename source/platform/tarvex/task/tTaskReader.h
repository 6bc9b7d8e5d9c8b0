// tTaskReader: moves one sample of every channel to read from a task's input
// channels (or from a digital output task's lines, read back) into a caller's
// buffer through the caller's scaling strategy.
#pragma once

#include "qvsrvru/tarvex/tTask.h"

namespace nTarvex
{
   class tSimTask;

   class tTaskReader final : public iTaskReader
   {
   public:
      explicit tTaskReader(tSimTask& task) noexcept : _task(task) {}

      void read(uint32_t kind, uint32_t one, iScalingStrategy& strategy, uint32_t& samplesRead, uint32_t options,
                tStatus2& status) override;
      uint32_t getScaledChannelWidth(const tCaseInsensitiveBasicString& channelName, tScaledDataFormat format,
                                     tStatus2& status) override;
      tAttributeBase* getAttribute(uint32_t identifier) noexcept override;

   private:
      void readLocked(uint32_t kind, uint32_t one, iScalingStrategy& strategy, uint32_t& samplesRead, tStatus2& status);

      tSimTask& _task;
   };
}
