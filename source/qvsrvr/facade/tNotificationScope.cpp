#include "qvsrvr/facade/tNotificationScope.h"

#include <cstring>

#include "qvsrvr/facade/tItem.h"

namespace nQVSRVR100
{
   namespace
   {
      struct tEntry
      {
         tItem* item;
         tItemDataType dataType;
         uint32_t count;
         size_t offset;   // of the data in the thread's bytes
         tStatus2 status;
         bool lastWord;
      };

      // What a thread has queued. Only the thread itself touches it.
      struct tThreadQueue
      {
         nPAL::tVector<tEntry> entries;
         // The copies of the data, each at an offset aligned for a double.
         nPAL::tVector<uint64_t> words;
         uint32_t openScopes = 0;
      };

      thread_local tThreadQueue tQueue;

      constexpr size_t wordsFor(size_t bytes) noexcept
      {
         return (bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t);
      }
   }

   tNotificationScope::tNotificationScope() noexcept : _outermost(tQueue.openScopes++ == 0) {}

   tNotificationScope::~tNotificationScope()
   {
      tThreadQueue& queue = tQueue;
      --queue.openScopes;
      if (!_outermost || queue.entries.empty()) return;
      // The queue is taken over (moving allocates nothing), so that the
      // operations the callbacks call queue and deliver in a queue of their
      // own while the data handed to a callback stays where it is.
      nPAL::tVector<tEntry> entries = std::move(queue.entries);
      nPAL::tVector<uint64_t> words = std::move(queue.words);
      queue.entries.clear();
      queue.words.clear();
      for (tEntry& entry : entries)
      {
         const void* data = entry.count != 0 ? static_cast<const void*>(words.data() + entry.offset) : nullptr;
         entry.item->deliver(entry.dataType, data, entry.count, entry.status, entry.lastWord);
      }
      // The storage stays with the thread for its next notifications.
      entries.clear();
      words.clear();
      if (queue.entries.capacity() < entries.capacity()) queue.entries = std::move(entries);
      if (queue.words.capacity() < words.capacity()) queue.words = std::move(words);
   }

   bool tNotificationScope::defer(tItem* item, tItemDataType dataType, const void* data, uint32_t count,
                                  const tStatus2& status, bool lastWord) noexcept
   {
      tThreadQueue& queue = tQueue;
      if (queue.openScopes == 0) return false;
      const size_t bytes = data != nullptr ? size_t{count} * notificationElementSize(dataType) : 0;
      const size_t offset = queue.words.size();
      const bool queued = nPAL::attempt([&] {
         queue.words.resize(offset + wordsFor(bytes));
         queue.entries.push_back(tEntry{item, dataType, bytes != 0 ? count : 0, offset, status, lastWord});
      });
      if (!queued)
      {
         queue.words.resize(offset);
         // The value goes out again at the item's next poll.
         item->requestReport();
         return true;
      }
      if (bytes != 0) std::memcpy(queue.words.data() + offset, data, bytes);
      return true;
   }
}
