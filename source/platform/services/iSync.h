// iSync: the platform's lock. syncOpen with the parameter block {1, 0, 0, 0,
// 0, 0} gives a re-entrant lock: the thread that holds it may acquire it
// again, and must release it as often as it acquired it. Code holds it through
// tSyncGuard.
#pragma once

#include <cstdint>

#include "platform/services/nThreadSafety.h"
#include "qvsrvru/qvPlatformExport.h"
#include "qvsrvru/tStatus2.h"
#include "platform/status/nPALStatusCodes.h"

namespace nPAL
{
   inline constexpr uint32_t kSyncNoTimeLimit = 0xFFFFFFFFu;

   class QV_CAPABILITY("mutex") iSync
   {
   public:
      // Does nothing when the status already holds an error. Otherwise waits
      // for the lock (at most timeoutMilliseconds, or without limit) and
      // records an error in the status when the lock was not taken.
      // Code holds the lock through tSyncGuard, which the thread-safety
      // analysis follows. These two are for a holder that keeps the lock
      // beyond one scope (a store reader holds its session's lock from its
      // construction to its destruction); the analysis does not count such
      // a hold, so guarded fields stay out of its reach.
      virtual void acquire(uint32_t timeoutMilliseconds, tStatus2& status) noexcept = 0;
      virtual void release() noexcept = 0;

      // Locks are freed with syncClose.
      virtual ~iSync() = default;
   };

   struct tSyncParameters
   {
      uint32_t words[6] = {1, 0, 0, 0, 0, 0};   // word 0: 1 selects the re-entrant lock
   };

   // Returns null and records an error when the lock cannot be made (or the
   // status already holds an error).
   QVPAL_API iSync* syncOpen(const tSyncParameters& parameters, tStatus2& status) noexcept;
   // Frees the lock; null is allowed. Runs whatever the status holds.
   QVPAL_API void syncClose(iSync* sync, tStatus2& status) noexcept;

   // Holds a lock for a scope when it could be taken: unless the status
   // already holds an error, waits for the lock without limit; a refused
   // acquisition leaves its error in the status. A lock that could not be made
   // (null: syncOpen ran out of memory) records kStatusOutOfMemory, so code
   // that needs a lock never runs without it. Either way the guard then holds
   // nothing, and the caller stops: `if (!guard) return;` or its status check.
   class QV_SCOPED_CAPABILITY tSyncGuard
   {
   public:
      // The analysis takes the lock as held from here on; the bodies decide
      // at run time whether it was taken.
      tSyncGuard(iSync* sync, tStatus2& status) noexcept QV_ACQUIRE(sync) QV_NO_THREAD_SAFETY_ANALYSIS
         : _sync(nullptr)
      {
         if (status.isFatal()) return;
         if (sync == nullptr)
         {
            status.setCode(kStatusOutOfMemory, kComponent, "iSync", 0, "the lock could not be made");
            return;
         }
         sync->acquire(kSyncNoTimeLimit, status);
         if (status.isNotFatal()) _sync = sync;
      }
      ~tSyncGuard() QV_RELEASE() QV_NO_THREAD_SAFETY_ANALYSIS
      {
         if (_sync != nullptr) _sync->release();
      }
      tSyncGuard(const tSyncGuard&) = delete;
      tSyncGuard& operator=(const tSyncGuard&) = delete;

      bool owns() const noexcept { return _sync != nullptr; }
      explicit operator bool() const noexcept { return _sync != nullptr; }

   private:
      iSync* _sync;
   };

   namespace nTesting
   {
      // Makes the next `count` acquisitions fail with `code` (on the calling
      // thread only, or on any thread).
      QVPAL_API void failSyncAcquisitions(uint32_t count, int32_t code = kStatusSyncNotAcquired,
                                          bool thisThreadOnly = true) noexcept;
   }
}
