// tItem: the base of every item a host can add. An item knows its name, its
// channel type, the task manager and digitizer that own it, the host's
// callback and the state of its channel in the driver task. The channel kinds
// derive their items from it; the built-in "Server Polling Rate" item needs no
// driver.
//
// Ownership: a task manager owns its items (the registry owns the server
// polling rate item). Items are freed with tItem::dispose, never with delete.
// An item that was handed to a host (published) may still be named by host
// handles after it went, whether the host removed it or the registry took it
// away (its channel left the store, its project was unloaded): dispose then
// frees everything the item holds but keeps its memory, so that no other item
// is ever made at that address while a handle may name it. Such a kept item
// (a tombstone) answers every access through a handle with -225501; the
// registry frees the tombstones when it is destroyed.
//
// Activities: a host's access through a handle and a call of the host's
// callback run inside a tItemActivity (tItemActivity.h); the item counts them,
// so that a remover can wait until the other threads' activities have left,
// and so that the last activity to leave an item its owner gave up frees what
// the item holds.
//
// Notifications: a callback never runs while the library holds a lock. Code
// that notifies under a lock does so inside a tNotificationScope, which queues
// the notification and delivers it when the scope closes (see
// tNotificationScope.h); without an open scope the callback runs at once.
#pragma once

#include <atomic>
#include <cstdint>

#include "qvsrvr/nQVSRVRTypes.h"

namespace nQVSRVR100
{
   class tTaskManager;
   class tDigitizer;

   // The element a facade call moves, by the data type code of the call:
   // F64 for ReadItemF64, ReadItem1DF64, WriteItemF64 and WriteItem1DF64; one
   // byte for the Bool and U8 calls; U32 for ReadItem1DU32 and WriteItem1DU32.
   enum class tCallElement : uint32_t
   {
      kF64,
      kByte,
      kU32,
      kNone,
   };
   tCallElement callElement(tItemDataType call) noexcept;
   // The bytes of one element of a notification's data type (0 for status only).
   uint32_t notificationElementSize(tItemDataType dataType) noexcept;

   class tItem : public nPAL::tPlatformObject
   {
   public:
      tItem(const tCaseInsensitiveBasicString& itemName, const tCaseInsensitiveBasicString& itemProjectURL,
            tChannelType itemChannelType, tTaskManager* owningTaskManager, tDigitizer* owningDigitizer);

      // The virtual operations, in the order the whole system uses; the
      // destructor comes last.
      virtual void setBufferIndex(uint32_t dimension, uint32_t index, tStatus2& status);
      virtual uint32_t getBufferIndex(uint32_t dimension, tStatus2& status);
      // dataType is the code of the facade call, not the item's own type;
      // count goes out through the reference.
      virtual void read(tItemDataType dataType, void* destination, uint32_t& count, tStatus2& status);
      virtual void write(tItemDataType dataType, const void* source, uint32_t& count, tStatus2& status);
      virtual void publishValue(tStatus2& status);
      virtual void updateValue(double value, tStatus2& status);
      virtual double getValueF64(tStatus2& status);
      // The item's line buffer; the base gives one shared empty list.
      virtual const tByteVector* getLineBuffer(tStatus2& status);
      virtual uint32_t getNumElements(tStatus2& status);
      virtual ~tItem();

      // Stores the state; for every state but "in task", notifies the
      // callback with kItemDataTypeStatusOnly and a local status that shares
      // the caller's (with -225512 when the caller's holds no error). The
      // caller's status is not changed.
      void setState(uint32_t newState, tStatus2& status);

      // ---- Access through host handles -------------------------------------
      // A host's read, write or getNumElements enters the item first (through
      // a tItemActivity); entering fails once the item is closed for hosts.
      bool enterAccess() noexcept;
      void leaveAccess() noexcept;
      // From now on host accesses fail (-225501). Accesses that entered before
      // go on; the last to leave an item that went frees what it holds.
      void closeForHosts() noexcept;
      bool isClosedForHosts() const noexcept;

      // ---- The host's callback ------------------------------------------------
      // Attaches the host's callback; the item's next poll then reports its
      // value even when it did not change, so the first value reaches the
      // callback whenever it was attached.
      void attach(iItemCallback* hostCallback) noexcept;
      // No callback of the item starts any more, not even a last word that is
      // still queued. Calls in progress go on; a remover waits for them
      // (nItemActivity::waitForOtherCalls).
      void silence() noexcept;
      // The item is taken away: its state becomes "not in task" and its
      // callback hears one last notification (status only, with the cause),
      // queued like any other, and nothing else any more. A RemoveItem or a
      // silence before it is delivered cancels it.
      void leaveWithLastWord(tStatus2& cause) noexcept;
      // Runs the callback inside an activity of the calling thread. Nothing
      // happens when no callback is attached (or, for lastWord, when the last
      // word was sent or cancelled already).
      void deliver(tItemDataType dataType, const void* data, uint32_t count, tStatus2& status,
                   bool lastWord = false) noexcept;
      // The next poll reports the item's value even when it did not change
      // (set when the callback is attached and when the item joins a running
      // task again). Polls take the request with takeReportRequest.
      // The manager hears of it too (tTaskManager::requestFullPoll).
      void requestReport() noexcept;
      bool takeReportRequest() noexcept
      {
         return _reportRequested.load(std::memory_order_acquire) && _reportRequested.exchange(false);
      }
      // Calls of the callback in progress, of every thread.
      uint32_t callCount() const noexcept { return _calls.load(std::memory_order_seq_cst); }

      // ---- Life ------------------------------------------------------------------
      // The registry has handed the item to a host: from now on dispose keeps
      // it as a tombstone instead of freeing it.
      void publish() noexcept { _published.store(true, std::memory_order_release); }
      bool isPublished() const noexcept { return _published.load(std::memory_order_acquire); }
      // The owner gives the item up: an item never published is freed; a
      // published one frees what it holds (releaseResources) as soon as no
      // host access is in it any more, and stays as a tombstone.
      static void dispose(tItem* item) noexcept;
      // Whether dispose has run (the item holds nothing of its own any more
      // once the last access left).
      bool isGone() const noexcept;
      // The manager that waits until the item let go of what it held (its
      // destructor waits for every item it adopted).
      void releaseTo(tTaskManager* manager) noexcept { _releaseTo = manager; }

      // ---- Fields ---------------------------------------------------------------
      // As the host gave it; matched exactly. Emptied when a tombstone frees
      // what it holds, after every container has let the item go.
      tCaseInsensitiveBasicString name;
      const tChannelType channelType;
      tTaskManager* taskManager;                   // not owning; null for the server polling rate item
      tDigitizer* const digitizer;                 // not owning; null for the server polling rate item
      // The host's callback: set by the registry (its lock held), read by the
      // threads that notify; atomic so that clearing it races with nobody.
      std::atomic<iItemCallback*> callback;
      tCaseInsensitiveBasicString projectURL;   // empty for the system store and the built-in item; emptied like name
      // Written by the manager under its lock, read by host reads without it.
      std::atomic<uint32_t> state;

   protected:
      // Notifies the callback, if one is attached: queued when a
      // tNotificationScope is open on this thread, else at once.
      void notify(tItemDataType dataType, const void* data, uint32_t count, tStatus2& status);
      // Frees what the item holds of its own once it is a tombstone (the
      // kinds free their buffers, then call the base, which frees the name and
      // the project URL). Runs once, when neither the owner nor any host
      // access uses the item any more.
      virtual void releaseResources() noexcept;

      // A host must use the read or write call that matches the data type it
      // added the item with; a call that moves another element, or gives no
      // room, must not touch the host's storage. Whether the call moves this
      // element: -225514 when it moves another one.
      bool callMoves(tItemDataType call, tCallElement element, tStatus2& status) const;
      // Whether the call moves one F64 into (or from) room for at least one:
      // -225514 for another element, -225515 for no room.
      bool callMovesOneF64(tItemDataType call, uint32_t count, tStatus2& status) const;

   private:
      friend class tItemActivity;   // counts the callback calls

      void keepCallbackForLastWord() noexcept;

      static constexpr uint32_t kClosedBit = 0x80000000u;   // no new host access
      static constexpr uint32_t kGoneBit = 0x40000000u;     // disposed by the owner
      static constexpr uint32_t kCountMask = 0x3FFFFFFFu;
      // The two bits, plus the number of host accesses in progress.
      std::atomic<uint32_t> _access{0};
      // Callback calls in progress.
      std::atomic<uint32_t> _calls{0};
      // The callback that still hears the last notification of an item taken
      // away; null once it was sent or cancelled.
      std::atomic<iItemCallback*> _lastWordCallback{nullptr};
      std::atomic<bool> _published{false};
      std::atomic<bool> _reportRequested{false};
      tTaskManager* _releaseTo = nullptr;   // set before the item is shared; not owning
   };
}
