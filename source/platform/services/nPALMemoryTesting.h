// Test control of the platform allocator: making one allocation fail and
// counting allocations. Tests and benchmarks use it; the system's own code
// never does, and it is not part of the installed headers.
#pragma once

#include <cstdint>

#include "platform/services/nPALMemory.h"

namespace nPAL
{
   namespace nTesting
   {
      enum class tFailureScope
      {
         kThisThread,   // only allocations made by the calling thread count
         kAnyThread,
      };

      // Makes the n-th platform allocation from now fail (1: the next one).
      // One failure is armed at a time; arming again replaces it.
      QVPAL_API void failAllocation(uint32_t nth, tFailureScope scope = tFailureScope::kThisThread) noexcept;
      QVPAL_API void cancelAllocationFailure() noexcept;
      // Whether the armed failure has happened since it was armed.
      QVPAL_API bool allocationFailureHappened() noexcept;
      // Number of platform allocations made in the process so far.
      QVPAL_API uint64_t allocationCount() noexcept;
   }
}
