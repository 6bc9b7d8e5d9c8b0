// tFoldedNameIndex: finds entries of a list by name without regard to case,
// in the time of a hash look-up instead of a walk over the list. The list
// stays its owner's; the index keeps, for the hash of each folded name, the
// positions of the entries that bear it. A look-up gives the first position
// in list order whose entry the caller accepts, which is what a walk from
// the front that stops at the first accepted entry would find.
//
// add and reserve take memory from the platform allocator and throw
// std::bad_alloc when it fails (the module that calls them catches it);
// look-ups never allocate.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "platform/services/nPALMemory.h"
#include "platform/strings/nCaseFolding.h"

namespace nPAL
{
   class tFoldedNameIndex
   {
   public:
      static constexpr uint32_t kNone = 0xFFFFFFFFu;

      void clear() noexcept { _positions.clear(); }
      void reserve(size_t entries) { _positions.reserve(entries); }
      size_t size() const noexcept { return _positions.size(); }

      // Positions need not be added in order.
      void add(std::u16string_view name, uint32_t position)
      {
         _positions.emplace(hashIgnoringCase(name.data(), name.size()), position);
      }

      // The smallest position among the entries whose name has the same
      // folding hash and which `accepts(position)` (the caller compares the
      // names itself, and any other condition); kNone when there is none.
      template <class tAccepts>
      uint32_t findFirst(std::u16string_view name, tAccepts&& accepts) const
      {
         uint32_t first = kNone;
         const auto range = _positions.equal_range(hashIgnoringCase(name.data(), name.size()));
         for (auto candidate = range.first; candidate != range.second; ++candidate)
         {
            if (candidate->second < first && accepts(candidate->second)) first = candidate->second;
         }
         return first;
      }

   private:
      // The hash is already well mixed.
      struct tIdentity
      {
         size_t operator()(uint64_t hash) const noexcept { return static_cast<size_t>(hash ^ (hash >> 32)); }
      };
      std::unordered_multimap<uint64_t, uint32_t, tIdentity, std::equal_to<uint64_t>,
                              tAllocator<std::pair<const uint64_t, uint32_t>>>
         _positions;
   };
}
