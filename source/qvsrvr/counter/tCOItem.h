// tCOItem<T>: a counter output channel, whose value is the pair that defines
// its pulse train. T is double for a pulse given as high and low time
// (element 0 high time, element 1 low time) or as duty cycle and frequency
// (element 0 duty cycle, element 1 frequency), and uint32_t for a pulse given
// as high and low ticks. Its manager (tCOTaskManager, one per channel) owns it
// and fills the pair with the channel's configured pulse at creation.
//
// A write sends a new pair to the running task and, once the driver took it,
// keeps it and notifies the callback with the data type of the write. A read
// returns the kept pair without a driver call and without the manager's lock.
// Nothing polls the item.
#pragma once

#include <array>
#include <cstdint>

#include "platform/services/tMutex.h"
#include "qvsrvr/facade/tItem.h"

namespace nQVSRVR100
{
   template <class T>
   class tCOItem final : public tItem
   {
   public:
      tCOItem(const tCaseInsensitiveBasicString& itemName, const tCaseInsensitiveBasicString& itemProjectURL,
              tChannelType itemChannelType, tTaskManager* owningTaskManager, tDigitizer* owningDigitizer,
              T element0, T element1);
      ~tCOItem() override;

      // Copies the pair (two values of T) and sets count to 2. The data type
      // is not looked at. Bounded by count on entry: with room for fewer than
      // two elements, what fits is copied, count says how many, and the status
      // gets -225515.
      void read(tItemDataType dataType, void* destination, uint32_t& count, tStatus2& status) override;
      // Takes exactly two values of T (-200524 otherwise, and no driver call).
      void write(tItemDataType dataType, const void* source, uint32_t& count, tStatus2& status) override;
      // 2, whatever the status holds.
      uint32_t getNumElements(tStatus2& status) override;

   private:
      std::array<T, 2> currentPulse() const;

      // Serialises the writes of this item, so that the kept pair is always
      // the one the driver took last. Held across the manager's write (which
      // takes the manager's lock: this mutex comes first), never while the
      // callback runs.
      nPAL::tMutex writeMutex QV_ACQUIRED_BEFORE(pulseMutex);
      // Guards pulse; held only to copy it, so reads never wait for the driver.
      mutable nPAL::tMutex pulseMutex;
      // The configured pulse at creation, the last pair written successfully
      // afterwards.
      std::array<T, 2> pulse QV_GUARDED_BY(pulseMutex);
   };

   extern template class tCOItem<double>;
   extern template class tCOItem<uint32_t>;
}
