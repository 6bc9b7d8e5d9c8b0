// tJournal: the record of every driver operation, for tests: operation, task,
// channels, action, values and the resulting code. Lines are built on the
// caller's stack and copied into a ring of fixed lines, so recording never
// allocates; the oldest lines give way when the ring is full.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "qvsrvru/tarvex/nTarvexTypes.h"

namespace nTarvex
{
   struct tJournalLine
   {
      static constexpr size_t kOperationCapacity = 24;
      static constexpr size_t kTaskCapacity = 64;
      static constexpr size_t kChannelsCapacity = 200;
      static constexpr size_t kActionCapacity = 40;
      static constexpr size_t kValuesCapacity = 200;

      constexpr tJournalLine() noexcept { operation[0] = task[0] = channels[0] = action[0] = values[0] = '\0'; }

      void setOperation(const char* text) noexcept;
      void setTask(std::u16string_view name) noexcept;
      void setAction(const char* text) noexcept;
      // Appends a name to the channels, separated by ","; false once full.
      bool addChannel(std::u16string_view name) noexcept;
      // Appends printf-style text to the values, separated by ","; false once full.
      bool addValue(const char* format, ...) noexcept
#if defined(__GNUC__)
         __attribute__((format(printf, 2, 3)))
#endif
         ;

      char operation[kOperationCapacity];
      char task[kTaskCapacity];
      char channels[kChannelsCapacity];
      char action[kActionCapacity];
      char values[kValuesCapacity];
      int32_t code = 0;
      uint32_t channelsLength = 0;
      uint32_t valuesLength = 0;
   };

   struct tJournalStored
   {
      uint64_t sequence = 0;
      tJournalLine line;
   };

   class tJournal
   {
   public:
      static bool enabled() noexcept { return gEnabled.load(std::memory_order_relaxed); }
      static void setEnabled(bool on) noexcept { gEnabled.store(on, std::memory_order_relaxed); }
      static void append(const tJournalLine& line) noexcept;
      static void clear() noexcept;

      // Visits the kept lines, oldest first, under the journal's lock.
      template <class F>
      static void forEach(F&& visit);

      static constexpr uint32_t kCapacity = 4096;

   private:
      static void lockRing() noexcept;
      static void unlockRing() noexcept;
      static const tJournalStored* storedAt(uint32_t position) noexcept;   // with the lock held
      static uint64_t storedCount() noexcept;                      // with the lock held

      static std::atomic<bool> gEnabled;
   };

   template <class F>
   void tJournal::forEach(F&& visit)
   {
      lockRing();
      try
      {
         const uint64_t total = storedCount();
         const uint64_t first = total > kCapacity ? total - kCapacity : 0;
         for (uint64_t position = first; position < total; ++position)
         {
            const tJournalStored* stored = storedAt(static_cast<uint32_t>(position % kCapacity));
            visit(stored->sequence, stored->line);
         }
      }
      catch (...)
      {
         unlockRing();
         throw;
      }
      unlockRing();
   }
}
