// tFoldedNameIndex: finds entries of a list by name without regard to case,
// in the time of a hash look-up instead of a walk over the list. The list
// stays its owner's; the index keeps, for the hash of each folded name, the
// positions of the entries that bear it. A look-up gives the first position
// in list order whose entry the caller accepts, which is what a walk from
// the front that stops at the first accepted entry would find.
//
// tBasicFoldedNameIndex takes the type of the positions: an index into a
// vector (tFoldedNameIndex), or the key of an ordered set, such as the
// pointers of a set of objects ordered by address (std::less orders them
// as the set does). Entries come and go one by one with add and remove.
//
// The hashes and positions lie in one array (open addressing, linear
// probing, at most half full), so that a look-up in a large index touches
// one or two cache lines before it reaches the entries themselves.
//
// add and reserve take memory from the platform allocator and throw
// std::bad_alloc when it fails (the module that calls them catches it), and
// then leave the index as it was; look-ups and removals never allocate.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/services/nPALMemory.h"
#include "platform/strings/nCaseFolding.h"

namespace nPAL
{
   template <class tPosition>
   class tBasicFoldedNameIndex
   {
   public:
      // No position: the largest index, or the null pointer.
      static constexpr tPosition kNone = [] {
         if constexpr (std::is_pointer_v<tPosition>) return tPosition{};
         else return std::numeric_limits<tPosition>::max();
      }();

      // The hash under which a name is kept; an owner that may lose the
      // name's text before it removes the entry takes it first.
      static uint64_t keyOf(std::u16string_view name) noexcept { return hashIgnoringCase(name.data(), name.size()); }

      tBasicFoldedNameIndex() = default;
      tBasicFoldedNameIndex(const tBasicFoldedNameIndex&) = default;
      tBasicFoldedNameIndex& operator=(const tBasicFoldedNameIndex&) = default;
      // A moved-from index is empty.
      tBasicFoldedNameIndex(tBasicFoldedNameIndex&& other) noexcept
         : _slots(std::move(other._slots)), _shift(std::exchange(other._shift, 64u)), _size(std::exchange(other._size, 0))
      {
         other._slots.clear();
      }
      tBasicFoldedNameIndex& operator=(tBasicFoldedNameIndex&& other) noexcept
      {
         if (this == &other) return *this;
         _slots = std::move(other._slots);
         other._slots.clear();
         _shift = std::exchange(other._shift, 64u);
         _size = std::exchange(other._size, 0);
         return *this;
      }

      void clear() noexcept
      {
         for (tSlot& slot : _slots) slot.used = false;
         _size = 0;
      }
      void reserve(size_t entries)
      {
         if (entries > _size) growFor(entries);
      }
      size_t size() const noexcept { return _size; }

      // Positions need not be added in order.
      void add(std::u16string_view name, tPosition position)
      {
         growFor(_size + 1);
         place(tSlot{keyOf(name), position, true});
         ++_size;
      }

      // Removes the entry of that position under the name (or its key);
      // nothing when there is none.
      void remove(std::u16string_view name, tPosition position) noexcept { removeKey(keyOf(name), position); }
      void removeKey(uint64_t key, tPosition position) noexcept
      {
         if (_slots.empty()) return;
         const size_t mask = _slots.size() - 1;
         for (size_t i = home(key); _slots[i].used; i = (i + 1) & mask)
         {
            if (_slots[i].key == key && _slots[i].position == position)
            {
               erase(i);
               return;
            }
         }
      }

      // The smallest position among the entries whose name has the same
      // folding hash and which `accepts(position)` (the caller compares the
      // names itself, and any other condition); kNone when there is none.
      template <class tAccepts>
      tPosition findFirst(std::u16string_view name, tAccepts&& accepts) const
      {
         tPosition first = kNone;
         if (_slots.empty()) return first;
         const uint64_t key = keyOf(name);
         const size_t mask = _slots.size() - 1;
         for (size_t i = home(key); _slots[i].used; i = (i + 1) & mask)
         {
            const tSlot& slot = _slots[i];
            if (slot.key != key) continue;
            const bool earlier = first == kNone || std::less<tPosition>()(slot.position, first);
            if (earlier && accepts(slot.position)) first = slot.position;
         }
         return first;
      }

   private:
      struct tSlot
      {
         uint64_t key;
         tPosition position;
         bool used;
      };

      // The slot where a key's probe starts: the top bits of the key mixed
      // by a multiplication, for keys whose low bits vary little.
      size_t home(uint64_t key) const noexcept
      {
         return static_cast<size_t>(((key ^ (key >> 32)) * 0x9E3779B97F4A7C15ull) >> _shift);
      }

      // Puts an entry into the first free slot of its probe (there is one:
      // the array is at most half full).
      void place(const tSlot& entry) noexcept
      {
         const size_t mask = _slots.size() - 1;
         size_t i = home(entry.key);
         while (_slots[i].used) i = (i + 1) & mask;
         _slots[i] = entry;
      }

      // Empties slot i and moves back the entries after it whose probe
      // would otherwise pass the gap, so that every probe still ends at the
      // first free slot.
      void erase(size_t i) noexcept
      {
         const size_t mask = _slots.size() - 1;
         for (size_t j = (i + 1) & mask; _slots[j].used; j = (j + 1) & mask)
         {
            const size_t start = home(_slots[j].key);
            // The entry at j stays when its probe starts after the gap (in
            // the cyclic order of the slots, within (i, j]).
            const bool staysPut = i <= j ? (i < start && start <= j) : (i < start || start <= j);
            if (staysPut) continue;
            _slots[i] = _slots[j];
            i = j;
         }
         _slots[i].used = false;
         --_size;
      }

      // Makes room for `entries` at most half full: a new array of twice the
      // size (at least 16 slots) when needed, filled before it replaces the
      // old one.
      void growFor(size_t entries)
      {
         if (entries * 2 <= _slots.size()) return;
         size_t capacity = _slots.empty() ? 16 : _slots.size();
         unsigned shift = _slots.empty() ? 60 : _shift;
         while (entries * 2 > capacity)
         {
            capacity *= 2;
            --shift;
         }
         std::vector<tSlot, tAllocator<tSlot>> previous(capacity, tSlot{0, kNone, false});
         std::swap(_slots, previous);
         _shift = shift;
         for (const tSlot& slot : previous)
         {
            if (slot.used) place(slot);
         }
      }

      std::vector<tSlot, tAllocator<tSlot>> _slots;   // empty, or a power of two of slots
      unsigned _shift = 64;                           // 64 - log2(_slots.size())
      size_t _size = 0;
   };

   using tFoldedNameIndex = tBasicFoldedNameIndex<uint32_t>;
}
