#include "platform/strings/nCaseFolding.h"

#include <cstring>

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

      constexpr char16_t foldASCII(char16_t unit) noexcept
      {
         return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + (u'a' - u'A')) : unit;
      }

      // Eight units at a time, in the compiler's vector registers.
      constexpr size_t kBlockUnits = 8;
      using tBlock = uint16_t __attribute__((vector_size(16)));
      constexpr int kBlockNotASCII = 2;

      tBlock loadBlock(const char16_t* units) noexcept
      {
         tBlock block;
         std::memcpy(&block, units, sizeof block);
         return block;
      }

      tBlock foldASCIIBlock(tBlock block) noexcept
      {
         const tBlock upper = reinterpret_cast<tBlock>((block - u'A') < 26);   // all ones where A to Z
         return block | (upper & 0x20);
      }

      bool anyLane(tBlock block) noexcept
      {
         uint64_t halves[2];
         std::memcpy(halves, &block, sizeof halves);
         return (halves[0] | halves[1]) != 0;
      }

      // The order of x and y by their first differing lane (there must be one).
      int orderAtFirstDifference(tBlock x, tBlock y) noexcept
      {
         uint64_t xs[2];
         uint64_t ys[2];
         std::memcpy(xs, &x, sizeof xs);
         std::memcpy(ys, &y, sizeof ys);
         const size_t half = xs[0] != ys[0] ? 0 : 1;
         const auto shift = static_cast<unsigned>(__builtin_ctzll(xs[half] ^ ys[half])) & ~15u;
         const auto xUnit = static_cast<uint16_t>(xs[half] >> shift);
         const auto yUnit = static_cast<uint16_t>(ys[half] >> shift);
         return xUnit < yUnit ? -1 : 1;
      }

      // Compares the first `common` units (8 or more) of both sides by their
      // ASCII foldings: -1 or 1 at the first difference, 0 when they are
      // alike, or kBlockNotASCII when a unit of either side is not ASCII. In
      // blocks of eight; the last two blocks (the very last ending at
      // `common`, overlapping the one before) are done together, so that a
      // name of up to 16 units takes no loop.
      int compareASCIIBlocks(const char16_t* a, const char16_t* b, size_t common) noexcept
      {
         size_t at = 0;
         for (; common - at > 2 * kBlockUnits; at += kBlockUnits)
         {
            const tBlock x = loadBlock(a + at);
            const tBlock y = loadBlock(b + at);
            if (anyLane((x | y) & 0xFF80)) return kBlockNotASCII;
            const tBlock fx = foldASCIIBlock(x);
            const tBlock fy = foldASCIIBlock(y);
            if (anyLane(fx ^ fy)) return orderAtFirstDifference(fx, fy);
         }
         const size_t last = common - kBlockUnits;
         const tBlock x0 = loadBlock(a + at);
         const tBlock y0 = loadBlock(b + at);
         const tBlock x1 = loadBlock(a + last);
         const tBlock y1 = loadBlock(b + last);
         if (anyLane((x0 | y0 | x1 | y1) & 0xFF80)) return kBlockNotASCII;
         const tBlock fx0 = foldASCIIBlock(x0);
         const tBlock fy0 = foldASCIIBlock(y0);
         const tBlock fx1 = foldASCIIBlock(x1);
         const tBlock fy1 = foldASCIIBlock(y1);
         const tBlock d0 = fx0 ^ fy0;
         const tBlock d1 = fx1 ^ fy1;
         if (!anyLane(d0 | d1)) return 0;
         return anyLane(d0) ? orderAtFirstDifference(fx0, fy0) : orderAtFirstDifference(fx1, fy1);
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

   namespace
   {
      // The comparison from units i and j on, unit by unit; kept apart so
      // that names of ASCII alone take a short path.
      __attribute__((noinline)) int compareFrom(const char16_t* a, size_t aLength, const char16_t* b, size_t bLength,
                                                size_t i, size_t j) noexcept
      {
         for (;;)
         {
            if (i == aLength) return j < bLength ? -1 : 0;
            if (j == bLength) return 1;
            const char16_t x = a[i];
            const char16_t y = b[j];
            if (x == y)
            {
               ++i;
               ++j;
               continue;
            }
            if ((x | y) < 0x80)
            {
               // Both ASCII: each folds to one ASCII unit.
               const char16_t fx = foldASCII(x);
               const char16_t fy = foldASCII(y);
               if (fx != fy) return fx < fy ? -1 : 1;
               ++i;
               ++j;
               continue;
            }

            // The smaller unit's side is s, the other l.
            const bool aIsSmaller = x < y;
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

   int compareIgnoringCase(const char16_t* a, size_t aLength, const char16_t* b, size_t bLength) noexcept
   {
      // Names are mostly ASCII: when both sides are (over their common
      // length), blocks of units compare by their ASCII foldings, which is
      // what the steps of compareFrom come to for such units. Other names,
      // and names shorter than a block, take the steps from the start.
      const size_t common = aLength < bLength ? aLength : bLength;
      if (common >= kBlockUnits)
      {
         const int blocks = compareASCIIBlocks(a, b, common);
         if (blocks != kBlockNotASCII)
         {
            if (blocks != 0) return blocks;
            return aLength == bLength ? 0 : (aLength < bLength ? -1 : 1);
         }
      }
      return compareFrom(a, aLength, b, bLength, 0, 0);
   }

   size_t commonPrefixLength(const char16_t* a, const char16_t* b, size_t length) noexcept
   {
      size_t same = 0;
      for (; same + kBlockUnits <= length; same += kBlockUnits)
      {
         uint64_t xs[2];
         uint64_t ys[2];
         std::memcpy(xs, a + same, sizeof xs);
         std::memcpy(ys, b + same, sizeof ys);
         if (xs[0] != ys[0]) return same + static_cast<size_t>(__builtin_ctzll(xs[0] ^ ys[0])) / 16;
         if (xs[1] != ys[1]) return same + 4 + static_cast<size_t>(__builtin_ctzll(xs[1] ^ ys[1])) / 16;
      }
      while (same < length && a[same] == b[same]) ++same;
      return same;
   }

   uint64_t hashIgnoringCase(const char16_t* units, size_t length) noexcept
   {
      // FNV-1a over the folded units.
      uint64_t hash = 0xcbf29ce484222325ull;
      auto mix = [&hash](char16_t unit) noexcept { hash = (hash ^ unit) * 0x100000001b3ull; };
      for (size_t i = 0; i < length; ++i)
      {
         const char16_t unit = units[i];
         if (unit < 0x80)
         {
            mix(foldASCII(unit));
            continue;
         }
         char16_t folded[3];
         const uint32_t count = foldUnit(unit, folded);
         for (uint32_t k = 0; k < count; ++k) mix(folded[k]);
      }
      return hash;
   }
}
