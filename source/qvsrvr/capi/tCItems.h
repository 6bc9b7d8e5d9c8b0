// tCItems: the process-wide state of the C interface: its references of the
// facade's instance and the items hosts added through it.
//
// A C host designates an item by a number that this table hands out and
// never hands out again, so that a removed or made-up handle is answered
// with -225501 instead of reaching the facade. Every record holds the
// facade's handle of its item and, when the host gave a callback, an
// adapter: the iItemCallback given to the facade, which knows only the
// record's number and looks the record up for every notification, so that a
// notification for a record that is gone (or going) reaches nobody. Adapters
// are kept until the last reference of the instance goes.
//
// Reads, writes, adds and callbacks in progress are activities on their
// record. A remove first marks the records of its item as going (no new
// activity starts), waits until the activities of other threads on them
// have ended, then removes the item through the facade. Where it cannot
// wait, it leaves the removal to the thread that ends the last activity on
// the item: when this thread is inside a read or write of the item (a
// callback of a write that removes its own item), and when waiting would
// never end (another remover waits, directly or through others, for an
// activity of this thread: two callbacks that remove each other's items).
// A callback of the library's own threads that removes its own item removes
// it at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "qvsrvr/nQVSRVRTypes.h"
#include "qvsrvru/qvsrvru.h"

namespace nQVSRVR100
{
   class tCItems
   {
   public:
      static tCItems& instance() noexcept;

      // A reference of the facade's instance; the last close removes every
      // record's item first, then releases the instance.
      void open(tStatus2& status) noexcept;
      void close(tStatus2& status) noexcept;

      // The facade's instance while a reference is held; -225516 otherwise.
      tIOManager* manager(tStatus2& status) noexcept;

      // The new handle, 0 on failure.
      qvsrvru_item add(const tCaseInsensitiveBasicString& name, tItemDataType dataType, qvsrvru_change_fn fn,
                       void* user, tStatus2& status) noexcept;
      void remove(qvsrvru_item item, tStatus2& status) noexcept;

      // Runs step(manager, facade handle) while the item counts as in use;
      // -225501 when the handle designates no item.
      template <class F>
      void use(qvsrvru_item item, tStatus2& status, F&& step) noexcept
      {
         tActivity activity;
         tItemHandle handle;
         tIOManager* io = enter(item, activity, handle, status);
         if (io == nullptr) return;
         step(*io, handle);
         leave(activity);
      }

      // Removes (and closes) that wait for activities of other threads; for
      // tests, which see by it that a remove waits.
      uint32_t waitingRemovers() noexcept;

   private:
      struct tRecord;
      class tAdapter;

      // One activity of a thread, on its stack; outer is the activity it
      // runs inside (a callback during a write, say).
      struct tActivity
      {
         tRecord* record = nullptr;
         tActivity* outer = nullptr;
         bool call = false;   // a read, write or add of the host (else a callback)
      };

      // What a remover waits for: the records of one item (the facade's
      // tItem), one record (an add that failed), or, null, every record that
      // is being removed (the last close).
      using tTarget = const void*;

      // A remover waiting for the activities of other threads on its target.
      struct tWaiter
      {
         const tActivity* activities = nullptr;   // the waiting thread's
         tTarget target = nullptr;
         bool visited = false;
         tWaiter* next = nullptr;
      };

      tCItems() = default;

      tIOManager* enter(qvsrvru_item item, tActivity& activity, tItemHandle& handle, tStatus2& status) noexcept;
      void leave(tActivity& activity) noexcept;
      void deliver(qvsrvru_item item, tItemDataType dataType, const void* data, uint32_t count,
                   const tStatus2& status) noexcept;

      // With the lock held.
      tRecord* find(qvsrvru_item item) const noexcept;
      void begin(tActivity& activity, tRecord* record, bool call) noexcept;
      // Ends the activity; the last activity on an item whose remove was
      // left to it removes the item (the lock is released meanwhile).
      void end(std::unique_lock<std::mutex>& lock, tActivity& activity) noexcept;
      static tTarget targetOf(const tRecord* record) noexcept;
      static bool targets(const tRecord* record, tTarget target) noexcept;
      bool othersActive(tTarget target) const noexcept;
      bool anyActive(tTarget target) const noexcept;
      bool calledHere(tTarget target) const noexcept;
      bool waitsForever(const tWaiter& self) noexcept;
      bool reaches(const tWaiter& self, const tWaiter& from) noexcept;
      // Waits until no other thread is active on the target (and, for the
      // last close, until no remove is under way), unless that never comes.
      void waitForOthers(std::unique_lock<std::mutex>& lock, tTarget target) noexcept;
      // Marks the target's records as removed; each is freed once its last
      // activity ends.
      void finish(tTarget target) noexcept;
      // Removes the item through the facade with the lock released, then
      // finishes its records and the remove under way.
      void removeThroughFacade(std::unique_lock<std::mutex>& lock, tIOManager* io, tItemHandle handle,
                               tStatus2& status) noexcept;
      // Takes a record whose add failed away again, removing its item
      // through the facade when it has one. Called with the record's
      // activity, which it ends.
      void undo(std::unique_lock<std::mutex>& lock, tActivity& activity, tIOManager* io) noexcept;
      void freeRecord(tRecord* record) noexcept;

      std::mutex _mutex;
      std::condition_variable _activityEnded;
      uint32_t _references = 0;          // guarded by _mutex
      tIOManager* _manager = nullptr;    // guarded by _mutex; null without references and while closing
      tIOManager* _instance = nullptr;   // guarded by _mutex; the facade's, until the last close ends
      qvsrvru_item _lastItem = 0;        // guarded by _mutex
      uint32_t _removals = 0;            // removes and undos under way; guarded by _mutex
      nPAL::tMap<qvsrvru_item, tRecord*> _records;   // guarded by _mutex
      nPAL::tVector<tAdapter*> _adapters;            // guarded by _mutex
      tWaiter* _waiters = nullptr;                   // guarded by _mutex

      static thread_local tActivity* tInnermost;   // this thread's innermost activity
   };
}
