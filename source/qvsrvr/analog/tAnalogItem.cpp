#include "qvsrvr/analog/tAnalogItem.h"

#include <cstring>

#include "qvsrvr/engine/tTaskManager.h"
#include "qvsrvr/nStatusOrigins.h"

namespace nQVSRVR100
{
   namespace
   {
      // NaN on either side counts as a change: a NaN compares unequal to
      // everything, itself included.
      bool sameValue(double a, double b) noexcept
      {
         return a == b;
      }
   }

   tAnalogItem::tAnalogItem(const tCaseInsensitiveBasicString& itemName,
                            const tCaseInsensitiveBasicString& itemProjectURL, tChannelType itemChannelType,
                            tTaskManager* owningTaskManager, tDigitizer* owningDigitizer)
      : tItem(itemName, itemProjectURL, itemChannelType, owningTaskManager, owningDigitizer),
        bufferIndex(0),
        value(0.0)
   {
   }

   tAnalogItem::~tAnalogItem() = default;

   void tAnalogItem::setBufferIndex(uint32_t dimension, uint32_t index, tStatus2& status)
   {
      if (status.isFatal()) return;
      if (dimension != 0)
      {
         recordStatus(status, kStatusInvalidBufferDimension, nOrigin::kAnalogBufferIndexDimension);
         return;
      }
      bufferIndex = index;
   }

   uint32_t tAnalogItem::getBufferIndex(uint32_t dimension, tStatus2& status)
   {
      if (status.isFatal()) return 0;
      if (dimension != 0)
      {
         recordStatus(status, kStatusInvalidBufferDimension, nOrigin::kAnalogBufferIndexQueryDimension);
         return 0;
      }
      return bufferIndex;
   }

   void tAnalogItem::read(tItemDataType dataType, void* destination, uint32_t& count, tStatus2& status)
   {
      if (status.isFatal() || !callMovesOneF64(dataType, count, status)) return;
      if (channelType == nTarvex::kChannelTypeAnalogInput)
      {
         const uint32_t itemState = state.load(std::memory_order_acquire);
         if (itemState != kItemStateInTask)
         {
            // The warning goes only into a status that holds no code yet.
            value.store(0.0, std::memory_order_relaxed);
            const double zero = 0.0;
            std::memcpy(destination, &zero, sizeof zero);
            count = 1;
            if (status.getCode() == 0)
            {
               if (itemState == kItemStateFailed) recordStatus(status, kWarningItemFailed, nOrigin::kAnalogItemFailed);
               else recordStatus(status, kWarningItemPending, nOrigin::kAnalogItemPending);
            }
            return;
         }
      }
      // A read updates the value without notifying, so the next poll does not
      // report the same change again. After an error the previous value stays.
      double current = value.load(std::memory_order_relaxed);
      if (taskManager != nullptr)
      {
         taskManager->readF64(this, &current, status);
         value.store(current, std::memory_order_relaxed);
      }
      std::memcpy(destination, &current, sizeof current);
      count = 1;
   }

   void tAnalogItem::write(tItemDataType dataType, const void* source, uint32_t& count, tStatus2& status)
   {
      if (status.isFatal() || !callMovesOneF64(dataType, count, status)) return;
      double newValue = 0.0;
      std::memcpy(&newValue, source, sizeof newValue);
      {
         nPAL::tMutexGuard writing(writeMutex);
         if (taskManager != nullptr) taskManager->writeF64(this, newValue, status);
         if (status.isFatal() || sameValue(newValue, value.load(std::memory_order_relaxed))) return;
         value.store(newValue, std::memory_order_relaxed);
      }
      // An input's poll compares the driver's value with this one again.
      if (taskManager != nullptr) taskManager->requestFullPoll();
      // The manager's lock is released by now.
      const double copy = newValue;
      notify(kItemDataTypeF64, &copy, 1, status);
   }

   void tAnalogItem::updateValue(double newValue, tStatus2& status)
   {
      if (status.isNotFatal())
      {
         // The first poll after the callback was attached (or after the item
         // came back into a running task) reports even an unchanged value.
         const bool requested = takeReportRequest();
         if (sameValue(newValue, value.load(std::memory_order_relaxed)) && !requested) return;
         value.store(newValue, std::memory_order_relaxed);
      }
      // Every change, and every failed poll, reaches the callback. The copy
      // keeps the parameter itself out of memory: on 32-bit x86 the caller
      // writes it in two halves, and a load of the whole of it just after
      // would wait for both (a stall at every channel of a poll).
      const double notified = newValue;
      notify(kItemDataTypeF64, &notified, 1, status);
   }

   double tAnalogItem::getValueF64(tStatus2&)
   {
      return value.load(std::memory_order_relaxed);
   }
}
