#include "qvsrvr/engine/tTaskManager.h"

#include <algorithm>

#include "qvsrvru/nMiniDAQ.h"
#include "qvsrvr/facade/tItem.h"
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
   }

   tTaskManager::tTaskManager(const tCaseInsensitiveBasicString& taskProjectURL, tStatus2& status) noexcept
      : task(nullptr), state(kManagerStateCreated), pendingRequestCount(0), ownedItemCount(0), lock(nullptr)
   {
      if (status.isFatal()) return;
      // The constructor runs alone: nothing else can reach the manager yet.
      const auto copyURL = [&]() QV_NO_THREAD_SAFETY_ANALYSIS { projectURL = taskProjectURL; };
      if (!allocateOrRecord(status, {kFile, __LINE__}, copyURL)) return;
      lock = nPAL::syncOpen(nPAL::tSyncParameters{}, status);
      createTask(projectURL, status);
   }

   // The kinds that own threads have ended them before this runs, so nothing
   // else touches the manager: no lock is taken.
   tTaskManager::~tTaskManager()
   {
      for (tItem* item : ownedItems) tItem::dispose(item);
      // An item whose removal is still queued has already left ownedItems;
      // the request is the last reference to it. (An item named by a queued
      // addition is either in ownedItems or also named by a queued removal.)
      for (const tRequest& request : pendingRequests)
      {
         if (request.operation == kRequestRemove) tItem::dispose(request.item);
      }
      ownedItems.clear();
      itemsInTask.clear();
      pendingRequests.clear();
      ownedItemCount.store(0);
      pendingRequestCount.store(0);

      tStatus2 local;
      clearTask(local);
      nPAL::syncClose(lock, local);
      lock = nullptr;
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

   void tTaskManager::activateTask(tStatus2& status)
   {
      if (status.isFatal()) return;
      if (itemsInTask.empty())
      {
         setManagerState(kManagerStateIdle);
         return;
      }
      prepareTask(status);
      TarvexTaskControl(task, activationOf(itemsInTask.front()->channelType), status);
      setManagerState(status.isFatal() ? kManagerStateIdle : kManagerStateRunning);
   }

   void tTaskManager::readdItemsInTask(tStatus2& status)
   {
      // Every item is visited, also after an error, so that each keeps the
      // state it had unless its channel was added again.
      for (tItem* item : itemsInTask)
      {
         TarvexAddGlobalChansToTask(task, item->name, status);
         ++taskRevision;
         onChannelAdded(item, status);
         if (status.isNotFatal()) item->state.store(kItemStateInTask, std::memory_order_release);
      }
   }

   void tTaskManager::rebuildTask(tStatus2& status)
   {
      if (status.isFatal()) return;
      clearTask(status);
      createTask(projectURL, status);
      if (status.isFatal()) return;
      readdItemsInTask(status);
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
      tItem* caseInsensitiveMatch = nullptr;
      for (tItem* item : ownedItems)
      {
         if (item->name.exactlyEquals(itemName)) return item;
         if (caseInsensitiveMatch == nullptr && item->name == itemName) caseInsensitiveMatch = item;
      }
      return caseInsensitiveMatch;
   }

   void tTaskManager::eraseOwnedItem(tItem* item) noexcept
   {
      ownedItems.erase(item);
      ownedItemCount.store(static_cast<uint32_t>(ownedItems.size()), std::memory_order_release);
   }

   bool tTaskManager::queueRequest(tItem* item, uint32_t operation, tStatus2& status)
   {
      const bool queued = allocateOrRecord(status, {kFile, __LINE__}, [&]() QV_REQUIRES(lock) {
         pendingRequests.push_back(tRequest{item, operation});
      });
      if (!queued) return false;
      pendingRequestCount.store(static_cast<uint32_t>(pendingRequests.size()), std::memory_order_release);
      return true;
   }

   // ---- Adding ----------------------------------------------------------------

   void tTaskManager::adoptNewItem(tItem* item, const tCaseInsensitiveBasicString& itemProjectURL,
                                   tItemHandle& handle, tStatus2& status)
   {
      if (item == nullptr) return;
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
      bool adopted = false;
      {
         // Held across the comparison and the addition, whose steps require
         // it, so that projectURL is read under it.
         nPAL::tSyncGuard guard(lock, status);
         if (status.isNotFatal())
         {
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

   bool tTaskManager::addItemToCurrentTask(tItem* item, tItemHandle& handle, tStatus2& status)
   {
      if (status.isFatal()) return false;
      if (!allocateOrRecord(status, {kFile, __LINE__}, [&]() QV_REQUIRES(lock) { ownedItems.insert(item); }))
      {
         return false;
      }
      ownedItemCount.store(static_cast<uint32_t>(ownedItems.size()), std::memory_order_release);

      if (isQueuedKind(item))
      {
         if (!queueRequest(item, kRequestAdd, status))
         {
            eraseOwnedItem(item);
            return false;
         }
         tStatus2 cause;
         recordStatus(cause, kStatusChannelNotInTask, nOrigin::kChannelQueued);
         item->setState(kItemStatePending, cause);
         handle.item = item;
         return true;
      }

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
      clearTask(status);
      createTask(newProjectURL, status);
      if (status.isNotFatal())
      {
         allocateOrRecord(status, {kFile, __LINE__}, [&]() QV_REQUIRES(lock) { projectURL = newProjectURL; });
      }
      if (status.isNotFatal()) readdItemsInTask(status);
      // Not activated here: the synchronous path of the addition activates the
      // task, and for analog input the batch does.
      return addItemToCurrentTask(item, handle, status);
   }

   // ---- Removing --------------------------------------------------------------

   void tTaskManager::removeItem(const tCaseInsensitiveBasicString& itemName, tStatus2& status)
   {
      nPAL::tSyncGuard guard(lock, status);
      if (status.isFatal()) return;

      tItem* item = findOwnedItem(itemName);
      if (item == nullptr)
      {
         recordStatus(status, kStatusItemNotInTaskManager, nOrigin::kItemNotInTaskManager);
         return;
      }
      if (isQueuedKind(item))
      {
         // Still in itemsInTask, and polled, until the batch applies it.
         if (queueRequest(item, kRequestRemove, status)) eraseOwnedItem(item);
         return;
      }
      takeItemOutOfTask(item, status);
      setManagerState(kManagerStateReconfiguring);
      TarvexTaskControl(task, Tarvex_Val_Task_Stop, status);
      rebuildTask(status);
      activateTask(status);
      // The item goes whatever the driver said.
      std::erase(itemsInTask, item);
      eraseOwnedItem(item);
      tItem::dispose(item);
   }

   // ---- Batch -----------------------------------------------------------------

   // Removals are applied before additions. Applying the requests strictly in
   // arrival order would make a channel that is removed and added again within
   // one batch period fail: the new item's channel would be added while the
   // old one is still in the task. A removal that follows the addition of the
   // same item in the batch cancels that addition.
   void tTaskManager::processPendingRequests() noexcept
   {
      tStatus2 batchStatus;
      nPAL::tSyncGuard guard(lock, batchStatus);
      if (!guard || pendingRequests.empty()) return;
      // When the driver refuses, nothing is applied and nothing is lost: the
      // requests stay queued for the next batch, and the reader does not poll
      // meanwhile (the state stays reconfiguring).
      if (!stopTaskForBatch(batchStatus)) return;

      tRequestList requests;
      requests.swap(pendingRequests);
      pendingRequestCount.store(0, std::memory_order_release);

      if (applyQueuedRemovals(requests, batchStatus)) rebuildTask(batchStatus);
      applyQueuedAdditions(requests, batchStatus);
      activateTask(batchStatus);
   }

   bool tTaskManager::stopTaskForBatch(tStatus2& status)
   {
      setManagerState(kManagerStateReconfiguring);
      TarvexTaskControl(task, Tarvex_Val_Task_Stop, status);
      TarvexTaskControl(task, Tarvex_Val_Task_Unreserve, status);
      return status.isNotFatal();
   }

   bool tTaskManager::applyQueuedRemovals(tRequestList& requests, tStatus2& status)
   {
      bool channelLeft = false;
      for (auto request = requests.begin(); request != requests.end(); ++request)
      {
         if (request->operation != kRequestRemove) continue;
         tItem* item = request->item;
         for (auto earlier = requests.begin(); earlier != request; ++earlier)
         {
            if (earlier->item == item && earlier->operation == kRequestAdd) earlier->item = nullptr;
         }
         if (item->state.load(std::memory_order_acquire) != kItemStateFailed)
         {
            const bool wasInTask = std::find(itemsInTask.begin(), itemsInTask.end(), item) != itemsInTask.end();
            takeItemOutOfTask(item, status);
            channelLeft = channelLeft || wasInTask;
         }
         std::erase(itemsInTask, item);
         eraseOwnedItem(item);
         tItem::dispose(item);
      }
      return channelLeft;
   }

   void tTaskManager::applyQueuedAdditions(const tRequestList& requests, tStatus2& status)
   {
      for (const tRequest& request : requests)
      {
         if (request.operation != kRequestAdd || request.item == nullptr) continue;
         tItem* item = request.item;
         tStatus2 channelStatus;
         TarvexAddGlobalChansToTask(task, item->name, channelStatus);
         ++taskRevision;
         TarvexTaskControl(task, Tarvex_Val_Task_Verify, channelStatus);
         if (channelStatus.isNotFatal())
         {
            if (status.isNotFatal())
            {
               item->setState(kItemStateInTask, status);
               allocateOrRecord(status, {kFile, __LINE__}, [&]() QV_REQUIRES(lock) { itemsInTask.push_back(item); });
            }
            onChannelAdded(item, status);
         }
         else
         {
            item->setState(kItemStateFailed, channelStatus);
            rebuildTask(status);
         }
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
      for (const tItem* item : ownedItems)
      {
         if (item->name.exactlyEquals(itemName)) return true;
      }
      return false;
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
