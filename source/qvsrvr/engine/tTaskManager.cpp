#include "qvsrvr/engine/tTaskManager.h"

#include <algorithm>

#include "platform/services/iClock.h"
#include "qvsrvru/nMiniDAQ.h"
#include "qvsrvr/facade/tItem.h"
#include "qvsrvr/facade/tItemActivity.h"
#include "qvsrvr/facade/tNotificationScope.h"
#include "qvsrvr/registry/nProcessSettings.h"
#include "qvsrvr/nStatusOrigins.h"

namespace nQVSRVR100
{
   using namespace nMiniDAQ;

   namespace
   {
      constexpr const char* kFile = "tTaskManager";

      // Start for input and counter tasks, verify for output tasks.
      uint32_t activationOf(tChannelType channelType) noexcept
      {
         switch (channelType)
         {
            case nTarvex::kChannelTypeAnalogInput:
            case nTarvex::kChannelTypeCounterInput:
            case nTarvex::kChannelTypeCounterOutput:
            case nTarvex::kChannelTypeDigitalInput:
               return Tarvex_Val_Task_Start;
            default:
               return Tarvex_Val_Task_Verify;
         }
      }

      bool isQueuedKind(const tItem* item) noexcept
      {
         return item->channelType == nTarvex::kChannelTypeAnalogInput;
      }

      uint64_t batchPeriodMicroseconds() noexcept
      {
         return uint64_t{nProcessSettings::batchPeriod.load(std::memory_order_relaxed)} * 1000;
      }
   }

   tTaskManager::tTaskManager(const tCaseInsensitiveBasicString& taskProjectURL, tStatus2& status) noexcept
      : task(nullptr),
        state(kManagerStateCreated),
        pendingRequestCount(0),
        ownedItemCount(0),
        lock(nullptr),
        origin(nPAL::getClock().nowMicroseconds())
   {
      if (status.isFatal()) return;
      // The constructor runs alone: nothing else can reach the manager yet.
      const auto copyURL = [&]() QV_NO_THREAD_SAFETY_ANALYSIS { projectURL = taskProjectURL; };
      if (!allocateOrRecord(status, {kFile, __LINE__}, copyURL)) return;
      lock = nPAL::syncOpen(nPAL::tSyncParameters{}, status);
      createTask(projectURL, status);
   }

   // The kinds have run shutDown before this runs (or have no fields that an
   // access could use), so nothing else touches the manager: no lock is taken.
   tTaskManager::~tTaskManager()
   {
      shutDown();
      tStatus2 local;
      clearTask(local);
      nPAL::syncClose(lock, local);
      lock = nullptr;
   }

   void tTaskManager::shutDown() noexcept QV_NO_THREAD_SAFETY_ANALYSIS
   {
      if (shutDownDone) return;
      shutDownDone = true;
      endThreads();
      {
         // A host access that entered an item before it was closed may still
         // be looking at the lists under the lock (a write finds its item in
         // itemsInTask): they change under the lock too. Should the lock be
         // refused, the lists go all the same.
         tStatus2 local;
         const nPAL::tSyncGuard guard(lock, local);
         disposeItems();
      }
      // Host accesses still in the items reach this manager: they leave first.
      nItemActivity::waitUntilZero(unreleasedItems);
   }

   void tTaskManager::disposeItems() noexcept QV_NO_THREAD_SAFETY_ANALYSIS
   {
      // Items that wait to leave are no longer in ownedItems; each item is in
      // at most one of itemsInTask and pendingAdditions.
      for (tItem* item : itemsInTask)
      {
         if (ownedItems.count(item) == 0) tItem::dispose(item);
      }
      for (const tAddition& addition : pendingAdditions)
      {
         if (ownedItems.count(addition.item) == 0) tItem::dispose(addition.item);
      }
      ownedNames.clear();
      for (tItem* item : ownedItems) tItem::dispose(item);
      for (const tAddition& addition : incoming) tItem::dispose(addition.item);
      incoming.clear();
      incomingCount.store(0);
      ownedItems.clear();
      itemsInTask.clear();
      pendingAdditions.clear();
      ownedItemCount.store(0);
      pendingRequestCount.store(0);
   }

   // ---- Default operations: nothing to do, nothing to report ---------------

   void tTaskManager::readDigital(tItem*, tByteVector&, tStatus2&) {}
   void tTaskManager::readF64(tItem*, double*, tStatus2&) {}
   void tTaskManager::writeCounterPulseF64(tItem*, const tF64Vector&, tStatus2&) {}
   void tTaskManager::writeCounterPulseTicks(tItem*, const tU32Vector&, tStatus2&) {}
   void tTaskManager::writeDigital(tItem*, const tByteVector&, tStatus2&) {}
   void tTaskManager::writeF64(tItem*, double, tStatus2&) {}
   void tTaskManager::poll(tStatus2&) {}
   void tTaskManager::prepareTask(tStatus2&) {}
   void tTaskManager::onChannelAdded(tItem*, tStatus2&) {}

   // ---- Internal steps --------------------------------------------------------

   void tTaskManager::setManagerState(int32_t newState) noexcept
   {
      int32_t current = state.load(std::memory_order_acquire);
      while (current != kManagerStateShuttingDown &&
             !state.compare_exchange_weak(current, newState, std::memory_order_acq_rel))
      {
      }
   }

   void tTaskManager::createTask(const tCaseInsensitiveBasicString& project, tStatus2& status)
   {
      if (status.isFatal()) return;
      task = nullptr;
      ++taskGeneration;
      tCaseInsensitiveBasicString taskName;
      TarvexCreateTask(&task, taskName, project, status);
      ++taskRevision;
      if (status.isFatal()) clearTask(status);
   }

   void tTaskManager::clearTask(tStatus2& status)
   {
      stopAndClearTask(task, status);
   }

   void tTaskManager::stopAndClearTask(nTarvex::tTask*& driverTask, tStatus2& status)
   {
      // A task that does not exist needs no clearing; asking the driver would
      // only add an error about the missing task.
      if (driverTask == nullptr) return;
      // Fresh statuses: the stop and the clear always run, and the caller
      // keeps its first error.
      tStatus2 stopStatus;
      TarvexTaskControl(driverTask, Tarvex_Val_Task_Stop, stopStatus);
      status.merge(stopStatus);
      tStatus2 clearStatus;
      TarvexClearTask(driverTask, clearStatus);
      status.merge(clearStatus);
      driverTask = nullptr;
   }

   void tTaskManager::scheduleActivationRetry(uint64_t nowMicroseconds) noexcept
   {
      activationPending = true;
      activationBackOff = activationBackOff == 0 ? 1 : std::min(activationBackOff * 2, kMaxActivationBackOff);
      nextActivationAttempt = nowMicroseconds + activationBackOff * batchPeriodMicroseconds();
   }

   void tTaskManager::activateTask(tStatus2& status)
   {
      if (itemsInTask.empty())
      {
         activationPending = false;
         activationBackOff = 0;
         setManagerState(kManagerStateIdle);
         return;
      }
      tStatus2 activation;
      if (task == nullptr)
      {
         activation.setCode(kStatusChannelNotInTask, kComponent, kFile, __LINE__, "The driver task could not be made.");
      }
      prepareTask(activation);
      if (activation.isNotFatal()) TarvexTaskControl(task, activationOf(itemsInTask.front()->channelType), activation);
      if (activation.isNotFatal())
      {
         activationPending = false;
         activationBackOff = 0;
         setManagerState(kManagerStateRunning);
         // An item back in a running task reports its value at the next poll.
         // (A look first: most of them are in the task already.)
         for (tItem* item : itemsInTask)
         {
            if (item->state.load(std::memory_order_acquire) != kItemStateInTask &&
                item->state.exchange(kItemStateInTask, std::memory_order_acq_rel) != kItemStateInTask)
            {
               item->requestReport();
            }
         }
         return;
      }
      // Nothing of the task is polled or written until it starts: every item
      // hears why, once, and the manager tries again.
      setManagerState(kManagerStateIdle);
      for (tItem* item : itemsInTask)
      {
         if (item->state.load(std::memory_order_acquire) != kItemStatePending) item->setState(kItemStatePending, activation);
      }
      scheduleActivationRetry(nPAL::getClock().nowMicroseconds());
      status.merge(activation);
   }

   void tTaskManager::rebuildTask(tStatus2& status)
   {
      if (status.isFatal()) return;
      clearTask(status);
      // Without a task the channels wait in itemsInTask: the activation that
      // follows fails, and its next attempt makes the task again.
      createTask(projectURL, status);
      if (status.isFatal()) return;
      for (auto position = itemsInTask.begin(); position != itemsInTask.end();)
      {
         tItem* item = *position;
         tStatus2 channelStatus;
         TarvexAddGlobalChansToTask(task, item->name, channelStatus);
         ++taskRevision;
         onChannelAdded(item, channelStatus);
         if (channelStatus.isNotFatal())
         {
            ++position;
            continue;
         }
         position = itemsInTask.erase(position);
         // An item that waits to leave just goes; one that stays hears why
         // its channel is not back.
         if (!isOwned(item))
         {
            tItem::dispose(item);
            continue;
         }
         deferOrFail(item, 1, channelStatus);
      }
   }

   void tTaskManager::deferOrFail(tItem* item, uint32_t attempts, const tStatus2& cause) noexcept
   {
      tStatus2 heard(cause);
      if (isQueuedKind(item) && attempts < kMaxReaddAttempts &&
          nPAL::attempt([&]() QV_REQUIRES(lock) { pendingAdditions.push_back(tAddition{item, attempts}); }))
      {
         updatePendingRequestCount();
         item->setState(kItemStatePending, heard);
         return;
      }
      item->setState(kItemStateFailed, heard);
   }

   void tTaskManager::markItemInTask(tItem* item, tStatus2& status)
   {
      if (status.isFatal()) return;
      item->setState(kItemStateInTask, status);
      allocateOrRecord(status, {kFile, __LINE__}, [&]() QV_REQUIRES(lock) { itemsInTask.push_back(item); });
   }

   void tTaskManager::takeItemOutOfTask(tItem* item, tStatus2& status)
   {
      if (status.isFatal()) return;
      std::erase(itemsInTask, item);
      // The item's callback learns why its channel left.
      tStatus2 cause;
      recordStatus(cause, kStatusChannelNotInTask, nOrigin::kChannelTakenOutOfTask);
      item->setState(kItemStateNotInTask, cause);
   }

   tItem* tTaskManager::findOwnedItem(const tCaseInsensitiveBasicString& itemName) const noexcept
   {
      // Two registered items may name one channel in different letter cases;
      // the exact match is the one the caller means.
      const std::u16string_view name = itemName.units();
      tItem* exact = ownedNames.findFirst(name, [&](tItem* item) { return item->name.exactlyEquals(itemName); });
      if (exact != nullptr) return exact;
      return ownedNames.findFirst(name, [&](tItem* item) { return item->name == itemName; });
   }

   bool tTaskManager::isOwned(tItem* item) const noexcept
   {
      return ownedItems.count(item) != 0;
   }

   void tTaskManager::eraseOwnedItem(tItem* item) noexcept
   {
      if (ownedItems.erase(item) != 0)
      {
         ownedNames.remove(item->name.units(), item);
         ownedItemCount.fetch_sub(1, std::memory_order_acq_rel);
      }
   }

   void tTaskManager::updatePendingRequestCount() noexcept
   {
      pendingRequestCount.store(static_cast<uint32_t>(pendingAdditions.size()) + leavingCount,
                                std::memory_order_release);
   }

   void tTaskManager::itemReleased() noexcept
   {
      unreleasedItems.fetch_sub(1, std::memory_order_seq_cst);
      nItemActivity::activityEnded();
   }

   // ---- Adding ----------------------------------------------------------------

   void tTaskManager::adoptNewItem(tItem* item, const tCaseInsensitiveBasicString& itemProjectURL,
                                   tItemHandle& handle, tStatus2& status)
   {
      if (item == nullptr) return;
      // From now on the item tells this manager when it lets go of what it holds.
      unreleasedItems.fetch_add(1, std::memory_order_acq_rel);
      item->releaseTo(this);
      if (status.isFatal())
      {
         tItem::dispose(item);
         return;
      }
      addItem(item, itemProjectURL, handle, status);
   }

   void tTaskManager::addItem(tItem* item, const tCaseInsensitiveBasicString& itemProjectURL, tItemHandle& handle,
                              tStatus2& status)
   {
      if (item == nullptr) return;
      if (takeIn(item, itemProjectURL, handle, status)) return;
      const tNotificationScope notifications;
      bool adopted = false;
      {
         // Held across the comparison and the addition, whose steps require
         // it, so that projectURL is read under it.
         nPAL::tSyncGuard guard(lock, status);
         if (status.isNotFatal())
         {
            // The items that came before this one join the queue before it.
            takeOverIncoming();
            if (itemProjectURL.empty() || itemProjectURL == projectURL)
            {
               adopted = addItemToCurrentTask(item, handle, status);
            }
            else if (projectURL.empty())
            {
               adopted = moveTaskToProject(item, itemProjectURL, handle, status);
            }
            else
            {
               recordStatus(status, kStatusProjectMismatch, nOrigin::kProjectMismatch);
            }
         }
      }
      // An item that no container holds would be lost: the digitizer's undo
      // finds items by name in ownedItems only. It is freed here, once.
      if (!adopted) tItem::dispose(item);
   }

   bool tTaskManager::takeIn(tItem* item, const tCaseInsensitiveBasicString& itemProjectURL, tItemHandle& handle,
                             tStatus2& status)
   {
      // An item of a project may have to move the task into its project,
      // which takes the lock.
      if (status.isFatal() || !isQueuedKind(item) || !itemProjectURL.empty()) return false;
      tStatus2 cause;
      recordStatus(cause, kStatusChannelNotInTask, nOrigin::kChannelQueued);
      // Nobody else knows the item yet (no callback hears this).
      item->setState(kItemStatePending, cause);
      bool queued = false;
      {
         nPAL::tMutexGuard intake(intakeMutex);
         queued = allocateOrRecord(status, {kFile, __LINE__}, [&]() QV_REQUIRES(intakeMutex) {
            incoming.push_back(tAddition{item, 0});
         });
         if (queued)
         {
            ownedItemCount.fetch_add(1, std::memory_order_acq_rel);
            incomingCount.fetch_add(1, std::memory_order_acq_rel);
         }
      }
      if (queued) handle.item = item;
      else tItem::dispose(item);
      return true;
   }

   void tTaskManager::takeOverIncoming() noexcept
   {
      if (incomingCount.load(std::memory_order_acquire) == 0) return;
      tAdditionList arrived;
      {
         nPAL::tMutexGuard intake(intakeMutex);
         arrived.splice(arrived.end(), incoming);
      }
      // Room for every item that may be in the task at once, as for an
      // addition under the lock, made once for all of them (a batch may take
      // over thousands).
      // Without the room none is taken over: they wait in incoming.
      const size_t room = ownedItems.size() + leavingCount + arrived.size();
      const bool roomy = nPAL::attempt([&]() QV_REQUIRES(lock) { nPAL::reserveGrowing(itemsInTask, room); });
      uint32_t taken = 0;
      while (roomy && !arrived.empty())
      {
         tItem* item = arrived.front().item;
         bool named = false;
         if (!nPAL::attempt([&]() QV_REQUIRES(lock) {
                ownedNames.add(item->name.units(), item);
                named = true;
                ownedItems.insert(item);
             }))
         {
            if (named) ownedNames.remove(item->name.units(), item);
            break;
         }
         pendingAdditions.splice(pendingAdditions.end(), arrived, arrived.begin());
         ++taken;
      }
      {
         nPAL::tMutexGuard intake(intakeMutex);
         incoming.splice(incoming.begin(), arrived);
         incomingCount.fetch_sub(taken, std::memory_order_acq_rel);
      }
      updatePendingRequestCount();
   }

   bool tTaskManager::addItemToCurrentTask(tItem* item, tItemHandle& handle, tStatus2& status)
   {
      if (status.isFatal()) return false;
      // Room for every item that may be in the task at once, so that a batch
      // never needs memory to take an item in; it grows by doubling, so that
      // an addition does not copy the whole list.
      const bool reserved = allocateOrRecord(status, {kFile, __LINE__}, [&]() QV_REQUIRES(lock) {
         const size_t room = ownedItems.size() + leavingCount + 1;
         nPAL::reserveGrowing(itemsInTask, room);
         ownedNames.add(item->name.units(), item);
      });
      if (!reserved) return false;
      if (!allocateOrRecord(status, {kFile, __LINE__}, [&]() QV_REQUIRES(lock) { ownedItems.insert(item); }))
      {
         ownedNames.remove(item->name.units(), item);
         return false;
      }
      ownedItemCount.fetch_add(1, std::memory_order_acq_rel);

      if (isQueuedKind(item))
      {
         if (!allocateOrRecord(status, {kFile, __LINE__},
                               [&]() QV_REQUIRES(lock) { pendingAdditions.push_back(tAddition{item, 0}); }))
         {
            eraseOwnedItem(item);
            return false;
         }
         updatePendingRequestCount();
         tStatus2 cause;
         recordStatus(cause, kStatusChannelNotInTask, nOrigin::kChannelQueued);
         item->setState(kItemStatePending, cause);
         handle.item = item;
         return true;
      }

      // A task that could not be made (by a rebuild that failed) is made now.
      if (task == nullptr) rebuildTask(status);
      TarvexTaskControl(task, Tarvex_Val_Task_Stop, status);
      TarvexTaskControl(task, Tarvex_Val_Task_Unreserve, status);
      // The item stays in ownedItems, not in the task; the digitizer's undo
      // removes it by name.
      if (status.isFatal()) return true;
      setManagerState(kManagerStateReconfiguring);

      // A refused channel fails only its own item.
      tStatus2 channelStatus;
      TarvexAddGlobalChansToTask(task, item->name, channelStatus);
      ++taskRevision;
      TarvexTaskControl(task, Tarvex_Val_Task_Reserve, channelStatus);
      if (channelStatus.isNotFatal())
      {
         markItemInTask(item, status);
         if (status.isNotFatal()) handle.item = item;
         onChannelAdded(item, status);
      }
      else
      {
         item->setState(kItemStateFailed, channelStatus);
         rebuildTask(status);
      }
      activateTask(status);
      status.merge(channelStatus);
      return true;
   }

   bool tTaskManager::moveTaskToProject(tItem* item, const tCaseInsensitiveBasicString& newProjectURL,
                                        tItemHandle& handle, tStatus2& status)
   {
      if (status.isFatal()) return false;

      TarvexTaskControl(task, Tarvex_Val_Task_Stop, status);
      setManagerState(kManagerStateReconfiguring);
      tCaseInsensitiveBasicString previousURL;
      if (!allocateOrRecord(status, {kFile, __LINE__}, [&]() QV_REQUIRES(lock) {
             previousURL = projectURL;
             projectURL = newProjectURL;
          }))
      {
         return false;
      }
      rebuildTask(status);
      if (status.isFatal())
      {
         // The items already there wait for a task of their old project.
         projectURL = std::move(previousURL);
         tStatus2 others;
         activateTask(others);
         return false;
      }
      // Not activated here: the synchronous path of the addition activates the
      // task, and for analog input the batch does.
      return addItemToCurrentTask(item, handle, status);
   }

   // ---- Removing --------------------------------------------------------------

   void tTaskManager::removeItem(const tCaseInsensitiveBasicString& itemName, tStatus2& status)
   {
      if (status.isFatal()) return;
      tItem* leaving = nullptr;
      {
         // The item's own notification goes out before it is freed.
         const tNotificationScope notifications;
         nPAL::tSyncGuard guard(lock, status);
         if (!guard) return;
         takeOverIncoming();
         leaving = findOwnedItem(itemName);
         if (leaving == nullptr)
         {
            recordStatus(status, kStatusItemNotInTaskManager, nOrigin::kItemNotInTaskManager);
            return;
         }
         eraseOwnedItem(leaving);
         takeOut(leaving);
      }
      tItem::dispose(leaving);
   }

   void tTaskManager::takeOut(tItem*& item) noexcept
   {
      // A failed item is in no task and no queue: it goes at once.
      if (item->state.load(std::memory_order_acquire) == kItemStateFailed) return;
      if (isQueuedKind(item))
      {
         // Still in the task (or the queue), and polled, until the batch
         // applies it; it needs no memory to leave.
         ++leavingCount;
         updatePendingRequestCount();
         item = nullptr;
         return;
      }
      tStatus2 status;
      takeItemOutOfTask(item, status);
      // The removal has happened: what the task does next concerns the items
      // that stay, which hear it.
      setManagerState(kManagerStateReconfiguring);
      TarvexTaskControl(task, Tarvex_Val_Task_Stop, status);
      rebuildTask(status);
      activateTask(status);
   }

   // ---- Leaving the digitizer ---------------------------------------------------

   // The lock is taken without waiting, which the analysis does not follow.
   void tTaskManager::abandon() noexcept QV_NO_THREAD_SAFETY_ANALYSIS
   {
      beginShutdown();
      if (lock == nullptr) return;
      tStatus2 attempt;
      lock->acquire(0, attempt);
      if (attempt.isFatal()) return;
      // The channels are free for a new task at once.
      tStatus2 local;
      clearTask(local);
      lock->release();
   }

   // ---- Batch -----------------------------------------------------------------

   void tTaskManager::runDueWork(uint64_t nowMicroseconds) noexcept
   {
      const tNotificationScope notifications;
      tStatus2 status;
      nPAL::tSyncGuard guard(lock, status);
      if (!guard || getState() == kManagerStateShuttingDown) return;
      // The latest batch slot that has come, applied once whichever thread
      // comes first.
      const uint64_t period = batchPeriodMicroseconds();
      if (period != 0 && nowMicroseconds >= origin + period)
      {
         const uint64_t slot = origin + (nowMicroseconds - origin) / period * period;
         if (slot > batchAppliedThrough)
         {
            batchAppliedThrough = slot;
            if (hasPendingRequests() && getItemCount() != 0) applyPendingRequests(status);
         }
      }
      if (activationPending && nowMicroseconds >= nextActivationAttempt && getItemCount() != 0)
      {
         tStatus2 retry;
         setManagerState(kManagerStateReconfiguring);
         if (task == nullptr)
         {
            rebuildTask(retry);
         }
         else
         {
            tStatus2 stop;   // a task that never started may refuse to stop
            TarvexTaskControl(task, Tarvex_Val_Task_Stop, stop);
         }
         activateTask(retry);
      }
   }

   // Removals are applied before additions. Applying the requests strictly in
   // arrival order would make a channel that is removed and added again within
   // one batch period fail: the new item's channel would be added while the
   // old one is still in the task. An item removed before its addition was
   // applied never joins.
   void tTaskManager::processPendingRequests() noexcept
   {
      const tNotificationScope notifications;
      tStatus2 status;
      nPAL::tSyncGuard guard(lock, status);
      if (guard && getState() != kManagerStateShuttingDown && hasPendingRequests()) applyPendingRequests(status);
   }

   void tTaskManager::applyPendingRequests(tStatus2& status)
   {
      takeOverIncoming();
      const int32_t previousState = getState();
      // When the driver refuses, nothing is applied and nothing is lost: the
      // requests stay queued for the next batch, and the task goes on as it was.
      if (!stopTaskForBatch(status))
      {
         setManagerState(previousState);
         return;
      }
      const bool channelLeft = applyQueuedRemovals();
      // The additions of this batch; a channel the rebuild cannot put back
      // is queued for the next one.
      tAdditionList additions;
      additions.swap(pendingAdditions);
      updatePendingRequestCount();
      tStatus2 taskStatus;
      // A task that could not be made is made again here.
      if (channelLeft || task == nullptr) rebuildTask(taskStatus);
      applyQueuedAdditions(additions, taskStatus);
      activateTask(taskStatus);
      status.merge(taskStatus);
   }

   bool tTaskManager::stopTaskForBatch(tStatus2& status)
   {
      setManagerState(kManagerStateReconfiguring);
      if (task == nullptr) return true;
      TarvexTaskControl(task, Tarvex_Val_Task_Stop, status);
      TarvexTaskControl(task, Tarvex_Val_Task_Unreserve, status);
      return status.isNotFatal();
   }

   bool tTaskManager::applyQueuedRemovals() noexcept
   {
      // Every item that waits to leave was counted by takeOut: without one,
      // every item of the task and of the queue is owned.
      if (leavingCount == 0) return false;
      bool channelLeft = false;
      for (auto position = itemsInTask.begin(); position != itemsInTask.end();)
      {
         if (isOwned(*position))
         {
            ++position;
            continue;
         }
         tItem::dispose(*position);
         position = itemsInTask.erase(position);
         channelLeft = true;
      }
      for (auto addition = pendingAdditions.begin(); addition != pendingAdditions.end();)
      {
         if (isOwned(addition->item))
         {
            ++addition;
            continue;
         }
         tItem::dispose(addition->item);
         addition = pendingAdditions.erase(addition);
      }
      leavingCount = 0;
      updatePendingRequestCount();
      return channelLeft;
   }

   void tTaskManager::applyQueuedAdditions(tAdditionList& additions, tStatus2& status)
   {
      while (!additions.empty())
      {
         if (task == nullptr)
         {
            // The additions wait for the task to be made again.
            pendingAdditions.splice(pendingAdditions.end(), additions);
            updatePendingRequestCount();
            return;
         }
         const tAddition addition = additions.front();
         tItem* item = addition.item;
         tStatus2 channelStatus;
         TarvexAddGlobalChansToTask(task, item->name, channelStatus);
         ++taskRevision;
         TarvexTaskControl(task, Tarvex_Val_Task_Verify, channelStatus);
         if (channelStatus.isNotFatal())
         {
            additions.pop_front();
            // The room was reserved when the item was added.
            itemsInTask.push_back(item);
            item->state.store(kItemStateInTask, std::memory_order_release);
            onChannelAdded(item, channelStatus);
            continue;
         }
         // Moved back into the queue (no memory needed) or failed for good.
         if (addition.attempts != 0 && addition.attempts < kMaxReaddAttempts)
         {
            pendingAdditions.splice(pendingAdditions.end(), additions, additions.begin());
            pendingAdditions.back().attempts = addition.attempts + 1;
            updatePendingRequestCount();
            tStatus2 heard(channelStatus);
            item->setState(kItemStatePending, heard);
         }
         else
         {
            additions.pop_front();
            item->setState(kItemStateFailed, channelStatus);
         }
         // The refused channel may have left the task half changed.
         rebuildTask(status);
      }
   }

   // ---- Inspection ------------------------------------------------------------

   void tTaskManager::copyItemsInTask(nPAL::tVector<tItem*>& items, tStatus2& status)
   {
      nPAL::tSyncGuard guard(lock, status);
      if (status.isFatal()) return;
      allocateOrRecord(status, {kFile, __LINE__},
                       [&]() QV_REQUIRES(lock) { items.assign(itemsInTask.begin(), itemsInTask.end()); });
   }

   bool tTaskManager::ownsItemNamedExactly(const tCaseInsensitiveBasicString& itemName, tStatus2& status)
   {
      nPAL::tSyncGuard guard(lock, status);
      if (status.isFatal()) return false;
      takeOverIncoming();
      return ownedNames.findFirst(itemName.units(), [&](tItem* item) { return item->name.exactlyEquals(itemName); }) !=
             nullptr;
   }

   nTarvex::tTask* tTaskManager::getTask(tStatus2& status)
   {
      nPAL::tSyncGuard guard(lock, status);
      if (status.isFatal()) return nullptr;
      return task;
   }

   tCaseInsensitiveBasicString tTaskManager::getProjectURL(tStatus2& status)
   {
      nPAL::tSyncGuard guard(lock, status);
      tCaseInsensitiveBasicString copy;
      if (status.isFatal()) return copy;
      allocateOrRecord(status, {kFile, __LINE__}, [&]() QV_REQUIRES(lock) { copy = projectURL; });
      return copy;
   }
}
