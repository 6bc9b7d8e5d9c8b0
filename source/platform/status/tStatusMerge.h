// The merge rule of statuses, in one place: a code of 0 changes nothing, an
// error replaces success or a warning, a warning replaces only success, and
// nothing replaces an error. Status objects, plain status records and the
// error codes of the network writers all apply it through this function.
#pragma once

#include <cstdint>

namespace nPAL
{
   constexpr bool codeReplaces(int32_t incoming, int32_t current) noexcept
   {
      if (incoming == 0 || current < 0) return false;
      return current == 0 || incoming < 0;
   }

   // Merges a code into a plain 32-bit error code by the same rule.
   constexpr void mergeCode(int32_t& current, int32_t incoming) noexcept
   {
      if (codeReplaces(incoming, current)) current = incoming;
   }
}
