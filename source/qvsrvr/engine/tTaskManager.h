// tTaskManager: the abstract base of every task manager. A manager owns one
// driver task and the items whose channels belong to it. The base does the
// membership work common to all kinds: it creates the task, adds and removes
// channels (a channel leaves a task only through a rebuild of the task without
// it), moves a task into a project when the first channel of that project
// arrives, restarts or verifies the task after each change and keeps the
// items' states and notifications current. Analog input additions and
// removals are queued and applied together by the manager's batch thread
// (processPendingRequests), so that many changes cost one reconfiguration.
//
// The kinds add reading, writing and polling and their own configuration
// before a start, through the virtual operations below (base versions do
// nothing and report nothing).
//
// Ownership: a digitizer owns its managers and deletes them; a manager owns
// the items of ownedItems and frees them with tItem::dispose. Locks: the
// registry's lock (held by every caller of createItem and removeItem) comes
// before the manager's `lock`; the manager's lock is held around every driver
// call on the task and every membership change, and it is re-entrant. The
// public operations take it; the internal steps require it of their caller.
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

   // Operations of queued membership requests.
   enum : uint32_t
   {
      kRequestAdd = 0,
      kRequestRemove = 1,
   };

   class tTaskManager : public nPAL::tPlatformObject
   {
   public:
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
      // Removes and frees the item of that name; an analog input item leaves
      // the task (and is freed) when the batch applies the removal.
      virtual void removeItem(const tCaseInsensitiveBasicString& itemName, tStatus2& status);
      virtual void readDigital(tItem* item, tByteVector& destination, tStatus2& status);
      virtual void readF64(tItem* item, double* destination, tStatus2& status);
      virtual void writeCounterPulseF64(tItem* item, const tF64Vector& pulse, tStatus2& status);
      virtual void writeCounterPulseTicks(tItem* item, const tU32Vector& pulse, tStatus2& status);
      virtual void writeDigital(tItem* item, const tByteVector& source, tStatus2& status);
      virtual void writeF64(tItem* item, double value, tStatus2& status);
      // Called by the reader thread.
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

      // ---- Batch ---------------------------------------------------------
      // Applies the queued requests with a status of its own; called by the
      // batch thread only.
      void processPendingRequests() noexcept;

      // ---- Read without the lock by the digitizer and the threads --------
      int32_t getState() const noexcept { return state.load(std::memory_order_acquire); }
      uint32_t getItemCount() const noexcept { return ownedItemCount.load(std::memory_order_acquire); }
      bool hasPendingRequests() const noexcept { return pendingRequestCount.load(std::memory_order_acquire) != 0; }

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
      // Set by the destructors of kinds that own threads, before they end them.
      void beginShutdown() noexcept { state.store(kManagerStateShuttingDown, std::memory_order_release); }

      // Internal steps; each follows the status convention.
      // Creates the driver task for a project (empty: the system store).
      void createTask(const tCaseInsensitiveBasicString& project, tStatus2& status) QV_REQUIRES(lock);
      void clearTask(tStatus2& status) QV_REQUIRES(lock);
      // Stops and clears a task, each step with a fresh status merged into the
      // caller's (which keeps its first error), and forgets it. Null is ignored.
      static void stopAndClearTask(nTarvex::tTask*& driverTask, tStatus2& status);
      void activateTask(tStatus2& status) QV_REQUIRES(lock);
      void rebuildTask(tStatus2& status) QV_REQUIRES(lock);
      void markItemInTask(tItem* item, tStatus2& status) QV_REQUIRES(lock);
      void takeItemOutOfTask(tItem* item, tStatus2& status) QV_REQUIRES(lock);
      // Return whether the item is in ownedItems afterwards.
      bool addItemToCurrentTask(tItem* item, tItemHandle& handle, tStatus2& status) QV_REQUIRES(lock);
      bool moveTaskToProject(tItem* item, const tCaseInsensitiveBasicString& newProjectURL, tItemHandle& handle,
                             tStatus2& status) QV_REQUIRES(lock);
      // Re-adds every item of itemsInTask to a new task, in order.
      void readdItemsInTask(tStatus2& status) QV_REQUIRES(lock);
      // The owned item of that name: an exact match first, else the first
      // match without regard to case; null when none.
      tItem* findOwnedItem(const tCaseInsensitiveBasicString& itemName) const noexcept QV_REQUIRES(lock);
      void eraseOwnedItem(tItem* item) noexcept QV_REQUIRES(lock);
      // Appends a request; false (and -50352 in the status) when memory ran out.
      bool queueRequest(tItem* item, uint32_t operation, tStatus2& status) QV_REQUIRES(lock);

      struct tRequest
      {
         tItem* item;
         uint32_t operation;   // kRequestAdd or kRequestRemove
      };
      using tRequestList = nPAL::tList<tRequest>;

      // The steps of a batch (processPendingRequests).
      // Stops and unreserves the task; false when the driver refused.
      bool stopTaskForBatch(tStatus2& status) QV_REQUIRES(lock);
      // Applies the removals of the batch (each cancels an addition of the
      // same item before it) and frees their items; returns whether a channel
      // left the task.
      bool applyQueuedRemovals(tRequestList& requests, tStatus2& status) QV_REQUIRES(lock);
      // Adds the channels of the remaining additions, each verified alone.
      void applyQueuedAdditions(const tRequestList& requests, tStatus2& status) QV_REQUIRES(lock);

      // ---- Fields --------------------------------------------------------
      // The items whose channels are in the task, in task order (which is the
      // order of the kinds' sample buffers). Not owning.
      nPAL::tVector<tItem*> itemsInTask QV_GUARDED_BY(lock);
      // The driver task; null when cleared and not recreated (the constructor
      // and the destructor use it alone).
      nTarvex::tTask* task QV_GUARDED_BY(lock);
      // The manager state; written under lock, read by the threads without it.
      std::atomic<int32_t> state;
      // Project of the task (empty: the system store).
      tCaseInsensitiveBasicString projectURL QV_GUARDED_BY(lock);
      // Queued membership requests, first in first out.
      tRequestList pendingRequests QV_GUARDED_BY(lock);
      // Mirror of pendingRequests.size() for the batch thread; written under lock.
      std::atomic<uint32_t> pendingRequestCount;
      // Every item of this manager (owning).
      nPAL::tSet<tItem*> ownedItems QV_GUARDED_BY(lock);
      // Mirror of ownedItems.size() for the digitizer and the threads; written under lock.
      std::atomic<uint32_t> ownedItemCount;
      // The manager's re-entrant lock; also the lock of its items' line
      // buffers (tDigitalItem).
      nPAL::iSync* lock;
      // Counts the changes of the driver task's channels (a new task, a
      // channel added). A kind whose buffers must match the task's channels
      // compares it with the revision it prepared them for.
      uint64_t taskRevision QV_GUARDED_BY(lock) = 0;
   };
}
