// tNotificationScope: host callbacks never run while the library holds a lock.
// Every operation that may notify while it holds the registry's or a task
// manager's lock opens a scope first, before it takes any lock; notifications
// raised while a scope is open on the thread are queued with a copy of their
// data, and the outermost scope delivers them, in order, when it closes, by
// which time the operation has released its locks. A callback may then call
// any operation of the facade: its own notifications are queued and
// delivered by the scopes of that operation.
//
// The outermost scope queues into storage of its own, or into a
// tNotificationQueue that the caller keeps: the reader and batch threads keep
// one, so that a poll that notifies allocates only while its queue grows. A
// notification that finds no room is not lost for good: its item reports its
// value again at its next poll.
#pragma once

#include <cstdint>

#include "qvsrvr/nQVSRVRTypes.h"

namespace nQVSRVR100
{
   class tItem;

   // Storage for the notifications of outermost scopes, kept between them.
   class tNotificationQueue
   {
   public:
      tNotificationQueue() noexcept = default;
      tNotificationQueue(const tNotificationQueue&) = delete;
      tNotificationQueue& operator=(const tNotificationQueue&) = delete;

   private:
      friend class tNotificationScope;

      struct tEntry
      {
         tItem* item;
         tItemDataType dataType;
         uint32_t count;
         size_t offset;   // of the data in words
         tStatus2 status;
         bool lastWord;
      };

      nPAL::tVector<tEntry> entries;
      // The copies of the data, each at an offset aligned for a double.
      nPAL::tVector<uint64_t> words;
   };

   class tNotificationScope
   {
   public:
      // An outermost scope queues into storage of its own.
      tNotificationScope() noexcept;
      // An outermost scope queues into the caller's storage.
      explicit tNotificationScope(tNotificationQueue& storage) noexcept;
      // The outermost scope delivers what was queued since it opened.
      ~tNotificationScope();
      tNotificationScope(const tNotificationScope&) = delete;
      tNotificationScope& operator=(const tNotificationScope&) = delete;

      // Queues a notification of the item when a scope is open on the
      // calling thread; false when none is (the caller delivers at once).
      // lastWord: the item's last notification (tItem::leaveWithLastWord).
      static bool defer(tItem* item, tItemDataType dataType, const void* data, uint32_t count,
                        const tStatus2& status, bool lastWord) noexcept;

   private:
      tNotificationQueue _own;
      tNotificationQueue* _queue = nullptr;   // set in the outermost scope
   };
}
