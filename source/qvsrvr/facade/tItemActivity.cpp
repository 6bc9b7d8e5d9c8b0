#include "qvsrvr/facade/tItemActivity.h"

#include <condition_variable>

#include "platform/services/tMutex.h"
#include "qvsrvr/facade/tItem.h"

namespace nQVSRVR100
{
   namespace
   {
      thread_local const tItemActivity* tInnermost = nullptr;

      // A thread that waits in waitForOtherCalls, for the calls of other
      // threads on its target. Its chain of activities stays as it is while it
      // waits, so other waiters may look at it under gWaitMutex.
      struct tWaiter
      {
         const tItemActivity* activities = nullptr;
         const tItem* target = nullptr;
         bool blockedOnSelf = false;   // scratch of blockedActivities
         tWaiter* next = nullptr;
      };

      nPAL::tMutex gWaitMutex;
      std::condition_variable gActivityChanged;
      tWaiter* gWaiters QV_GUARDED_BY(gWaitMutex) = nullptr;
      // The number of waiters, read without the mutex by threads whose
      // activity ends, so that they signal only when someone waits.
      std::atomic<uint32_t> gWaiterCount{0};
      // Calls of host callbacks in progress in the process, and whether new
      // ones are suspended.
      std::atomic<uint32_t> gCallsInProgress{0};
      std::atomic<bool> gCallsSuspended{false};

      uint32_t callsOn(const tItemActivity* chain, const tItem* item) noexcept
      {
         uint32_t count = 0;
         for (; chain != nullptr; chain = chain->outer())
         {
            if (chain->item() == item && chain->isCall()) ++count;
         }
         return count;
      }

      // The calls on self's target of the threads that wait, directly or
      // through other waiters, for a call of self's thread: waiting for them
      // would never end. A thread waits for the threads in calls of its
      // target; it is blocked on self when self's thread is in such a call,
      // or a thread blocked on self is.
      uint32_t blockedActivities(const tWaiter& self) noexcept QV_REQUIRES(gWaitMutex)
      {
         for (tWaiter* waiter = gWaiters; waiter != nullptr; waiter = waiter->next) waiter->blockedOnSelf = false;
         for (bool grew = true; grew;)
         {
            grew = false;
            for (tWaiter* waiter = gWaiters; waiter != nullptr; waiter = waiter->next)
            {
               if (waiter == &self || waiter->blockedOnSelf) continue;
               bool blocked = callsOn(self.activities, waiter->target) != 0;
               for (const tWaiter* other = gWaiters; !blocked && other != nullptr; other = other->next)
               {
                  blocked = other->blockedOnSelf && callsOn(other->activities, waiter->target) != 0;
               }
               if (blocked)
               {
                  waiter->blockedOnSelf = true;
                  grew = true;
               }
            }
         }
         uint32_t count = 0;
         for (const tWaiter* waiter = gWaiters; waiter != nullptr; waiter = waiter->next)
         {
            if (waiter->blockedOnSelf) count += callsOn(waiter->activities, self.target);
         }
         return count;
      }
   }

   tItemActivity::tItemActivity(tItem* item, tKind kind) noexcept : _item(nullptr), _kind(kind)
   {
      if (item == nullptr) return;
      if (kind == tKind::kAccess)
      {
         if (!item->enterAccess()) return;
      }
      else
      {
         item->_calls.fetch_add(1, std::memory_order_seq_cst);
         gCallsInProgress.fetch_add(1, std::memory_order_seq_cst);
      }
      _item = item;
      _outer = tInnermost;
      tInnermost = this;
   }

   tItemActivity::~tItemActivity()
   {
      if (_item == nullptr) return;
      tInnermost = _outer;
      if (_kind == tKind::kAccess)
      {
         _item->leaveAccess();
         return;
      }
      _item->_calls.fetch_sub(1, std::memory_order_seq_cst);
      gCallsInProgress.fetch_sub(1, std::memory_order_seq_cst);
      nItemActivity::activityEnded();
   }

   const tItemActivity* tItemActivity::innermost() noexcept
   {
      return tInnermost;
   }

   namespace nItemActivity
   {
      void waitForOtherCalls(const tItem* item) noexcept
      {
         if (item == nullptr || item->callCount() <= callsOn(tInnermost, item)) return;
         nPAL::tMutexGuard guard(gWaitMutex);
         tWaiter self;
         self.activities = tInnermost;
         self.target = item;
         self.next = gWaiters;
         gWaiters = &self;
         gWaiterCount.fetch_add(1, std::memory_order_seq_cst);
         // Other waiters may have become blocked on this one: they look again.
         gActivityChanged.notify_all();
         while (item->callCount() > callsOn(self.activities, item) + blockedActivities(self))
         {
            guard.wait(gActivityChanged);
         }
         for (tWaiter** link = &gWaiters; *link != nullptr; link = &(*link)->next)
         {
            if (*link == &self)
            {
               *link = self.next;
               break;
            }
         }
         gWaiterCount.fetch_sub(1, std::memory_order_seq_cst);
      }

      uint32_t waitingRemovers() noexcept
      {
         nPAL::tMutexGuard guard(gWaitMutex);
         uint32_t count = 0;
         for (const tWaiter* waiter = gWaiters; waiter != nullptr; waiter = waiter->next) ++count;
         return count;
      }

      void suspendCalls() noexcept
      {
         gCallsSuspended.store(true, std::memory_order_seq_cst);
      }

      void resumeCalls() noexcept
      {
         gCallsSuspended.store(false, std::memory_order_seq_cst);
      }

      bool callsAreSuspended() noexcept
      {
         return gCallsSuspended.load(std::memory_order_seq_cst);
      }

      void waitForCallsOfOtherThreads() noexcept
      {
         waitUntilZero(gCallsInProgress);
      }

      void waitUntilZero(const std::atomic<uint32_t>& counter) noexcept
      {
         if (counter.load(std::memory_order_seq_cst) == 0) return;
         nPAL::tMutexGuard guard(gWaitMutex);
         gWaiterCount.fetch_add(1, std::memory_order_seq_cst);
         while (counter.load(std::memory_order_seq_cst) != 0) guard.wait(gActivityChanged);
         gWaiterCount.fetch_sub(1, std::memory_order_seq_cst);
      }

      void activityEnded() noexcept
      {
         if (gWaiterCount.load(std::memory_order_seq_cst) == 0) return;
         // Taken so that a waiter between its look and its wait cannot miss the signal.
         { nPAL::tMutexGuard guard(gWaitMutex); }
         gActivityChanged.notify_all();
      }
   }
}
