// tMutex: a plain, non-re-entrant lock for short critical sections inside one
// module (a std::mutex that the thread-safety analysis knows as a lock), and
// tMutexGuard, which holds it for a scope and waits on condition variables.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/services/nThreadSafety.h"

namespace nPAL
{
   class QV_CAPABILITY("mutex") tMutex
   {
   public:
      tMutex() = default;
      tMutex(const tMutex&) = delete;
      tMutex& operator=(const tMutex&) = delete;

      void lock() noexcept QV_ACQUIRE() { _mutex.lock(); }
      void unlock() noexcept QV_RELEASE() { _mutex.unlock(); }

   private:
      friend class tMutexGuard;
      std::mutex _mutex;
   };

   class QV_SCOPED_CAPABILITY tMutexGuard
   {
   public:
      // The bodies hand the lock to a std::unique_lock, which the analysis
      // does not know; the annotations say what they do.
      explicit tMutexGuard(tMutex& mutex) noexcept QV_ACQUIRE(mutex) QV_NO_THREAD_SAFETY_ANALYSIS
         : _lock(mutex._mutex)
      {
      }
      ~tMutexGuard() QV_RELEASE() QV_NO_THREAD_SAFETY_ANALYSIS {}
      tMutexGuard(const tMutexGuard&) = delete;
      tMutexGuard& operator=(const tMutexGuard&) = delete;

      // Waits for a notification of the condition: the lock is given back
      // while waiting and held again on return. Wake-ups may be spurious, so
      // callers wait in a loop over the state they wait for.
      void wait(std::condition_variable& condition) noexcept { condition.wait(_lock); }
      // The same for at most `limit`, or until `deadline`; return whether the
      // time ran out.
      bool waitFor(std::condition_variable& condition, std::chrono::milliseconds limit) noexcept
      {
         return condition.wait_for(_lock, limit) == std::cv_status::timeout;
      }
      bool waitUntil(std::condition_variable& condition, std::chrono::steady_clock::time_point deadline) noexcept
      {
         return condition.wait_until(_lock, deadline) == std::cv_status::timeout;
      }

   private:
      std::unique_lock<std::mutex> _lock;
   };
}
