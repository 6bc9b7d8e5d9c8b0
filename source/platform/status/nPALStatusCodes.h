// Codes raised by the platform layer itself.
#pragma once

#include <cstdint>

namespace nPAL
{
   inline constexpr const char* kComponent = "pal";

   enum : int32_t
   {
      kStatusOutOfMemory = -50352,            // an allocation failed
      kStatusSyncNotAcquired = -50103,        // a lock could not be acquired
      kStatusSyncTimeout = -50104,            // a lock was not acquired within its time limit
      kStatusThreadNotCreated = -50105,       // the operating system refused a thread
      kStatusInvalidArgument = -50004,        // an argument the platform cannot use
      kStatusVersionRangeEmpty = -50000,      // a version range whose newest version is below its oldest
      kStatusVersionTooOld = -50253,          // a caller's range ends before the installed one begins
      kStatusVersionTooNew = -50252,          // a caller's range begins after the installed one ends
   };
}
