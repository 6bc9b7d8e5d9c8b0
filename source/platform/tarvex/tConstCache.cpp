/*
 * Hands out shared empty values, built on first use, for callers that need a reference which stays
 * valid.
 */
#include "qvsrvru/tarvex/tConstCache.h"

namespace nTarvex
{
   const tCaseInsensitiveBasicString& tConstCache::emptyStrW() noexcept
   {
      static const tCaseInsensitiveBasicString empty;
      return empty;
   }

   const tStringList& tConstCache::emptyListW() noexcept
   {
      static const tStringList empty;
      return empty;
   }
}
