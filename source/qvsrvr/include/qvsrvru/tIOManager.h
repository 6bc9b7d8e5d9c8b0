// The facade of the input/output server core.
//
// A host obtains the process-wide tIOManager with getInstance, adds named
// items through it (channels of acquisition devices and the built-in item
// "Server Polling Rate"), reads and writes their values through the
// tItemHandle objects that AddItem fills in, is told of changed values and of
// failures through its own iItemCallback objects, removes the items again and
// releases the manager: one releaseInstance for every getInstance.
//
// The channels of the configuration store become addable once the catalogue
// has been built: call refreshZEBItemList after getInstance (and again after
// the store changed) before adding them; until then AddItem refuses a store
// channel's name with -209003, as it does a name the store lacks; the
// description of that -209003 names the channel and, before the first
// refresh, says that refreshZEBItemList comes first. The built-in item
// "Server Polling Rate" needs no catalogue.
//
// Every operation takes the caller's tStatus2 last and does nothing when the
// status already holds an error. Reads and writes must use the variant that
// matches the data type the item was added with, with a buffer of at least
// getNumElements elements: a call that moves another kind of element (a Bool
// read of an analog item, say) is refused with -225514 and touches nothing,
// a read into too small a buffer delivers what fits and -225515, and a null
// data pointer with a count above 0 is refused with -50004. An instance whose
// registry could not be made answers every call with -50352. Only the last
// releaseInstance destroys the instance.
//
// Callbacks run on library threads (the reader and batch threads of the
// acquisition engine, the thread of the project link) and on host threads
// during writes, refreshes and removals; they must be safe to call from
// several threads at once. The library holds none of its locks while a
// callback runs, so a callback may call every operation of the facade, on any
// thread: read and write any item, add items, remove items (its own, another,
// the last of its device), refresh and list the catalogues, and take and give
// back a reference of the instance. The same holds for the adders that
// GetZEBItems and GetProjectItems call.
//
// Once RemoveItem has returned, for whatever reason (the item was removed, or
// the registry had taken it away and the call answered -225501), the item's
// callback is not called again: RemoveItem waits for a call in progress on
// another thread, unless that call waits in turn for the caller (two
// callbacks that remove each other's items; then the other call ends after
// RemoveItem returned). A callback that removes its own item is still inside
// its last call when RemoveItem returns. Every handle of an item that went,
// copies and handles of a second AddItem included, answers -225501 from then
// on. An item the registry takes away (its channel left the store, its project
// was withdrawn) hears one last notification, kItemDataTypeStatusOnly with
// -200486, and nothing after it. A releaseInstance inside a callback that
// gives back the last reference leaves the destruction of the instance to a
// thread of the library's own, which waits for the callbacks in progress; a
// getInstance while the last reference is being given back keeps the
// instance.
//
// Every failure reaches the items it concerns: a channel the driver refuses,
// a task that does not start (the library tries again, with a growing pause
// of up to 16 batch periods) and a failed poll are heard through the items'
// callbacks, and reads of an analog input that is not in a running task give
// a warning.
#pragma once

#include <cstdint>

#include "qvsrvru/qvsrvrExport.h"
#include "qvsrvru/tStatus2.h"

namespace nQVSRVR100
{
   class tItem;
   class tIOManagerImpl;

   // The driver framework's channel type (analog input 10100, analog output
   // 10102, counter input 10131, counter output 10132, digital input 10151,
   // digital output 10153).
   using tChannelType = int32_t;

   enum tItemDataType : int32_t
   {
      kItemDataTypeF64 = 0,                 // one F64
      kItemDataTypeBool = 1,                // one Bool
      kItemDataType1DU8 = 2,                // one U8 (0 or 1) per line
      kItemDataType1DBool = 3,              // one Bool per line
      kItemDataTypePulseTimeF64 = 4,        // two F64: high time, low time
      kItemDataTypePulseFrequencyF64 = 5,   // two F64: duty cycle, frequency
      kItemDataType1DU32 = 6,               // two U32: high ticks, low ticks
      kItemDataTypeStatusOnly = 7,          // no data: the status says what happened
   };

   // The host's receiver of value changes and failures of one item.
   class QVSRVR_API iItemCallback
   {
   public:
      virtual ~iItemCallback() = 0;
      // data points to count elements of the type that dataType names and is
      // valid only during the call; for kItemDataTypeStatusOnly it is null and
      // count is 0. An error in the status means the data holds no valid value.
      virtual void valueChanged(tItemDataType dataType, const void* data, uint32_t count, tStatus2& status) = 0;
   };

   // The host's receiver of a list, one add per entry.
   template <class T>
   class iTarvexItemAdder
   {
   public:
      virtual ~iTarvexItemAdder() {}
      virtual void add(const T& value, tStatus2& status) = 0;
   };

   // Designates an item; it does not own it. Copies designate the same item.
   class QVSRVR_API tItemHandle
   {
   public:
      tItemHandle();
      virtual ~tItemHandle();
      tItemHandle(const tItemHandle&) = default;
      tItemHandle& operator=(const tItemHandle&) = default;

      // 1 for scalar items, 2 for counter output items, the number of lines
      // for digital items; 1 when the handle designates no item.
      uint32_t getNumElements(tStatus2& status);

      tItem* item;
   };

   class QVSRVR_API tIOManager
   {
   public:
      static tIOManager* getInstance(tStatus2& status);
      static void releaseInstance(tStatus2& status);

      void AddItem(const unsigned short* name, tItemDataType dataType, tItemHandle& handle, iItemCallback* callback,
                   tStatus2& status);
      // Removes the item itself: every handle that designates it answers
      // -225501 from then on. A removal is all or nothing: when it fails (a
      // refused lock) the item stays as it was and so does the handle; else
      // the handle's item is null afterwards. The callback argument is not
      // used.
      void RemoveItem(tItemHandle& handle, iItemCallback* callback, tStatus2& status);

      void ReadItemF64(tItemHandle& handle, double& value, tStatus2& status);
      void ReadItemBool(tItemHandle& handle, bool& value, tStatus2& status);
      // count: elements available at data on entry; elements delivered on return.
      void ReadItem1DU8(tItemHandle& handle, uint8_t* data, uint32_t& count, tStatus2& status);
      void ReadItem1DBool(tItemHandle& handle, bool* data, uint32_t& count, tStatus2& status);
      void ReadItem1DU32(tItemHandle& handle, uint32_t* data, uint32_t& count, tStatus2& status);
      void ReadItem1DF64(tItemHandle& handle, double* data, uint32_t& count, tStatus2& status);

      void WriteItemF64(tItemHandle& handle, const double& value, tStatus2& status);
      void WriteItemBool(tItemHandle& handle, const bool& value, tStatus2& status);
      void WriteItem1DU8(tItemHandle& handle, const uint8_t* data, uint32_t count, tStatus2& status);
      void WriteItem1DBool(tItemHandle& handle, const bool* data, uint32_t count, tStatus2& status);
      void WriteItem1DU32(tItemHandle& handle, const uint32_t* data, uint32_t count, tStatus2& status);
      void WriteItem1DF64(tItemHandle& handle, const double* data, uint32_t count, tStatus2& status);

      // Builds the catalogue of the configuration store, or rebuilds it when
      // the store changed; AddItem finds store channels only in it. 1 when
      // the catalogue was rebuilt, else 0.
      uint32_t refreshZEBItemList(tStatus2& status);
      void GetZEBItems(iTarvexItemAdder<const unsigned short*>& names, iTarvexItemAdder<tChannelType>& channelTypes,
                       iTarvexItemAdder<tItemDataType>& dataTypes, tStatus2& status);
      // 1 when any project's channel list was reloaded, else 0. The status
      // also reports, once, a project announced by the project link that
      // could not be loaded since the last call.
      uint32_t refreshProjectItemList(tStatus2& status);
      void GetProjectItems(iTarvexItemAdder<const unsigned short*>& names,
                           iTarvexItemAdder<tChannelType>& channelTypes,
                           iTarvexItemAdder<tItemDataType>& dataTypes, tStatus2& status);

   private:
      friend class tProjectURLSocket;   // reaches the registry behind the instance
      friend class tIOManagerLifetime;  // makes and destroys the instance

      tIOManager();
      // Only releaseInstance destroys the instance.
      virtual ~tIOManager();
      tIOManager(const tIOManager&) = delete;
      tIOManager& operator=(const tIOManager&) = delete;

      tIOManagerImpl* impl;
   };
}
