#include "qvsrvr/facade/tNotificationScope.h"

#include <cstring>

#include "qvsrvr/facade/tItem.h"

namespace nQVSRVR100
{
   namespace
   {
      // The thread's open scopes and the queue of the outermost; plain
      // values, so that no thread needs anything done at its end.
      thread_local uint32_t tOpenScopes = 0;
      thread_local tNotificationQueue* tQueue = nullptr;

      constexpr size_t wordsFor(size_t bytes) noexcept
      {
         return (bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t);
      }
   }

   tNotificationScope::tNotificationScope() noexcept : tNotificationScope(_own) {}

   tNotificationScope::tNotificationScope(tNotificationQueue& storage) noexcept
   {
      if (tOpenScopes++ != 0) return;
      _queue = &storage;
      tQueue = _queue;
   }

   tNotificationScope::~tNotificationScope()
   {
      --tOpenScopes;
      if (_queue == nullptr) return;
      // The thread queues nothing more here: the operations the callbacks
      // call open outermost scopes of their own, and the data handed to a
      // callback stays where it is.
      tQueue = nullptr;
      for (tNotificationQueue::tEntry& entry : _queue->entries)
      {
         const void* data = entry.count != 0 ? static_cast<const void*>(_queue->words.data() + entry.offset) : nullptr;
         entry.item->deliver(entry.dataType, data, entry.count, entry.status, entry.lastWord);
      }
      // The storage keeps its room for the next scope.
      _queue->entries.clear();
      _queue->words.clear();
   }

   bool tNotificationScope::defer(tItem* item, tItemDataType dataType, const void* data, uint32_t count,
                                  const tStatus2& status, bool lastWord) noexcept
   {
      tNotificationQueue* queue = tQueue;
      if (tOpenScopes == 0 || queue == nullptr) return false;
      const size_t bytes = data != nullptr ? size_t{count} * notificationElementSize(dataType) : 0;
      const size_t offset = queue->words.size();
      const bool queued = nPAL::attempt([&] {
         queue->words.resize(offset + wordsFor(bytes));
         queue->entries.push_back(tNotificationQueue::tEntry{item, dataType, bytes != 0 ? count : 0, offset, status, lastWord});
      });
      if (!queued)
      {
         queue->words.resize(offset);
         // The value goes out again at the item's next poll.
         item->requestReport();
         return true;
      }
      if (bytes != 0) std::memcpy(queue->words.data() + offset, data, bytes);
      return true;
   }
}
