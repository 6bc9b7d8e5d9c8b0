// tTaskManager: the abstract base of every task manager. A manager owns one
// driver task and the items whose channels belong to it. The base does the
// membership work common to all kinds: it creates the task, adds and removes
// channels (a channel leaves a task only through a rebuild of the task without
// it), moves a task into a project when the first channel of that project
// arrives, restarts or verifies the task after each change and keeps the
// items' states and notifications current. Analog input additions and
// removals are queued and applied together by the manager's batch (at every
// batch period), so that many changes cost one reconfiguration.
//
// Every item hears what becomes of it: a channel the driver refuses fails
// its item (state failed, the driver's error through its callback); an item
// whose channel a rebuild could not put back, and every item of a task whose
// start failed, goes pending and hears the error, and the manager tries again
// at its next batch periods (see runDueWork), with a back-off of up to
// kMaxActivationBackOff periods, until the driver takes the task again.
//
// The kinds add reading, writing and polling and their own configuration
// before a start, through the virtual operations below (base versions do
// nothing and report nothing).
//
// Ownership: a digitizer owns its managers; a manager that has lost its last
// item leaves the digitizer and is deleted where that is safe (never on one of
// its own threads: see tIOManagerImpl). A manager owns the items of
// ownedItems and of incoming, and those that wait to leave, and frees them with
// tItem::dispose; its destructor (shutDown, the first step of every kind's)
// returns only when every access of a host to any of its items has left
// (those accesses reach the manager).
//
// Locks: the registry's lock (held by every caller of createItem and
// removeItem) comes before the manager's `lock`; the manager's lock is held
// around every driver call on the task and every membership change, and it
// is re-entrant. The one exception: an analog input addition of the system
// store only queues its item under intakeMutex, so that a host's AddItem
// never waits for a batch in progress; the next holder of the lock takes
// the item over. The public operations take it; the internal steps require it
// of their caller. No callback runs under it: the operations that notify open
// a tNotificationScope before they take the lock.
//
// Adding a kind: derive from tTaskManager, implement createItem (construct the
// kind's item, then adoptNewItem), override the read, write, poll, prepareTask
// and onChannelAdded operations the kind needs, and add a row to the kind
// table of tDigitizer.cpp. A kind whose createItem gets a data type it cannot
// represent records kStatusUnsupportedItemDataType and constructs nothing.
#pragma once

#include <atomic>
#include <cstdint>

#include "qvsrvr/nQVSRVRTypes.h"
#include "platform/services/iSync.h"
#include "platform/services/tMutex.h"
#include "platform/strings/tFoldedNameIndex.h"
#include "qvsrvru/tarvex/tTask.h"

namespace nQVSRVR100
{
   class tItem;
   class tDigitizer;

   using tF64Vector = nPAL::tVector<double>;
   using tU32Vector = nPAL::tVector<uint32_t>;

   // Manager states.
   enum : int32_t
   {
      kManagerStateCreated = 0,
      kManagerStateRunning = 1,
      kManagerStateReconfiguring = 2,
      kManagerStateIdle = 3,
      kManagerStateShuttingDown = 4,
   };

   class tTaskManager : public nPAL::tPlatformObject
   {
   public:
      // The longest pause, in batch periods, between two attempts to start a
      // task whose start failed: the first attempt comes one period after the
      // failure, each further one twice as late, up to this.
      static constexpr uint32_t kMaxActivationBackOff = 16;
      // How often a channel that a rebuild could not put back is tried again
      // (at the following batches) before its item fails.
      static constexpr uint32_t kMaxReaddAttempts = 3;

      // Opens the lock and creates the driver task for the project (empty:
      // the system configuration store). A failure stays in the status; the
      // digitizer then deletes the manager.
      tTaskManager(const tCaseInsensitiveBasicString& taskProjectURL, tStatus2& status) noexcept;
      virtual ~tTaskManager();

      tTaskManager(const tTaskManager&) = delete;
      tTaskManager& operator=(const tTaskManager&) = delete;

      // ---- Virtual operations, in the order every kind keeps -------------
      // Constructs the kind's item and adds it (adoptNewItem). On success the
      // handle designates the item.
      virtual void createItem(const tCaseInsensitiveBasicString& itemName,
                              const tCaseInsensitiveBasicString& itemProjectURL, tDigitizer* owningDigitizer,
                              tItemDataType dataType, tItemHandle& handle, tStatus2& status) = 0;
      // Removes the item of that name. When the lock is refused or no item
      // has the name, nothing changes and the status says why. Otherwise the
      // item leaves and the status holds no error: a synchronous kind takes
      // its channel out of the task at once (the rebuild's failures go to the
      // items that stay) and frees the item; an analog input item leaves the
      // task (and is freed) when the batch applies the removal.
      virtual void removeItem(const tCaseInsensitiveBasicString& itemName, tStatus2& status);
      virtual void readDigital(tItem* item, tByteVector& destination, tStatus2& status);
      virtual void readF64(tItem* item, double* destination, tStatus2& status);
      virtual void writeCounterPulseF64(tItem* item, const tF64Vector& pulse, tStatus2& status);
      virtual void writeCounterPulseTicks(tItem* item, const tU32Vector& pulse, tStatus2& status);
      virtual void writeDigital(tItem* item, const tByteVector& source, tStatus2& status);
      virtual void writeF64(tItem* item, double value, tStatus2& status);
      // Called by the reader thread, inside a tNotificationScope.
      virtual void poll(tStatus2& status);

   protected:
      // Before each start or verify of a task with channels.
      virtual void prepareTask(tStatus2& status) QV_REQUIRES(lock);
      // Each time the item's channel has just joined the task.
      virtual void onChannelAdded(tItem* item, tStatus2& status) QV_REQUIRES(lock);

   public:
      // Adds a newly constructed item. The manager takes the item over in
      // every case: it is in ownedItems afterwards, or it has been freed
      // (refused with -225511, a lock or memory failure, or a status that
      // already held an error). The caller must not touch it after a failure.
      virtual void addItem(tItem* item, const tCaseInsensitiveBasicString& itemProjectURL, tItemHandle& handle,
                           tStatus2& status);

      // ---- The manager's threads -------------------------------------------
      // Microseconds on the platform clock at construction: the n-th poll and
      // the n-th batch are due n periods later.
      uint64_t scheduleOrigin() const noexcept { return origin; }
      // What is due up to `now` before a poll, with statuses of its own: the
      // batch of every batch slot not applied yet (the queued membership
      // changes), and a new attempt to start a task whose start failed once
      // its back-off has passed. The batch thread calls it at its slots and
      // the reader thread before each poll, so that at one instant the batch
      // always comes first, whichever thread gets there first.
      void runDueWork(uint64_t nowMicroseconds) noexcept;
      // Applies the queued membership changes now, with a status of its own,
      // whatever the schedule (benchmarks drive a manager whose threads are
      // parked this way).
      void processPendingRequests() noexcept;

      // ---- Read without the lock by the digitizer and the threads --------
      int32_t getState() const noexcept { return state.load(std::memory_order_acquire); }
      uint32_t getItemCount() const noexcept { return ownedItemCount.load(std::memory_order_acquire); }
      bool hasPendingRequests() const noexcept
      {
         return pendingRequestCount.load(std::memory_order_acquire) != 0 ||
                incomingCount.load(std::memory_order_acquire) != 0;
      }

      // ---- Polls that look at every item -----------------------------------
      // The next poll hands every item of the task its value through the
      // item, whether the value changed or not: an item asked for a report
      // (tItem::requestReport), or a host changed an item's value outside the
      // poll. A poll that keeps the values it handed out (analog input) visits
      // only the items whose values changed otherwise. Without a lock.
      void requestFullPoll() noexcept { fullPollRequested.store(true, std::memory_order_release); }

      // ---- Leaving the digitizer ------------------------------------------
      // The manager is no longer any digitizer's and waits to be deleted: its
      // threads stop at their next look, and its task is stopped and cleared
      // now unless its lock is busy (a poll, a driver read that waits): then
      // the destructor does it. Never waits.
      void abandon() noexcept;
      // An item of this manager let go of what it held (tItem::dispose): the
      // destructor waits for the last of them.
      void itemReleased() noexcept;
      // The link of tManagerReaper's chain of managers waiting to be deleted
      // (under the reaper's mutex).
      tTaskManager* nextAbandoned = nullptr;

      // ---- Inspection (tests and diagnostics; each takes the lock) -------
      // A copy of itemsInTask, in order.
      void copyItemsInTask(nPAL::tVector<tItem*>& items, tStatus2& status);
      // Whether ownedItems holds an item of exactly this name.
      bool ownsItemNamedExactly(const tCaseInsensitiveBasicString& itemName, tStatus2& status);
      nTarvex::tTask* getTask(tStatus2& status);
      tCaseInsensitiveBasicString getProjectURL(tStatus2& status);

   protected:
      // Kinds' createItem: adds the item when the status holds no error,
      // frees it otherwise.
      void adoptNewItem(tItem* item, const tCaseInsensitiveBasicString& itemProjectURL, tItemHandle& handle,
                        tStatus2& status);
      // Assigns a state unless the manager is shutting down (which sticks).
      void setManagerState(int32_t newState) noexcept;
      // Whether a full poll was asked for since the last look (and clears the request).
      bool takeFullPollRequest() noexcept
      {
         return fullPollRequested.load(std::memory_order_relaxed) &&
                fullPollRequested.exchange(false, std::memory_order_acq_rel);
      }
      // Set by the destructors of kinds that own threads, before they end them.
      void beginShutdown() noexcept { state.store(kManagerStateShuttingDown, std::memory_order_release); }
      // The first step of every kind's destructor, while the kind's fields
      // still exist: ends the kind's threads (endThreads), lets go of every
      // item and waits until every host access to them has left (such an
      // access may be using the kind's fields). Runs once; the base
      // destructor calls it too, for kinds without fields of their own.
      void shutDown() noexcept;
      // shutDown's letting go of the items and emptying of the lists, under
      // the lock when it could be taken (the analysis cannot follow that).
      void disposeItems() noexcept;
      // Ends the threads of a kind that owns some (after beginShutdown).
      virtual void endThreads() noexcept {}

      // Internal steps; each follows the status convention.
      // Creates the driver task for a project (empty: the system store).
      void createTask(const tCaseInsensitiveBasicString& project, tStatus2& status) QV_REQUIRES(lock);
      void clearTask(tStatus2& status) QV_REQUIRES(lock);
      // Stops and clears a task, each step with a fresh status merged into the
      // caller's (which keeps its first error), and forgets it. Null is ignored.
      static void stopAndClearTask(nTarvex::tTask*& driverTask, tStatus2& status);
      // Prepares and starts (or verifies) the task of itemsInTask. A failed
      // activation is recorded in the status and heard by every item of the
      // task, whose state goes pending; the manager's threads try again
      // later (runDueWork).
      void activateTask(tStatus2& status) QV_REQUIRES(lock);
      // Clears and recreates the task and adds the channels of itemsInTask
      // again, each with a status of its own: an item whose channel could not
      // be put back leaves itemsInTask and hears why (requeued for the next
      // batch for analog input, failed for the synchronous kinds). An error
      // of the task itself is recorded in the status; the items then wait
      // for the next attempt.
      void rebuildTask(tStatus2& status) QV_REQUIRES(lock);
      void markItemInTask(tItem* item, tStatus2& status) QV_REQUIRES(lock);
      // The removal of an item that has left ownedItems: a synchronous kind
      // takes its channel out now (item stays, for the caller to free); an
      // analog input item in the task or the queue waits for the batch (item
      // becomes null).
      void takeOut(tItem*& item) noexcept QV_REQUIRES(lock);
      void takeItemOutOfTask(tItem* item, tStatus2& status) QV_REQUIRES(lock);
      // Return whether the item is in ownedItems afterwards.
      bool addItemToCurrentTask(tItem* item, tItemHandle& handle, tStatus2& status) QV_REQUIRES(lock);
      bool moveTaskToProject(tItem* item, const tCaseInsensitiveBasicString& newProjectURL, tItemHandle& handle,
                             tStatus2& status) QV_REQUIRES(lock);
      // The owned item of that name: an exact match first, else the first
      // match without regard to case; null when none.
      tItem* findOwnedItem(const tCaseInsensitiveBasicString& itemName) const noexcept QV_REQUIRES(lock);
      void eraseOwnedItem(tItem* item) noexcept QV_REQUIRES(lock);
      bool isOwned(tItem* item) const noexcept QV_REQUIRES(lock);
      void updatePendingRequestCount() noexcept QV_REQUIRES(lock);
      // An analog input item of the system store joins without the manager's
      // lock, which a batch may hold for long: it waits in `incoming` (under
      // intakeMutex alone) until the next operation that holds the lock takes
      // it over (takeOverIncoming). False when the item is not of that kind,
      // or the status already held an error; a failure is in the status and
      // the item was freed.
      bool takeIn(tItem* item, const tCaseInsensitiveBasicString& itemProjectURL, tItemHandle& handle,
                  tStatus2& status) QV_EXCLUDES(lock);
      // The items of `incoming` become owned items queued for the batch, in
      // the order they came. Those that find no memory stay in incoming for
      // the next attempt.
      void takeOverIncoming() noexcept QV_REQUIRES(lock);

      // An addition waiting for the batch: the item and how often its channel
      // was refused by a rebuild already.
      struct tAddition
      {
         tItem* item;
         uint32_t attempts;
      };
      using tAdditionList = nPAL::tList<tAddition>;

      // The steps of a batch.
      // Applies the queued membership changes; called by runDueWork.
      void applyPendingRequests(tStatus2& status) QV_REQUIRES(lock);
      // Stops and unreserves the task; false when the driver refused.
      bool stopTaskForBatch(tStatus2& status) QV_REQUIRES(lock);
      // Takes the items that leave out of the task and frees them; returns
      // whether a channel left the task.
      bool applyQueuedRemovals() noexcept QV_REQUIRES(lock);
      // Adds the channels of a batch's additions, each verified alone (and
      // empties the list).
      void applyQueuedAdditions(tAdditionList& additions, tStatus2& status) QV_REQUIRES(lock);
      // The item's channel could not be (re)added: it waits for the next
      // batch, or fails once it has had its attempts.
      void deferOrFail(tItem* item, uint32_t attempts, const tStatus2& cause) noexcept QV_REQUIRES(lock);
      // Notes a failed activation: when the next attempt is due.
      void scheduleActivationRetry(uint64_t nowMicroseconds) noexcept QV_REQUIRES(lock);

      // ---- Fields --------------------------------------------------------
      // The items whose channels are in the task, in task order (which is the
      // order of the kinds' sample buffers). Not owning. For analog input it
      // also holds items that wait to leave at the next batch (no longer in
      // ownedItems).
      nPAL::tVector<tItem*> itemsInTask QV_GUARDED_BY(lock);
      // The driver task; null when cleared and not recreated (the constructor
      // and the destructor use it alone).
      nTarvex::tTask* task QV_GUARDED_BY(lock);
      // The manager state; written under lock, read by the threads without it.
      std::atomic<int32_t> state;
      // Project of the task (empty: the system store).
      tCaseInsensitiveBasicString projectURL QV_GUARDED_BY(lock);
      // Analog input items waiting to join the task, first in first out; an
      // item that was removed meanwhile (no longer in ownedItems) is dropped
      // by the batch.
      tAdditionList pendingAdditions QV_GUARDED_BY(lock);
      // Items that wait to leave at the next batch.
      uint32_t leavingCount QV_GUARDED_BY(lock) = 0;
      // Queued additions and removals, for the batch thread's look; written under lock.
      std::atomic<uint32_t> pendingRequestCount;
      // Every item of this manager (owning), but those of incoming.
      nPAL::tSet<tItem*> ownedItems QV_GUARDED_BY(lock);
      // The items of ownedItems by name, ordered as ownedItems is; changes with it.
      nPAL::tBasicFoldedNameIndex<tItem*> ownedNames QV_GUARDED_BY(lock);
      // Analog input items that joined without the lock, first in first out
      // (owning; see takeIn), and how many (also read without the mutex).
      // The mutex is innermost: nothing that takes a lock runs under it.
      nPAL::tMutex intakeMutex;
      tAdditionList incoming QV_GUARDED_BY(intakeMutex);
      std::atomic<uint32_t> incomingCount{0};
      // ownedItems.size() plus the items of incoming, for the digitizer and
      // the threads; changed by the differences only, since additions to
      // incoming come without the lock.
      std::atomic<uint32_t> ownedItemCount;
      // The manager's re-entrant lock; also the lock of its items' line
      // buffers (tDigitalItem).
      nPAL::iSync* lock;
      // Counts the changes of the driver task's channels (a new task, a
      // channel added). A kind whose buffers must match the task's channels
      // compares it with the revision it prepared them for.
      uint64_t taskRevision QV_GUARDED_BY(lock) = 0;
      // Counts the driver tasks made. Within one task the channels only grow
      // at the end (a channel leaves, or is refused, only through a rebuild,
      // which makes a new task), so a kind may keep what it prepared for the
      // channels that were there before.
      uint64_t taskGeneration QV_GUARDED_BY(lock) = 0;

   private:
      // Items adopted and not yet released (freed, or a tombstone that let
      // go of what it held).
      std::atomic<uint32_t> unreleasedItems{0};
      std::atomic<bool> fullPollRequested{false};
      bool shutDownDone = false;   // the destructors' alone
      const uint64_t origin;
      // The last batch slot applied (analog input), on the platform clock.
      uint64_t batchAppliedThrough QV_GUARDED_BY(lock) = 0;
      // A failed activation waits for its next attempt.
      bool activationPending QV_GUARDED_BY(lock) = false;
      uint64_t nextActivationAttempt QV_GUARDED_BY(lock) = 0;
      uint32_t activationBackOff QV_GUARDED_BY(lock) = 0;   // batch periods
   };
}
