#include "qvsrvr/facade/tItem.h"

#include <thread>

#include "platform/services/tMutex.h"
#include "qvsrvr/nStatusOrigins.h"

namespace nQVSRVR100
{
   namespace
   {
      // The list shared by every item that has no line buffer of its own;
      // made on first use, freed when the library is unloaded.
      const tByteVector& sharedEmptyLineBuffer() noexcept
      {
         static const tByteVector empty;
         return empty;
      }

      // Items the registry took away on its own, kept until the registry is
      // destroyed so that stale host handles never reach freed memory.
      nPAL::tMutex gRetiredMutex;
      tItem* gRetiredHead QV_GUARDED_BY(gRetiredMutex) = nullptr;   // linked through _retiredNext
      uint32_t gRetiredCount QV_GUARDED_BY(gRetiredMutex) = 0;
   }

   tCallElement callElement(tItemDataType call) noexcept
   {
      switch (call)
      {
      case kItemDataTypeF64:
      case kItemDataTypePulseTimeF64:
      case kItemDataTypePulseFrequencyF64: return tCallElement::kF64;
      case kItemDataTypeBool:
      case kItemDataType1DU8:
      case kItemDataType1DBool: return tCallElement::kByte;
      case kItemDataType1DU32: return tCallElement::kU32;
      default: return tCallElement::kNone;
      }
   }

   bool tItem::callMoves(tItemDataType call, tCallElement element, tStatus2& status) const
   {
      if (callElement(call) == element) return true;
      recordStatus(status, kStatusUnsupportedItemDataType, "tItem", __LINE__);
      return false;
   }

   bool tItem::callMovesOneF64(tItemDataType call, uint32_t count, tStatus2& status) const
   {
      if (!callMoves(call, tCallElement::kF64, status)) return false;
      if (count != 0) return true;
      recordStatus(status, kStatusItemBufferTooSmall, "tItem", __LINE__);
      return false;
   }

   tItem::tItem(const tCaseInsensitiveBasicString& itemName, const tCaseInsensitiveBasicString& itemProjectURL,
                tChannelType itemChannelType, tTaskManager* owningTaskManager, tDigitizer* owningDigitizer)
      : name(itemName),
        channelType(itemChannelType),
        taskManager(owningTaskManager),
        digitizer(owningDigitizer),
        callback(nullptr),
        projectURL(itemProjectURL),
        state(kItemStateNotInTask)
   {
   }

   tItem::~tItem()
   {
      callback.store(nullptr);
      taskManager = nullptr;
   }

   void tItem::setBufferIndex(uint32_t, uint32_t, tStatus2&) {}

   uint32_t tItem::getBufferIndex(uint32_t, tStatus2&)
   {
      return 0;
   }

   void tItem::read(tItemDataType, void*, uint32_t&, tStatus2&) {}

   void tItem::write(tItemDataType, const void*, uint32_t&, tStatus2&) {}

   void tItem::publishValue(tStatus2&) {}

   void tItem::updateValue(double, tStatus2&) {}

   double tItem::getValueF64(tStatus2&)
   {
      return 0.0;
   }

   const tByteVector* tItem::getLineBuffer(tStatus2&)
   {
      return &sharedEmptyLineBuffer();
   }

   uint32_t tItem::getNumElements(tStatus2&)
   {
      return 1;
   }

   void tItem::setState(uint32_t newState, tStatus2& status)
   {
      state.store(newState, std::memory_order_release);
      iItemCallback* host = callback.load(std::memory_order_acquire);
      if (newState == kItemStateInTask || host == nullptr) return;

      // The callback gets a status of its own that shares the caller's
      // description; the caller's status stays as it is.
      tStatus2 local(status);
      if (local.isNotFatal()) recordStatus(local, kStatusStateChangedWithoutCause, nOrigin::kStateChangedWithoutCause);
      host->valueChanged(kItemDataTypeStatusOnly, nullptr, 0, local);
   }

   void tItem::notify(tItemDataType dataType, const void* data, uint32_t count, tStatus2& status)
   {
      if (iItemCallback* host = callback.load(std::memory_order_acquire); host != nullptr)
      {
         host->valueChanged(dataType, data, count, status);
      }
   }

   bool tItem::enterAccess() noexcept
   {
      const uint32_t previous = _access.fetch_add(1, std::memory_order_acq_rel);
      if ((previous & kRetiredBit) == 0) return true;
      _access.fetch_sub(1, std::memory_order_acq_rel);
      return false;
   }

   void tItem::leaveAccess() noexcept
   {
      _access.fetch_sub(1, std::memory_order_acq_rel);
   }

   bool tItem::isRetired() const noexcept
   {
      return (_access.load(std::memory_order_acquire) & kRetiredBit) != 0;
   }

   void tItem::retire() noexcept
   {
      _access.fetch_or(kRetiredBit, std::memory_order_acq_rel);
      // Host accesses in progress finish quickly (a read or write of one
      // value); wait for them without holding anything they could need.
      while ((_access.load(std::memory_order_acquire) & ~kRetiredBit) != 0) std::this_thread::yield();
   }

   void tItem::dispose(tItem* item) noexcept
   {
      if (item == nullptr) return;
      if (!item->isRetired())
      {
         delete item;
         return;
      }
      item->callback.store(nullptr);
      item->taskManager = nullptr;
      nPAL::tMutexGuard guard(gRetiredMutex);
      item->_retiredNext = gRetiredHead;
      gRetiredHead = item;
      ++gRetiredCount;
   }

   void tItem::freeRetiredItems() noexcept
   {
      tItem* head = nullptr;
      {
         nPAL::tMutexGuard guard(gRetiredMutex);
         head = gRetiredHead;
         gRetiredHead = nullptr;
         gRetiredCount = 0;
      }
      while (head != nullptr)
      {
         tItem* next = head->_retiredNext;
         delete head;
         head = next;
      }
   }

   uint32_t tItem::retiredItemCount() noexcept
   {
      nPAL::tMutexGuard guard(gRetiredMutex);
      return gRetiredCount;
   }
}
