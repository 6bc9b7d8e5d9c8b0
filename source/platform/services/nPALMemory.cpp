/*
 * Hands out memory from malloc, counts each request and can make one chosen request fail for a
 * test. _memNewUsingCRT first asks shouldFail, which looks at the calling thread's countdown and
 * then at the one shared by all threads; a hit skips malloc and takes the same null path as a real
 * shortage. failAllocation sets one of the two countdowns after cancelling both.
 */
#include "platform/services/nPALMemory.h"
#include "platform/services/nPALMemoryTesting.h"

#include <atomic>
#include <cstdlib>

#include "platform/status/tStatusMerge.h"

namespace nPAL
{
   namespace
   {
      std::atomic<uint64_t> gAllocationCount{0};

      // The armed failure: countdown of allocations (0: none armed) and the
      // thread it is restricted to. A thread's countdown counts only while its
      // generation is the current one, so arming or cancelling from any thread
      // retires every countdown armed before.
      std::atomic<uint32_t> gAnyThreadCountdown{0};
      std::atomic<uint64_t> gGeneration{1};
      thread_local uint32_t tThisThreadCountdown = 0;
      // Starts at 0 while gGeneration starts at 1, so a thread that never armed a failure does not
      // match.
      thread_local uint64_t tThisThreadGeneration = 0;
      std::atomic<bool> gFailureHappened{false};
      std::atomic<bool> gThreadFailureArmed{false};

      bool countdownReachesZero(uint32_t& countdown) noexcept
      {
         // Zero means nothing is armed; decrementing it would wrap to the largest uint32_t. With 3
         // armed, two calls return false and the third returns true.
         if (countdown == 0) return false;
         return --countdown == 0;
      }

      bool shouldFail() noexcept
      {
         if (gThreadFailureArmed.load(std::memory_order_relaxed) &&
             tThisThreadGeneration == gGeneration.load(std::memory_order_acquire) &&
             countdownReachesZero(tThisThreadCountdown))
         {
            gThreadFailureArmed.store(false, std::memory_order_relaxed);
            return true;
         }
         uint32_t current = gAnyThreadCountdown.load(std::memory_order_relaxed);
         while (current != 0)
         {
            // A failed exchange reloads current, so the loop retries with the fresh value. Only
            // the thread that moves the count from 1 to 0 gets true, so concurrent allocations
            // yield a single failure.
            if (gAnyThreadCountdown.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel))
            {
               return current == 1;
            }
         }
         return false;
      }
   }

   void* _memNewUsingCRT(size_t size, uint32_t, int32_t* statusCode) noexcept
   {
      gAllocationCount.fetch_add(1, std::memory_order_relaxed);
      void* memory = nullptr;
      if (shouldFail())
      {
         gFailureHappened.store(true, std::memory_order_relaxed);
      }
      else
      {
         // malloc(0) may return null, which would be taken for exhausted memory.
         memory = std::malloc(size == 0 ? 1 : size);
      }
      if (memory == nullptr && statusCode != nullptr) mergeCode(*statusCode, kStatusOutOfMemory);
      return memory;
   }

   void _memDelete(void* memory) noexcept
   {
      std::free(memory);
   }

   void recordOutOfMemory(tStatus2& status) noexcept
   {
      status.setCode(kStatusOutOfMemory, kComponent, "nPALMemory", 0);
   }

   namespace nTesting
   {
      void failAllocation(uint32_t nth, tFailureScope scope) noexcept
      {
         // Cancelling must come first: it raises the generation that the thread scope then copies,
         // and clears a countdown left in the other scope.
         cancelAllocationFailure();
         gFailureHappened.store(false, std::memory_order_relaxed);
         if (scope == tFailureScope::kThisThread)
         {
            tThisThreadCountdown = nth;
            tThisThreadGeneration = gGeneration.load(std::memory_order_acquire);
            gThreadFailureArmed.store(nth != 0, std::memory_order_relaxed);
         }
         else
         {
            gAnyThreadCountdown.store(nth, std::memory_order_release);
         }
      }

      void cancelAllocationFailure() noexcept
      {
         gGeneration.fetch_add(1, std::memory_order_acq_rel);
         tThisThreadCountdown = 0;
         gThreadFailureArmed.store(false, std::memory_order_relaxed);
         gAnyThreadCountdown.store(0, std::memory_order_release);
      }

      bool allocationFailureHappened() noexcept
      {
         return gFailureHappened.load(std::memory_order_relaxed);
      }

      uint64_t allocationCount() noexcept
      {
         return gAllocationCount.load(std::memory_order_relaxed);
      }
   }
}
