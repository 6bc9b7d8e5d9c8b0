#include "platform/strings/nCaseFolding.h"

namespace nPAL
{
   namespace
   {
      struct tFoldEntry
      {
         uint8_t length;
         char16_t units[3];
      };

      struct tFoldRange
      {
         char16_t first;
         char16_t last;
         const tFoldEntry* entries;
      };

#include "nCaseFoldingTable.inc"

      // Null when the unit folds to itself.
      const tFoldEntry* findFolding(char16_t unit) noexcept
      {
         for (const tFoldRange& range : kFoldRanges)
         {
            if (unit < range.first) return nullptr;   // ranges ascend
            if (unit <= range.last)
            {
               const tFoldEntry* entry = &range.entries[unit - range.first];
               return entry->length != 0 ? entry : nullptr;
            }
         }
         return nullptr;
      }

      // Whether the folding lies completely within the rest of the other
      // range and equals its next units.
      bool foldingMatches(const tFoldEntry& folding, const char16_t* other, size_t otherLeft) noexcept
      {
         if (folding.length > otherLeft) return false;
         for (uint32_t k = 0; k < folding.length; ++k)
         {
            if (folding.units[k] != other[k]) return false;
         }
         return true;
      }

      // Walks the folded units of a range one at a time.
      class tFoldedCursor
      {
      public:
         tFoldedCursor(const char16_t* units, size_t length) noexcept : _units(units), _left(length) {}

         bool next(char16_t& unit) noexcept
         {
            if (_pending == _pendingLength)
            {
               if (_left == 0) return false;
               _pendingLength = foldUnit(*_units, _folded);
               _pending = 0;
               ++_units;
               --_left;
            }
            unit = _folded[_pending++];
            return true;
         }

      private:
         const char16_t* _units;
         size_t _left;
         char16_t _folded[3] = {};
         uint32_t _pending = 0;
         uint32_t _pendingLength = 0;
      };

      // Compares the rest of both ranges by their foldings.
      int compareFolded(const char16_t* a, size_t aLeft, const char16_t* b, size_t bLeft) noexcept
      {
         tFoldedCursor left(a, aLeft);
         tFoldedCursor right(b, bLeft);
         for (;;)
         {
            char16_t x = 0;
            char16_t y = 0;
            const bool haveX = left.next(x);
            const bool haveY = right.next(y);
            if (!haveX) return haveY ? -1 : 0;
            if (!haveY) return 1;
            if (x != y) return x < y ? -1 : 1;
         }
      }
   }

   uint32_t foldUnit(char16_t unit, char16_t out[3]) noexcept
   {
      const tFoldEntry* entry = findFolding(unit);
      if (entry == nullptr)
      {
         out[0] = unit;
         return 1;
      }
      for (uint32_t k = 0; k < entry->length; ++k) out[k] = entry->units[k];
      return entry->length;
   }

   int compareIgnoringCase(const char16_t* a, size_t aLength, const char16_t* b, size_t bLength) noexcept
   {
      size_t i = 0;
      size_t j = 0;
      for (;;)
      {
         if (i == aLength) return j < bLength ? -1 : 0;
         if (j == bLength) return 1;
         if (a[i] == b[j])
         {
            ++i;
            ++j;
            continue;
         }

         // The smaller unit's side is s, the other l.
         const bool aIsSmaller = a[i] < b[j];
         const char16_t* s = aIsSmaller ? a : b;
         const char16_t* l = aIsSmaller ? b : a;
         size_t& si = aIsSmaller ? i : j;
         size_t& li = aIsSmaller ? j : i;
         const size_t sLength = aIsSmaller ? aLength : bLength;
         const size_t lLength = aIsSmaller ? bLength : aLength;

         if (const tFoldEntry* folding = findFolding(s[si]); folding != nullptr)
         {
            if (foldingMatches(*folding, l + li, lLength - li))
            {
               li += folding->length;
               ++si;
               continue;
            }
         }
         else if (const tFoldEntry* reverse = findFolding(l[li]);
                  reverse != nullptr && foldingMatches(*reverse, s + si, sLength - si))
         {
            si += reverse->length;
            ++li;
            continue;
         }
         return compareFolded(a + i, aLength - i, b + j, bLength - j);
      }
   }
}
