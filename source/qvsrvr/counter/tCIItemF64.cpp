#include "qvsrvr/counter/tCIItemF64.h"

#include <cstring>

#include "qvsrvr/engine/tTaskManager.h"

namespace nQVSRVR100
{
   tCIItemF64::tCIItemF64(const tCaseInsensitiveBasicString& itemName,
                          const tCaseInsensitiveBasicString& itemProjectURL, tChannelType itemChannelType,
                          tTaskManager* owningTaskManager, tDigitizer* owningDigitizer)
      : tItem(itemName, itemProjectURL, itemChannelType, owningTaskManager, owningDigitizer), value(0.0)
   {
   }

   tCIItemF64::~tCIItemF64() = default;

   void tCIItemF64::read(tItemDataType dataType, void* destination, uint32_t& count, tStatus2& status)
   {
      if (status.isFatal() || !callMovesOneF64(dataType, count, status)) return;
      // The manager reads the counter into the value; after an error the
      // previous value stays and is what the caller gets. No callback: the
      // next poll does not report this reading again.
      double current = value.load(std::memory_order_relaxed);
      if (taskManager != nullptr)
      {
         taskManager->readF64(this, &current, status);
         value.store(current, std::memory_order_relaxed);
      }
      std::memcpy(destination, &current, sizeof current);
      count = 1;
   }

   void tCIItemF64::updateValue(double newValue, tStatus2& status)
   {
      if (status.isNotFatal())
      {
         // A NaN compares unequal to everything, so every NaN reading counts
         // as a change.
         if (newValue == value.load(std::memory_order_relaxed)) return;
         value.store(newValue, std::memory_order_relaxed);
      }
      // Every change, and every failed poll with what the read left, reaches
      // the callback; after a failure the stored value stays.
      const double copy = newValue;
      notify(kItemDataTypeF64, &copy, 1, status);
   }
}
