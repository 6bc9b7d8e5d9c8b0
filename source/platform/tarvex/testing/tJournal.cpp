/*
 * Builds journal lines in fixed buffers and keeps the latest ones in a static ring. A caller fills
 * a tJournalLine, cutting text that does not fit, and append copies it in under the ring's mutex.
 * A single running count supplies both the sequence number and the slot, and forEach uses it to
 * find the oldest kept line.
 */
#include "platform/tarvex/testing/tJournal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/services/tMutex.h"
#include "platform/tarvex/nTarvexInternal.h"

namespace nTarvex
{
   std::atomic<bool> tJournal::gEnabled{true};

   namespace
   {
      struct tRing
      {
         nPAL::tMutex mutex;
         uint64_t count QV_GUARDED_BY(mutex) = 0;   // lines appended since the last clear
      };

      tRing& ring()
      {
         static tRing* instance = new tRing();
         return *instance;
      }

      // The capacity includes the terminator and must be at least 1, or capacity - 1 would wrap;
      // an operation buffer of 24 holds 23 characters.
      void copyText(char* destination, size_t capacity, const char* text) noexcept
      {
         if (text == nullptr) text = "";
         size_t length = std::strlen(text);
         if (length >= capacity) length = capacity - 1;
         std::memcpy(destination, text, length);
         destination[length] = '\0';
      }
   }

   namespace
   {
      // The ring's lines, in static storage so that they take no heap.
      tJournalStored gEntries[tJournal::kCapacity];   // guarded by the ring's mutex
   }

   void tJournalLine::setOperation(const char* text) noexcept { copyText(operation, kOperationCapacity, text); }
   void tJournalLine::setAction(const char* text) noexcept { copyText(action, kActionCapacity, text); }
   void tJournalLine::setTask(std::u16string_view name) noexcept { copyUTF8(name, task, kTaskCapacity); }

   bool tJournalLine::addChannel(std::u16string_view name) noexcept
   {
      // The margin of 2 leaves room after the separator. At length 197 of 200 the comma brings it
      // to 198, leaving two bytes for one character and the terminator.
      if (channelsLength + 2 >= kChannelsCapacity) return false;
      if (channelsLength != 0) channels[channelsLength++] = ',';
      channelsLength += static_cast<uint32_t>(copyUTF8(name, channels + channelsLength, kChannelsCapacity - channelsLength));
      return channelsLength + 2 < kChannelsCapacity;
   }

   bool tJournalLine::addValue(const char* format, ...) noexcept
   {
      if (valuesLength + 2 >= kValuesCapacity) return false;
      if (valuesLength != 0) values[valuesLength++] = ',';
      va_list arguments;
      va_start(arguments, format);
      const int written = std::vsnprintf(values + valuesLength, kValuesCapacity - valuesLength, format, arguments);
      va_end(arguments);
      // vsnprintf returns the length the whole text would have had, so a cut text must be clamped:
      // from 191, with 20 characters wanted, the sum 211 becomes 199, the terminator's place.
      if (written > 0) valuesLength = std::min<uint32_t>(valuesLength + static_cast<uint32_t>(written), kValuesCapacity - 1);
      values[valuesLength] = '\0';
      return valuesLength + 2 < kValuesCapacity;
   }

   // Does not look at gEnabled; that check is left to the caller, before it builds a line.
   void tJournal::append(const tJournalLine& line) noexcept
   {
      tRing& r = ring();
      nPAL::tMutexGuard lock(r.mutex);
      tJournalStored& entry = gEntries[r.count % kCapacity];
      entry.sequence = r.count;
      entry.line = line;
      ++r.count;
   }

   void tJournal::clear() noexcept
   {
      tRing& r = ring();
      nPAL::tMutexGuard lock(r.mutex);
      // The old lines stay in storage but are out of reach, since forEach visits only positions
      // below count.
      r.count = 0;
   }

   // forEach holds the ring's lock across these calls, which the analysis
   // cannot follow through the template.
   void tJournal::lockRing() noexcept QV_NO_THREAD_SAFETY_ANALYSIS { ring().mutex.lock(); }
   void tJournal::unlockRing() noexcept QV_NO_THREAD_SAFETY_ANALYSIS { ring().mutex.unlock(); }

   // Takes a slot, already reduced modulo kCapacity, not a sequence number.
   const tJournalStored* tJournal::storedAt(uint32_t position) noexcept { return &gEntries[position]; }

   // Can exceed kCapacity: at 5000, forEach starts from 5000 - 4096 = 904.
   uint64_t tJournal::storedCount() noexcept QV_NO_THREAD_SAFETY_ANALYSIS { return ring().count; }
}
