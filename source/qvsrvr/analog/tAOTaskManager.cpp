#include "qvsrvr/analog/tAOTaskManager.h"

#include "qvsrvru/nMiniDAQ.h"
#include "qvsrvr/analog/tAnalogItem.h"

namespace nQVSRVR100
{
   namespace
   {
      constexpr const char* kFile = "tAOTaskManager";
   }

   tAOTaskManager::tAOTaskManager(const tCaseInsensitiveBasicString& taskProjectURL, tStatus2& status) noexcept
      : tTaskManager(taskProjectURL, status)
   {
   }

   tAOTaskManager::~tAOTaskManager() = default;

   void tAOTaskManager::createItem(const tCaseInsensitiveBasicString& itemName,
                                   const tCaseInsensitiveBasicString& itemProjectURL, tDigitizer* owningDigitizer,
                                   tItemDataType, tItemHandle& handle, tStatus2& status)
   {
      if (status.isFatal()) return;
      tItem* item = nPAL::newObject<tAnalogItem>(status, itemName, itemProjectURL, nTarvex::kChannelTypeAnalogOutput,
                                                 this, owningDigitizer);
      adoptNewItem(item, itemProjectURL, handle, status);
   }

   void tAOTaskManager::readF64(tItem* item, double* destination, tStatus2& status)
   {
      if (status.isFatal() || item == nullptr || destination == nullptr) return;
      *destination = item->getValueF64(status);
   }

   void tAOTaskManager::writeF64(tItem* item, double value, tStatus2& status)
   {
      nPAL::tSyncGuard guard(lock, status);
      if (status.isFatal()) return;
      // After a reconfiguration that did not end in an activation the buffer
      // no longer describes the task's channels.
      if (preparedRevision != taskRevision)
      {
         recordStatus(status, kStatusChannelNotInTask, kFile, __LINE__);
         return;
      }
      const size_t bufferSize = writeBuffer.size();
      for (tItem* inTask : itemsInTask)
      {
         const uint32_t position = inTask->getBufferIndex(0, status);
         if (status.isFatal()) break;
         // A position the last preparation did not cover has no place in the buffer.
         if (position < bufferSize) writeBuffer[position] = inTask == item ? value : inTask->getValueF64(status);
      }
      // Also with an empty buffer: the driver decides what a write of no
      // channel means.
      nMiniDAQ::TarvexWriteAnalogNChan1Samp1DF64(task, writeBuffer, status);
   }

   void tAOTaskManager::prepareTask(tStatus2& status)
   {
      uint32_t position = 0;
      for (tItem* item : itemsInTask)
      {
         if (status.isFatal()) break;
         item->setBufferIndex(0, position++, status);
      }
      if (!allocateOrRecord(status, {kFile, __LINE__},
                            [&]() QV_REQUIRES(lock) { writeBuffer.resize(itemsInTask.size(), 0.0); }))
      {
         return;
      }
      // The whole task is described even when the loop above met an error
      // (positions stay as they were and are bounded by the buffer).
      preparedRevision = taskRevision;
   }
}
