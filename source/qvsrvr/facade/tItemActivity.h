// tItemActivity: one activity of a thread on an item, held for a scope on the
// thread's own stack: a host's access through a handle (a read, a write,
// getNumElements) or a call of the item's callback. The item counts its
// activities; the thread keeps its own in a chain, innermost first, so that
// a thread that is inside a callback or an access of an item knows it.
//
// A RemoveItem waits with nItemActivity::waitForOtherCalls until no other
// thread is in a call of the item's callback: without a lock of the library
// held, on a condition, never spinning. Its own thread's calls do not count
// (a callback that removes its own item). Nor does it wait for a call that
// waits in turn, directly or through others, for a call of the remover's
// thread (two callbacks that remove each other's items): that wait would
// never end; such a call ends after the remover goes on. Host accesses need
// no waiting: the last one to leave an item that went frees what it holds,
// and a task manager is deleted only once every access to its items left.
#pragma once

#include <atomic>
#include <cstdint>

#include "qvsrvr/nQVSRVRTypes.h"

namespace nQVSRVR100
{
   class tItem;

   class tItemActivity
   {
   public:
      enum class tKind : uint32_t
      {
         kAccess,   // a host's access through a handle
         kCall,     // a call of the host's callback
      };

      // An access enters the item unless it is closed for hosts (then the
      // activity is empty: `operator bool` is false). A call is counted on the
      // item whatever happens; the caller decides within it whether there is
      // a callback to call (tItem::deliver).
      tItemActivity(tItem* item, tKind kind) noexcept;
      ~tItemActivity();
      tItemActivity(const tItemActivity&) = delete;
      tItemActivity& operator=(const tItemActivity&) = delete;

      explicit operator bool() const noexcept { return _item != nullptr; }

      // The innermost activity of the calling thread, null when it is in none.
      static const tItemActivity* innermost() noexcept;
      const tItemActivity* outer() const noexcept { return _outer; }
      const tItem* item() const noexcept { return _item; }
      bool isCall() const noexcept { return _kind == tKind::kCall; }

   private:
      tItem* _item;
      tKind _kind;
      const tItemActivity* _outer = nullptr;
   };

   namespace nItemActivity
   {
      // Waits until no thread but the caller is in a call of the item's
      // callback, unless that would never end (see above). Null is ignored.
      // Call it holding no lock.
      void waitForOtherCalls(const tItem* item) noexcept;
      // Threads in waitForOtherCalls; tests see by it that a removal waits.
      uint32_t waitingRemovers() noexcept;
      // The facade's last release: no callback starts while calls are
      // suspended; waitForCallsOfOtherThreads then waits for those in
      // progress (call it in no activity of its own).
      void suspendCalls() noexcept;
      void resumeCalls() noexcept;
      bool callsAreSuspended() noexcept;
      void waitForCallsOfOtherThreads() noexcept;
      // Whether the calling thread is inside an activity on any item.
      inline bool callerIsActive() noexcept { return tItemActivity::innermost() != nullptr; }
      // The item's activities have become fewer: a waiter looks again.
      void activityEnded() noexcept;
      // Waits until the counter is 0; whoever lowers it calls activityEnded.
      void waitUntilZero(const std::atomic<uint32_t>& counter) noexcept;
   }
}
