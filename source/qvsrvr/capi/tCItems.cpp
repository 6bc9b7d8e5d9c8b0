/*
 * Hands out numbers for items that a C host adds, and keeps a reference-counted hold on the
 * facade's instance. Host reads, writes and adds, and callbacks coming from the facade, each
 * register an activity on a record under one mutex, run with the mutex released, and then end the
 * activity. Removing marks records first, waits on the condition variable for other threads, calls
 * the facade unlocked and frees a record once nothing is active on it. The per-thread activity
 * list and the shared list of waiters show when waiting would block for good, and the removal is
 * then left to the last activity.
 */
#include "qvsrvr/capi/tCItems.h"

#include <new>

#include "qvsrvr/capi/nCStatus.h"

namespace nQVSRVR100
{
   namespace
   {
      constexpr const char* kFile = "tCItems";
   }

   // Lives from the add until it is both removed and inactive. The flags move one way, from
   // removing to removed; deferred is set in between when a remove could not wait, and is cleared
   // by the activity that takes the removal over.
   struct tCItems::tRecord : nPAL::tPlatformObject
   {
      qvsrvru_item id = 0;
      tItemHandle handle;                  // the facade's; item null until the add returned
      qvsrvru_change_fn fn = nullptr;
      void* user = nullptr;
      uint32_t active = 0;                 // activities of every thread
      bool removing = false;               // no activity may start any more
      bool deferred = false;               // the last activity on the item removes it
      bool removed = false;                // freed when the last activity ends
   };

   // Holds a number and not a record pointer, so a late notification after the record was freed
   // fails the lookup in deliver and touches no freed memory.
   class tCItems::tAdapter final : public iItemCallback, public nPAL::tPlatformObject
   {
   public:
      explicit tAdapter(qvsrvru_item item) noexcept : _item(item) {}

      void valueChanged(tItemDataType dataType, const void* data, uint32_t count, tStatus2& status) override
      {
         tCItems::instance().deliver(_item, dataType, data, count, status);
      }

   private:
      const qvsrvru_item _item;
   };

   // Head of a per-thread stack linked through outer; it needs no lock because no other thread
   // changes it, though waiters publish it for others to walk.
   thread_local tCItems::tActivity* tCItems::tInnermost = nullptr;

   tCItems& tCItems::instance() noexcept
   {
      // Never destroyed: library threads may still deliver while the process
      // exits with items a host did not remove.
      alignas(tCItems) static unsigned char storage[sizeof(tCItems)];
      // The local static runs the placement new once even when threads race here, and as only a
      // pointer is static, no destructor is registered.
      static tCItems* items = ::new (storage) tCItems();
      return *items;
   }

   // ---- Instance -----------------------------------------------------------

   void tCItems::open(tStatus2& status) noexcept
   {
      // The reference is taken from the facade before the lock; a failure leaves the count alone,
      // so each counted open is matched by one releaseInstance in close.
      tIOManager* io = tIOManager::getInstance(status);
      if (status.isFatal()) return;
      std::lock_guard<std::mutex> lock(_mutex);
      ++_references;
      _manager = io;
      _instance = io;
   }

   void tCItems::close(tStatus2& status) noexcept
   {
      std::unique_lock<std::mutex> lock(_mutex);
      if (_references == 0)
      {
         recordStatus(status, kStatusInstanceNotOpen, kFile, __LINE__);
         return;
      }
      if (--_references == 0)
      {
         tIOManager* io = _manager;
         // From here adds are refused, and marking every record refuses new reads, writes and
         // callbacks, so the wait below faces a set of activities that can only shrink.
         _manager = nullptr;
         for (auto& entry : _records) entry.second->removing = true;
         waitForOthers(lock, nullptr);
         for (;;)
         {
            // The lock is dropped for each removal, so the search starts afresh every round. It
            // ends because finish marks all records of the item as removed, which takes several
            // handles of one item out together.
            tItemHandle handle;
            for (const auto& entry : _records)
            {
               const tRecord* record = entry.second;
               if (record->removing && !record->removed && record->handle.item != nullptr)
               {
                  handle = record->handle;
                  break;
               }
            }
            const tTarget target = handle.item;
            if (target == nullptr) break;
            lock.unlock();
            tStatus2 local;   // an item the registry retired answers -225501
            io->RemoveItem(handle, nullptr, local);
            lock.lock();
            finish(target);
         }
         // Takes the records that hold no facade item, which the loop passed over.
         finish(nullptr);
         // An open may have come while the lock was released, or a record may still be active in a
         // callback of this thread; in both cases the adapters and the instance pointer must stay.
         if (_records.empty() && _references == 0)
         {
            for (tAdapter* adapter : _adapters) delete adapter;
            _adapters.clear();
            _instance = nullptr;
         }
      }
      lock.unlock();
      tIOManager::releaseInstance(status);
   }

   tIOManager* tCItems::manager(tStatus2& status) noexcept
   {
      std::lock_guard<std::mutex> lock(_mutex);
      if (_manager == nullptr) recordStatus(status, kStatusInstanceNotOpen, kFile, __LINE__);
      return _manager;
   }

   // ---- Items --------------------------------------------------------------

   qvsrvru_item tCItems::add(const tCaseInsensitiveBasicString& name, tItemDataType dataType, qvsrvru_change_fn fn,
                             void* user, tStatus2& status) noexcept
   {
      tActivity activity;
      tIOManager* io = nullptr;
      tAdapter* adapter = nullptr;
      {
         std::lock_guard<std::mutex> lock(_mutex);
         if (_manager == nullptr)
         {
            recordStatus(status, kStatusInstanceNotOpen, kFile, __LINE__);
            return 0;
         }
         // Numbers start at 1, leaving 0 for failure. The counter moves on only once the record is
         // in the map.
         const qvsrvru_item id = _lastItem + 1;
         tRecord* record = nullptr;
         const bool made = nPAL::attempt([&] {
            record = new tRecord();
            if (fn != nullptr)
            {
               // Room is made inside the guarded block so that the push_back after it cannot fail
               // and leave a stored record without its adapter kept.
               _adapters.reserve(_adapters.size() + 1);
               adapter = new tAdapter(id);
            }
            _records.emplace(id, record);
         });
         if (!made)
         {
            delete adapter;
            delete record;
            recordStatus(status, kStatusOutOfMemory, kFile, __LINE__);
            return 0;
         }
         if (adapter != nullptr) _adapters.push_back(adapter);
         _lastItem = id;
         record->id = id;
         record->fn = fn;
         record->user = user;
         // Begun under the same lock that made the record, so a last close sees the add as active
         // and waits for it before releasing the instance.
         begin(activity, record, true);
         io = _manager;
      }

      // Callbacks may come during the add already: the record is there.
      tItemHandle handle;
      io->AddItem(name.asUnsignedShort(), dataType, handle, adapter, status);

      std::unique_lock<std::mutex> lock(_mutex);
      tRecord* record = activity.record;
      if (status.isNotFatal())
      {
         record->handle = handle;
         for (const auto& entry : _records)
         {
            // The name's item is being removed: this handle would outlive it.
            if (entry.second != record && entry.second->removing && targets(entry.second, handle.item))
            {
               recordStatus(status, kStatusInvalidItemHandle, kFile, __LINE__);
               // Without an item the record becomes its own target, so undo drops just this record
               // and leaves the item to the remover already at work.
               record->handle.item = nullptr;
               break;
            }
         }
         // The last close came meanwhile.
         if (record->removing) recordStatus(status, kStatusInstanceNotOpen, kFile, __LINE__);
      }
      if (status.isFatal())
      {
         undo(lock, activity, io);
         return 0;
      }
      // Copied first, because end may free the record.
      const qvsrvru_item id = record->id;
      end(lock, activity);
      return id;
   }

   void tCItems::remove(qvsrvru_item item, tStatus2& status) noexcept
   {
      std::unique_lock<std::mutex> lock(_mutex);
      tRecord* record = find(item);
      // An unknown number, one already going and one whose add has not returned get the same
      // answer. If 4 and 5 share an item, remove(4) marks both and a later remove(5) ends here.
      if (record == nullptr || record->removing || record->handle.item == nullptr)
      {
         recordStatus(status, kStatusInvalidItemHandle, kFile, __LINE__);
         return;
      }
      // Every handle of the item goes with it.
      tItemHandle handle = record->handle;
      const tTarget target = handle.item;
      for (auto& entry : _records)
      {
         if (targets(entry.second, target)) entry.second->removing = true;
      }
      tIOManager* io = _manager;
      // Counted before the wait so that a last close holds back the release of the instance;
      // removeThroughFacade takes it off again, also when the removal is deferred.
      ++_removals;
      waitForOthers(lock, target);
      // Others still active after the wait means that waiting would never end. The call then
      // returns without touching the facade, and end does the removal later.
      if (othersActive(target) || calledHere(target))
      {
         for (auto& entry : _records)
         {
            if (targets(entry.second, target)) entry.second->deferred = true;
         }
         return;
      }
      removeThroughFacade(lock, io, handle, status);
   }

   void tCItems::undo(std::unique_lock<std::mutex>& lock, tActivity& activity, tIOManager* io) noexcept
   {
      tRecord* record = activity.record;
      record->removing = true;
      // Target and handle are copied before end, which can free the record. The own activity ends
      // before the wait, so this add does not hold up other removers.
      const tTarget target = targetOf(record);
      tItemHandle handle = record->handle;
      ++_removals;
      end(lock, activity);
      waitForOthers(lock, target);
      tStatus2 local;
      if (handle.item != nullptr)
      {
         removeThroughFacade(lock, io, handle, local);
         return;
      }
      finish(target);
      --_removals;
      _activityEnded.notify_all();
   }

   // The handle comes by value since finish may free the record it was copied from. The caller
   // must have raised _removals, and must not rely on any record of the item afterwards.
   void tCItems::removeThroughFacade(std::unique_lock<std::mutex>& lock, tIOManager* io, tItemHandle handle,
                                     tStatus2& status) noexcept
   {
      const tTarget target = handle.item;
      lock.unlock();
      io->RemoveItem(handle, nullptr, status);
      lock.lock();
      finish(target);
      --_removals;
      _activityEnded.notify_all();
   }

   tIOManager* tCItems::enter(qvsrvru_item item, tActivity& activity, tItemHandle& handle, tStatus2& status) noexcept
   {
      std::lock_guard<std::mutex> lock(_mutex);
      tRecord* record = find(item);
      if (record == nullptr || record->removing || record->handle.item == nullptr)
      {
         recordStatus(status, kStatusInvalidItemHandle, kFile, __LINE__);
         return nullptr;
      }
      // Check and begin share one hold of the lock, so no remove can slip between them. A null
      // return has begun nothing, and use then skips leave.
      begin(activity, record, true);
      handle = record->handle;
      return _manager;
   }

   void tCItems::leave(tActivity& activity) noexcept
   {
      std::unique_lock<std::mutex> lock(_mutex);
      end(lock, activity);
   }

   void tCItems::deliver(qvsrvru_item item, tItemDataType dataType, const void* data, uint32_t count,
                         const tStatus2& status) noexcept
   {
      tActivity activity;
      qvsrvru_change_fn fn = nullptr;
      void* user = nullptr;
      {
         std::lock_guard<std::mutex> lock(_mutex);
         tRecord* record = find(item);
         if (record == nullptr || record->removing) return;
         // Marked as a callback, not a call, so a remove made from inside it on a library thread
         // can go ahead at once; the record then stays allocated until leave.
         begin(activity, record, false);
         fn = record->fn;
         user = record->user;
      }
      qvsrvru_status plain;
      nCStatus::fill(status, &plain);
      // Runs unlocked so that the host may add, read or remove from its callback. The function is
      // not null here, as adapters are made just for records that have one.
      fn(user, item, dataType, data, count, &plain);
      leave(activity);
   }

   uint32_t tCItems::waitingRemovers() noexcept
   {
      std::lock_guard<std::mutex> lock(_mutex);
      uint32_t count = 0;
      for (const tWaiter* waiter = _waiters; waiter != nullptr; waiter = waiter->next) ++count;
      return count;
   }

   // ---- With the lock held -----------------------------------------------

   tCItems::tRecord* tCItems::find(qvsrvru_item item) const noexcept
   {
      const auto found = _records.find(item);
      return found != _records.end() ? found->second : nullptr;
   }

   void tCItems::begin(tActivity& activity, tRecord* record, bool call) noexcept
   {
      activity.record = record;
      activity.call = call;
      activity.outer = tInnermost;
      tInnermost = &activity;
      ++record->active;
   }

   // Activities must end in the reverse order of their begin on the same thread, since the outer
   // one simply becomes the innermost again.
   void tCItems::end(std::unique_lock<std::mutex>& lock, tActivity& activity) noexcept
   {
      tRecord* record = activity.record;
      tInnermost = activity.outer;
      --record->active;
      const tTarget target = targetOf(record);
      if (record->deferred && !anyActive(target))
      {
         // The remove that was left to this activity.
         for (auto& entry : _records)
         {
            // Cleared on every record of the item before the lock is released, so the removal is
            // started once.
            if (targets(entry.second, target)) entry.second->deferred = false;
         }
         tStatus2 local;
         // Uses _instance because a close clears _manager first. The status is dropped: the remove
         // that asked for this has already returned.
         removeThroughFacade(lock, _instance, record->handle, local);
         return;
      }
      if (record->removed && record->active == 0) freeRecord(record);
      _activityEnded.notify_all();
   }

   tCItems::tTarget tCItems::targetOf(const tRecord* record) noexcept
   {
      if (record->handle.item != nullptr) return record->handle.item;
      // While an add is in progress or has failed there is no item, so the record's own address
      // serves as a target that no other record matches.
      return record;
   }

   bool tCItems::targets(const tRecord* record, tTarget target) noexcept
   {
      if (target == nullptr) return record->removing;
      return targetOf(record) == target;
   }

   bool tCItems::othersActive(tTarget target) const noexcept
   {
      for (const auto& entry : _records)
      {
         const tRecord* record = entry.second;
         if (!targets(record, target)) continue;
         uint32_t mine = 0;
         for (const tActivity* activity = tInnermost; activity != nullptr; activity = activity->outer)
         {
            if (activity->record == record) ++mine;
         }
         // The count covers all threads and mine covers this one: 3 active with 2 on this thread's
         // stack means another thread is inside, while 2 and 2 means nobody else is.
         if (record->active != mine) return true;
      }
      return false;
   }

   bool tCItems::anyActive(tTarget target) const noexcept
   {
      for (const auto& entry : _records)
      {
         if (targets(entry.second, target) && entry.second->active != 0) return true;
      }
      return false;
   }

   bool tCItems::calledHere(tTarget target) const noexcept
   {
      for (const tActivity* activity = tInnermost; activity != nullptr; activity = activity->outer)
      {
         if (activity->call && targets(activity->record, target)) return true;
      }
      return false;
   }

   bool tCItems::waitsForever(const tWaiter& self) noexcept
   {
      // The marks are left over from earlier searches; within one search they stop the recursion
      // from circling among waiters.
      for (tWaiter* waiter = _waiters; waiter != nullptr; waiter = waiter->next) waiter->visited = false;
      return reaches(self, self);
   }

   // Whether a waiter that is active on from's target, or one that such a
   // waiter waits for in turn, waits for an activity of self's thread.
   bool tCItems::reaches(const tWaiter& self, const tWaiter& from) noexcept
   {
      const auto activeOn = [](const tActivity* activities, tTarget target) {
         for (; activities != nullptr; activities = activities->outer)
         {
            if (targets(activities->record, target)) return true;
         }
         return false;
      };
      for (tWaiter* waiter = _waiters; waiter != nullptr; waiter = waiter->next)
      {
         if (waiter == &self || waiter->visited || !activeOn(waiter->activities, from.target)) continue;
         waiter->visited = true;
         // Say thread A, in a callback of item 1, waits to remove item 2, and thread B, in a
         // callback of item 2, removes item 1. For B, waiter A is active on 1 and its target 2 is
         // held by B, so the answer is true. B defers and returns, A removes 2, and the end of A's
         // callback removes 1.
         if (activeOn(self.activities, waiter->target) || reaches(self, *waiter)) return true;
      }
      return false;
   }

   void tCItems::waitForOthers(std::unique_lock<std::mutex>& lock, tTarget target) noexcept
   {
      // The waiter is on this stack but linked into the shared list, so it must be unlinked before
      // returning.
      tWaiter self;
      self.activities = tInnermost;
      self.target = target;
      self.next = _waiters;
      _waiters = &self;
      // The last close also lets the removes under way finish: they use the
      // instance it is about to release.
      while ((target == nullptr && _removals != 0) || (othersActive(target) && !waitsForever(self)))
      {
         // Releases the lock while asleep, and both conditions are judged again on waking. A
         // waiter that closes a circle finds it before its own first wait, so those already asleep
         // need no wake-up for it.
         _activityEnded.wait(lock);
      }
      // Searched for, since later waiters may have been put in front of it.
      for (tWaiter** link = &_waiters; *link != nullptr; link = &(*link)->next)
      {
         if (*link == &self)
         {
            *link = self.next;
            break;
         }
      }
   }

   void tCItems::finish(tTarget target) noexcept
   {
      for (auto entry = _records.begin(); entry != _records.end();)
      {
         // Steps on before the record can be erased, which would invalidate the iterator standing
         // on it.
         tRecord* record = (entry++)->second;
         // A record that is not marked as going is kept even when its item matches the target.
         if (!record->removing || !targets(record, target)) continue;
         record->removed = true;
         if (record->active == 0) freeRecord(record);
      }
   }

   void tCItems::freeRecord(tRecord* record) noexcept
   {
      // Erased first, as the key is read from the record.
      _records.erase(record->id);
      delete record;
   }
}
