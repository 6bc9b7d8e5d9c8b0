// iSync: the platform's lock. syncOpen with the parameter block {1, 0, 0, 0,
// 0, 0} gives a re-entrant lock: the thread that holds it may acquire it
// again, and must release it as often as it acquired it.
#pragma once

#include <cstdint>

#include "qvsrvru/qvPlatformExport.h"
#include "qvsrvru/tStatus2.h"
#include "platform/status/nPALStatusCodes.h"

namespace nPAL
{
   inline constexpr uint32_t kSyncNoTimeLimit = 0xFFFFFFFFu;

   class iSync
   {
   public:
      // Does nothing when the status already holds an error. Otherwise waits
      // for the lock (at most timeoutMilliseconds, or without limit) and
      // records an error in the status when the lock was not taken.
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

   // Holds a lock for a scope when it could be taken.
   class tSyncGuard
   {
   public:
      tSyncGuard(iSync* sync, tStatus2& status) noexcept : _sync(nullptr)
      {
         if (sync == nullptr || status.isFatal()) return;
         sync->acquire(kSyncNoTimeLimit, status);
         if (status.isNotFatal()) _sync = sync;
      }
      ~tSyncGuard()
      {
         if (_sync != nullptr) _sync->release();
      }
      tSyncGuard(const tSyncGuard&) = delete;
      tSyncGuard& operator=(const tSyncGuard&) = delete;

      bool owns() const noexcept { return _sync != nullptr; }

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
