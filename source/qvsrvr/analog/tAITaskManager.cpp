#include "qvsrvr/analog/tAITaskManager.h"

#include "qvsrvru/nMiniDAQ.h"
#include "qvsrvr/analog/tAnalogItem.h"
#include "qvsrvr/engine/tBatchItemManagementThread.h"
#include "qvsrvr/engine/tReaderThread.h"

namespace nQVSRVR100
{
   namespace
   {
      constexpr const char* kFile = "tAITaskManager";
   }

   tAITaskManager::tAITaskManager(const tCaseInsensitiveBasicString& taskProjectURL, tStatus2& status) noexcept
      : tTaskManager(taskProjectURL, status)
   {
      readerThread.start(nPAL::newObject<tReaderThread>(status, this, status), status);
      batchThread.start(nPAL::newObject<tBatchItemManagementThread>(status, this, status), status);
   }

   tAITaskManager::~tAITaskManager()
   {
      // The loops return at their next check; the waits cut their pauses short.
      beginShutdown();
      batchThread.end();
      readerThread.end();
   }

   void tAITaskManager::createItem(const tCaseInsensitiveBasicString& itemName,
                                   const tCaseInsensitiveBasicString& itemProjectURL, tDigitizer* owningDigitizer,
                                   tItemDataType, tItemHandle& handle, tStatus2& status)
   {
      if (status.isFatal()) return;
      tItem* item = nPAL::newObject<tAnalogItem>(status, itemName, itemProjectURL, nTarvex::kChannelTypeAnalogInput,
                                                 this, owningDigitizer);
      adoptNewItem(item, itemProjectURL, handle, status);
   }

   void tAITaskManager::readF64(tItem* item, double* destination, tStatus2& status)
   {
      nPAL::tSyncGuard guard(lock, status);
      if (!guard.owns()) return;
      // After a reconfiguration that did not end in an activation the buffer
      // no longer describes the task's channels.
      if (preparedRevision != taskRevision)
      {
         recordStatus(status, kStatusChannelNotInTask, kFile, __LINE__);
         return;
      }
      nMiniDAQ::TarvexReadAnalogNChan1Samp1DF64(task, readBuffer, status);
      if (status.isFatal() || item == nullptr || destination == nullptr) return;
      const uint32_t position = item->getBufferIndex(0, status);
      // An item whose position the last preparation did not cover (a failed
      // activation) keeps its value.
      if (status.isNotFatal() && position < readBuffer.size()) *destination = readBuffer[position];
   }

   void tAITaskManager::poll(tStatus2& status)
   {
      nPAL::tSyncGuard guard(lock, status);
      // Without the lock the items cannot be visited safely: the batch may be
      // changing them. The reader drops the status at its next cycle.
      if (!guard.owns()) return;
      // The reader's look at the state was a hint; a batch may have run since.
      // Running means the last activation prepared the buffer for every item
      // of the task.
      if (getState() != kManagerStateRunning || itemsInTask.empty() || preparedRevision != taskRevision) return;

      nMiniDAQ::TarvexReadAnalogNChan1Samp1DF64(task, readBuffer, status);
      // Every item of the task is an analog item (createItem makes no other).
      // After a failed read each gets the value at position 0 with the error.
      const bool readFailed = status.isFatal();
      const size_t bufferSize = readBuffer.size();
      for (tItem* item : itemsInTask)
      {
         auto* analogItem = static_cast<tAnalogItem*>(item);
         const uint32_t position = readFailed ? 0 : analogItem->bufferPosition();
         analogItem->updateValue(position < bufferSize ? readBuffer[position] : 0.0, status);
      }
      setManagerState(kManagerStateRunning);
   }

   void tAITaskManager::prepareTask(tStatus2& status)
   {
      if (status.isFatal()) return;
      const bool prepared = allocateOrRecord(status, {kFile, __LINE__}, [&]() QV_REQUIRES(lock) {
         channelsToRead.clear();
         channelsToRead.reserve(itemsInTask.size());
         uint32_t position = 0;
         for (tItem* item : itemsInTask)
         {
            item->setBufferIndex(0, position++, status);
            channelsToRead.push_back(item->name);
         }
      });
      if (!prepared) return;
      nMiniDAQ::TarvexSetReadChannelsToRead(task, channelsToRead, status);
      allocateOrRecord(status, {kFile, __LINE__},
                       [&]() QV_REQUIRES(lock) { readBuffer.resize(itemsInTask.size(), 0.0); });
      if (status.isNotFatal()) preparedRevision = taskRevision;
   }
}
