// tCOTaskManager: one counter output channel in a driver task of its own,
// configured for a continuous pulse train (implicit timing, continuous
// samples) and started when the channel joins it. Its item (tCOItem) holds
// the pulse as a pair, chosen by the data type the client added it with:
//
//   data type  pair                     item               driver write
//   4          high time, low time      tCOItem<double>    TarvexWriteCtrTimeScalar
//   5          duty cycle, frequency    tCOItem<double>    TarvexWriteCtrFreqScalar (frequency first)
//   6          high ticks, low ticks    tCOItem<uint32_t>  TarvexWriteCtrTicksScalar
//
// createItem reads the channel's configured pair through a short-lived task
// of its own, before the channel joins the manager's task. Any other data
// type is refused with -225514 and adds nothing.
#pragma once

#include <atomic>

#include "qvsrvr/engine/tTaskManager.h"

namespace nQVSRVR100
{
   class tCOTaskManager final : public tTaskManager
   {
   public:
      tCOTaskManager(const tCaseInsensitiveBasicString& taskProjectURL, tStatus2& status) noexcept;
      ~tCOTaskManager() override;

      void createItem(const tCaseInsensitiveBasicString& itemName, const tCaseInsensitiveBasicString& itemProjectURL,
                      tDigitizer* owningDigitizer, tItemDataType dataType, tItemHandle& handle,
                      tStatus2& status) override;
      // A time pair (data type 4: high, low) or a duty cycle and frequency
      // pair (data type 5: duty cycle first), by the data type of the channel.
      void writeCounterPulseF64(tItem* item, const tF64Vector& pulse, tStatus2& status) override;
      // High and low ticks.
      void writeCounterPulseTicks(tItem* item, const tU32Vector& pulse, tStatus2& status) override;

   protected:
      // Implicit timing and continuous samples, so that the pulse train runs
      // until the task is stopped.
      void prepareTask(tStatus2& status) override QV_REQUIRES(lock);

   private:
      // Reads the channel's two configured values through a task of its own:
      // the getter of element 0, then that of element 1.
      template <class T>
      void readConfiguredPair(const tCaseInsensitiveBasicString& itemName,
                              const tCaseInsensitiveBasicString& itemProjectURL,
                              void (*getElement0)(nTarvex::tTask*, T&, tStatus2&),
                              void (*getElement1)(nTarvex::tTask*, T&, tStatus2&), T& element0, T& element1,
                              tStatus2& status);

      // The data type given to the last createItem (the one channel's):
      // selects the write of writeCounterPulseF64. Set by createItem under
      // the registry's lock, read by host writes; atomic.
      std::atomic<uint32_t> pulseDataType;
   };
}
