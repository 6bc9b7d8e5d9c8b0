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
// add and reserve take memory from the platform allocator and throw
// std::bad_alloc when it fails (the module that calls them catches it);
// look-ups and removals never allocate.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>
#include <type_traits>
#include <unordered_map>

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

      void clear() noexcept { _positions.clear(); }
      void reserve(size_t entries) { _positions.reserve(entries); }
      size_t size() const noexcept { return _positions.size(); }

      // Positions need not be added in order.
      void add(std::u16string_view name, tPosition position) { _positions.emplace(keyOf(name), position); }

      // Removes the entry of that position under the name (or its key);
      // nothing when there is none.
      void remove(std::u16string_view name, tPosition position) noexcept { removeKey(keyOf(name), position); }
      void removeKey(uint64_t key, tPosition position) noexcept
      {
         const auto range = _positions.equal_range(key);
         for (auto candidate = range.first; candidate != range.second; ++candidate)
         {
            if (candidate->second == position)
            {
               _positions.erase(candidate);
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
         const auto range = _positions.equal_range(keyOf(name));
         for (auto candidate = range.first; candidate != range.second; ++candidate)
         {
            const bool earlier = first == kNone || std::less<tPosition>()(candidate->second, first);
            if (earlier && accepts(candidate->second)) first = candidate->second;
         }
         return first;
      }

   private:
      // The hash is already well mixed.
      struct tIdentity
      {
         size_t operator()(uint64_t hash) const noexcept { return static_cast<size_t>(hash ^ (hash >> 32)); }
      };
      std::unordered_multimap<uint64_t, tPosition, tIdentity, std::equal_to<uint64_t>,
                              tAllocator<std::pair<const uint64_t, tPosition>>>
         _positions;
   };

   using tFoldedNameIndex = tBasicFoldedNameIndex<uint32_t>;
}
