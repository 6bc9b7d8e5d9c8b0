// tItem: the base of every item a host can add. An item knows its name, its
// channel type, the task manager and digitizer that own it, the host's
// callback and the state of its channel in the driver task. The channel kinds
// derive their items from it; the built-in "Server Polling Rate" item needs no
// driver.
//
// Ownership: a task manager owns its items (the registry owns the server
// polling rate item). Items are freed with tItem::dispose, never with delete,
// because an item that the registry took away on its own (its channel left
// the store, or its project was unloaded) may still be designated by host
// handles: dispose then keeps it as a retired item, which answers every
// access through a handle with -225501, until the registry is destroyed.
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
      // A host's read, write or getNumElements enters the item first; entering
      // fails once the item is retired.
      bool enterAccess() noexcept;
      void leaveAccess() noexcept;
      bool isRetired() const noexcept;
      // Marks the item as taken away by the registry: from now on host
      // accesses fail, and dispose keeps the item instead of freeing it.
      // Waits until accesses that already entered have left. Call it before
      // the item's manager may free anything the item refers to.
      void retire() noexcept;

      // Frees an item, or keeps it among the retired items when it was retired.
      static void dispose(tItem* item) noexcept;
      // Frees every retired item (the registry's destructor: no handle may be
      // used any more).
      static void freeRetiredItems() noexcept;
      // Number of retired items kept in the process.
      static uint32_t retiredItemCount() noexcept;

      // ---- Fields ---------------------------------------------------------------
      const tCaseInsensitiveBasicString name;      // as the host gave it; matched exactly
      const tChannelType channelType;
      tTaskManager* taskManager;                   // not owning; null for the server polling rate item
      tDigitizer* const digitizer;                 // not owning; null for the server polling rate item
      // The host's callback: set by the registry (its lock held), read by the
      // threads that notify; atomic so that clearing it races with nobody.
      std::atomic<iItemCallback*> callback;
      const tCaseInsensitiveBasicString projectURL;   // empty for the system store and the built-in item
      // Written by the manager under its lock, read by host reads without it.
      std::atomic<uint32_t> state;

   protected:
      // Calls the callback, if one is attached.
      void notify(tItemDataType dataType, const void* data, uint32_t count, tStatus2& status);

      // A host must use the read or write call that matches the data type it
      // added the item with; a call that moves another element, or gives no
      // room, must not touch the host's storage. Whether the call moves this
      // element: -225514 when it moves another one.
      bool callMoves(tItemDataType call, tCallElement element, tStatus2& status) const;
      // Whether the call moves one F64 into (or from) room for at least one:
      // -225514 for another element, -225515 for no room.
      bool callMovesOneF64(tItemDataType call, uint32_t count, tStatus2& status) const;

   private:
      static constexpr uint32_t kRetiredBit = 0x80000000u;
      // kRetiredBit, plus the number of host accesses in progress.
      std::atomic<uint32_t> _access{0};
      tItem* _retiredNext = nullptr;   // link of the retired items, guarded by their list's lock
   };

   // Holds an entered access for a scope.
   class tItemAccess
   {
   public:
      explicit tItemAccess(tItem* item) noexcept : _item(item != nullptr && item->enterAccess() ? item : nullptr) {}
      ~tItemAccess()
      {
         if (_item != nullptr) _item->leaveAccess();
      }
      tItemAccess(const tItemAccess&) = delete;
      tItemAccess& operator=(const tItemAccess&) = delete;

      explicit operator bool() const noexcept { return _item != nullptr; }

   private:
      tItem* _item;
   };
}
