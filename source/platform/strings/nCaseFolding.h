// Case-insensitive comparison of wide strings by the full case folding of the
// Unicode standard, for the ranges of code units that names use (Latin,
// Latin Extended Additional, Roman numerals, circled letters, Latin ligatures
// and fullwidth Latin letters); every other unit folds to itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvsrvru/qvPlatformExport.h"

namespace nPAL
{
   // Writes the folding of one unit into out (one to three units) and returns
   // its length; a unit that folds to itself is written as itself (length 1).
   QVPAL_API uint32_t foldUnit(char16_t unit, char16_t out[3]) noexcept;

   // Compares two ranges of code units without regard to case: -1, 0 or 1.
   QVPAL_API int compareIgnoringCase(const char16_t* a, size_t aLength, const char16_t* b, size_t bLength) noexcept;

   // The number of leading units in which two ranges of `length` units are
   // the same, unit by unit (length when they are alike).
   QVPAL_API size_t commonPrefixLength(const char16_t* a, const char16_t* b, size_t length) noexcept;

   // A hash of the folding of a range: ranges that compareIgnoringCase finds
   // equal have the same hash (two ranges compare equal exactly when their
   // foldings are the same units).
   QVPAL_API uint64_t hashIgnoringCase(const char16_t* units, size_t length) noexcept;
}
