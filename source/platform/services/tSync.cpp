#include <atomic>
#include <chrono>
#include <mutex>

#include "platform/services/iSync.h"
#include "platform/services/nPALMemory.h"

namespace nPAL
{
   namespace
   {
      // Set once a test has armed a failure: until then an acquisition looks
      // at nothing else (the thread's own count is a thread-local variable of
      // a shared library, which costs a call to reach).
      std::atomic<bool> gEverArmed{false};
      std::atomic<uint32_t> gAnyThreadFailures{0};
      std::atomic<int32_t> gFailureCode{kStatusSyncNotAcquired};
      thread_local uint32_t tThisThreadFailures = 0;
      thread_local int32_t tThisThreadFailureCode = kStatusSyncNotAcquired;

      // Consumes one armed failure, if any; returns its code or 0.
      int32_t takeArmedFailure() noexcept
      {
         if (!gEverArmed.load(std::memory_order_acquire)) return 0;
         if (tThisThreadFailures != 0)
         {
            --tThisThreadFailures;
            return tThisThreadFailureCode;
         }
         uint32_t current = gAnyThreadFailures.load(std::memory_order_relaxed);
         while (current != 0)
         {
            if (gAnyThreadFailures.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel))
            {
               return gFailureCode.load(std::memory_order_relaxed);
            }
         }
         return 0;
      }

      class tRecursiveSync final : public iSync, public tPlatformObject
      {
      public:
         void acquire(uint32_t timeoutMilliseconds, tStatus2& status) noexcept override
         {
            if (status.isFatal()) return;
            if (const int32_t failure = takeArmedFailure(); failure != 0)
            {
               status.setCode(failure, kComponent, "iSync", 0, "lock acquisition refused by a test hook");
               return;
            }
            if (timeoutMilliseconds == kSyncNoTimeLimit)
            {
               _mutex.lock();
               return;
            }
            // A look without waiting takes try_lock, which every thread checker
            // follows (not all of them follow the timed one).
            const bool taken = timeoutMilliseconds == 0
                                  ? _mutex.try_lock()
                                  : _mutex.try_lock_for(std::chrono::milliseconds(timeoutMilliseconds));
            if (!taken)
            {
               status.setCode(kStatusSyncTimeout, kComponent, "iSync", 0);
            }
         }

         void release() noexcept override { _mutex.unlock(); }

      private:
         std::recursive_timed_mutex _mutex;
      };
   }

   iSync* syncOpen(const tSyncParameters& parameters, tStatus2& status) noexcept
   {
      if (status.isFatal()) return nullptr;
      if (parameters.words[0] != 1)
      {
         status.setCode(kStatusInvalidArgument, kComponent, "iSync", 0, "unknown kind of lock");
         return nullptr;
      }
      return newObject<tRecursiveSync>(status);
   }

   void syncClose(iSync* sync, tStatus2&) noexcept
   {
      delete sync;
   }

   namespace nTesting
   {
      void failSyncAcquisitions(uint32_t count, int32_t code, bool thisThreadOnly) noexcept
      {
         gEverArmed.store(true, std::memory_order_seq_cst);
         if (thisThreadOnly)
         {
            tThisThreadFailures = count;
            tThisThreadFailureCode = code;
         }
         else
         {
            gFailureCode.store(code, std::memory_order_relaxed);
            gAnyThreadFailures.store(count, std::memory_order_release);
         }
      }
   }
}
