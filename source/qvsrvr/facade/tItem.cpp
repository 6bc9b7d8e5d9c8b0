#include "qvsrvr/facade/tItem.h"

#include "qvsrvr/engine/tTaskManager.h"
#include "qvsrvr/facade/tItemActivity.h"
#include "qvsrvr/facade/tNotificationScope.h"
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

   uint32_t notificationElementSize(tItemDataType dataType) noexcept
   {
      switch (dataType)
      {
      case kItemDataTypeF64:
      case kItemDataTypePulseTimeF64:
      case kItemDataTypePulseFrequencyF64: return sizeof(double);
      case kItemDataTypeBool:
      case kItemDataType1DU8:
      case kItemDataType1DBool: return 1;
      case kItemDataType1DU32: return sizeof(uint32_t);
      default: return 0;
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
      if (newState == kItemStateInTask || callback.load(std::memory_order_acquire) == nullptr) return;

      // The callback gets a status of its own that shares the caller's
      // description; the caller's status stays as it is.
      tStatus2 local(status);
      if (local.isNotFatal()) recordStatus(local, kStatusStateChangedWithoutCause, nOrigin::kStateChangedWithoutCause);
      notify(kItemDataTypeStatusOnly, nullptr, 0, local);
   }

   void tItem::leaveWithLastWord(tStatus2& cause) noexcept
   {
      state.store(kItemStateNotInTask, std::memory_order_release);
      keepCallbackForLastWord();
      if (!tNotificationScope::defer(this, kItemDataTypeStatusOnly, nullptr, 0, cause, true))
      {
         deliver(kItemDataTypeStatusOnly, nullptr, 0, cause, true);
      }
   }

   void tItem::notify(tItemDataType dataType, const void* data, uint32_t count, tStatus2& status)
   {
      if (callback.load(std::memory_order_acquire) == nullptr) return;
      if (!tNotificationScope::defer(this, dataType, data, count, status, false)) deliver(dataType, data, count, status);
   }

   void tItem::deliver(tItemDataType dataType, const void* data, uint32_t count, tStatus2& status,
                       bool lastWord) noexcept
   {
      // The facade's last release lets no callback start; its wait for the
      // calls in progress is not kept up by calls that come to nothing.
      if (nItemActivity::callsAreSuspended()) return;
      // Counted first, looked at second: a remover that silences the item (or
      // suspends the calls) and then waits for the calls either sees this one
      // or makes it see no callback.
      const tItemActivity call(this, tItemActivity::tKind::kCall);
      if (nItemActivity::callsAreSuspended()) return;
      iItemCallback* host = lastWord ? _lastWordCallback.exchange(nullptr, std::memory_order_seq_cst)
                                     : callback.load(std::memory_order_seq_cst);
      if (host != nullptr) host->valueChanged(dataType, data, count, status);
   }

   void tItem::attach(iItemCallback* hostCallback) noexcept
   {
      callback.store(hostCallback, std::memory_order_seq_cst);
      if (hostCallback != nullptr) requestReport();
   }

   void tItem::requestReport() noexcept
   {
      _reportRequested.store(true, std::memory_order_release);
      // After the item's own request, so that the poll that takes the
      // manager's request sees it.
      if (taskManager != nullptr) taskManager->requestFullPoll();
   }

   void tItem::silence() noexcept
   {
      callback.store(nullptr, std::memory_order_seq_cst);
      _lastWordCallback.store(nullptr, std::memory_order_seq_cst);
   }

   void tItem::keepCallbackForLastWord() noexcept
   {
      _lastWordCallback.store(callback.exchange(nullptr, std::memory_order_seq_cst), std::memory_order_seq_cst);
   }

   bool tItem::enterAccess() noexcept
   {
      uint32_t current = _access.load(std::memory_order_seq_cst);
      while ((current & (kClosedBit | kGoneBit)) == 0)
      {
         if (_access.compare_exchange_weak(current, current + 1, std::memory_order_seq_cst)) return true;
      }
      return false;
   }

   void tItem::leaveAccess() noexcept
   {
      const uint32_t previous = _access.fetch_sub(1, std::memory_order_seq_cst);
      // The last access to leave an item its owner gave up frees what it holds.
      if ((previous & kCountMask) == 1 && (previous & kGoneBit) != 0) releaseResources();
      nItemActivity::activityEnded();
   }

   void tItem::closeForHosts() noexcept
   {
      _access.fetch_or(kClosedBit, std::memory_order_seq_cst);
   }

   bool tItem::isClosedForHosts() const noexcept
   {
      return (_access.load(std::memory_order_acquire) & kClosedBit) != 0;
   }

   bool tItem::isGone() const noexcept
   {
      return (_access.load(std::memory_order_acquire) & kGoneBit) != 0;
   }

   void tItem::releaseResources() noexcept
   {
      taskManager = nullptr;
      name = tCaseInsensitiveBasicString();
      projectURL = tCaseInsensitiveBasicString();
      // Last: the manager may be deleted as soon as it hears this.
      if (tTaskManager* manager = std::exchange(_releaseTo, nullptr); manager != nullptr) manager->itemReleased();
   }

   void tItem::dispose(tItem* item) noexcept
   {
      if (item == nullptr) return;
      if (!item->isPublished())
      {
         tTaskManager* manager = item->_releaseTo;
         delete item;
         if (manager != nullptr) manager->itemReleased();
         return;
      }
      // No host access enters any more (a published item is closed for hosts
      // before its owner lets it go; this makes sure). Its callback stays as
      // the registry left it: the last word of an item taken away may still
      // be queued.
      const uint32_t previous = item->_access.fetch_or(kClosedBit | kGoneBit, std::memory_order_seq_cst);
      if ((previous & kCountMask) == 0) item->releaseResources();
   }
}
