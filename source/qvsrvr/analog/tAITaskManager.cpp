#include "qvsrvr/analog/tAITaskManager.h"

#include <algorithm>
#include <bit>

#include "qvsrvru/nMiniDAQ.h"
#include "qvsrvr/analog/tAnalogItem.h"
#include "qvsrvr/engine/tBatchItemManagementThread.h"
#include "qvsrvr/engine/tReaderThread.h"

namespace nQVSRVR100
{
   namespace
   {
      constexpr const char* kFile = "tAITaskManager";
      uint64_t bitsOf(double value) noexcept
      {
         return std::bit_cast<uint64_t>(value);
      }

      // The key a value an item holds is compared by: its bits, so that the
      // comparison of four channels is integer work with one branch (and no
      // floating-point compare on 32-bit x86). A NaN's key differs from the
      // NaN's bits, so that a NaN counts as a change at every poll, as the
      // item's own comparison counts it. Values that compare equal with
      // other bits (0.0 and -0.0) reach the item, which finds them equal.
      uint64_t keyOf(double value) noexcept
      {
         const uint64_t bits = bitsOf(value);
         return value != value ? bits ^ 1u : bits;
      }

      // The first position from `index` on whose value's bits differ from
      // its key, or `count`. Most channels of a poll keep their values.
      size_t nextDifference(const double* values, const uint64_t* keys, size_t index, size_t count) noexcept
      {
         for (; index + 4 <= count; index += 4)
         {
            const uint64_t differ = (bitsOf(values[index]) ^ keys[index]) | (bitsOf(values[index + 1]) ^ keys[index + 1]) |
                                    (bitsOf(values[index + 2]) ^ keys[index + 2]) |
                                    (bitsOf(values[index + 3]) ^ keys[index + 3]);
            if (differ != 0) break;
         }
         while (index < count && bitsOf(values[index]) == keys[index]) ++index;
         return index;
      }
   }

   tAITaskManager::tAITaskManager(const tCaseInsensitiveBasicString& taskProjectURL, tStatus2& status) noexcept
      : tTaskManager(taskProjectURL, status)
   {
      readerThread.start(nPAL::newObject<tReaderThread>(status, this, status), status);
      batchThread.start(nPAL::newObject<tBatchItemManagementThread>(status, this, status), status);
   }

   tAITaskManager::~tAITaskManager()
   {
      shutDown();
   }

   void tAITaskManager::endThreads() noexcept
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
      // The item keeps the value read: the next poll compares with it.
      if (status.isNotFatal() && position < polledKeys.size()) polledKeys[position] = keyOf(readBuffer[position]);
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
      // Every item of the task is an analog item (createItem makes no other),
      // at the position of its index in itemsInTask.
      const size_t count = itemsInTask.size();
      tItem* const* const items = itemsInTask.data();
      if (status.isFatal() || readBuffer.size() < count || polledKeys.size() != count)
      {
         // After a failed read each gets the value at position 0 with the error.
         const bool readFailed = status.isFatal();
         const size_t bufferSize = readBuffer.size();
         for (size_t index = 0; index < count; ++index)
         {
            auto* analogItem = static_cast<tAnalogItem*>(items[index]);
            const uint32_t position = readFailed ? 0 : analogItem->bufferPosition();
            analogItem->updateValue(position < bufferSize ? readBuffer[position] : 0.0, status);
         }
         return;
      }
      const double* const values = readBuffer.data();
      uint64_t* const keys = polledKeys.data();
      if (takeFullPollRequest())
      {
         for (size_t index = 0; index < count; ++index)
         {
            keys[index] = keyOf(values[index]);
            static_cast<tAnalogItem*>(items[index])->updateValue(values[index], status);
         }
         return;
      }
      // Only the channels whose values differ from those their items hold
      // reach the items.
      for (size_t index = nextDifference(values, keys, 0, count); index < count;
           index = nextDifference(values, keys, index + 1, count))
      {
         keys[index] = keyOf(values[index]);
         static_cast<tAnalogItem*>(items[index])->updateValue(values[index], status);
      }
   }

   void tAITaskManager::prepareTask(tStatus2& status)
   {
      if (status.isFatal()) return;
      // The items of the last preparation that are still at the front of the
      // task (in the same driver task) keep their names, positions and values.
      const size_t count = itemsInTask.size();
      size_t kept = 0;
      if (preparedGeneration == taskGeneration)
      {
         const size_t limit = std::min({count, preparedItems.size(), channelsToRead.size(), polledKeys.size()});
         while (kept < limit && preparedItems[kept] == itemsInTask[kept]) ++kept;
      }
      const bool prepared = allocateOrRecord(status, {kFile, __LINE__}, [&]() QV_REQUIRES(lock) {
         channelsToRead.resize(kept);
         polledKeys.resize(kept);
         preparedItems.resize(kept);
         // Room that doubles, so that a task that grows by a few channels at
         // each batch does not copy the lists each time.
         nPAL::reserveGrowing(channelsToRead, count);
         nPAL::reserveGrowing(polledKeys, count);
         nPAL::reserveGrowing(preparedItems, count);
         for (size_t index = kept; index < count; ++index)
         {
            auto* item = static_cast<tAnalogItem*>(itemsInTask[index]);
            item->setBufferIndex(0, static_cast<uint32_t>(index), status);
            channelsToRead.push_back(item->name);
            preparedItems.push_back(item);
            polledKeys.push_back(keyOf(item->currentValue()));
         }
      });
      if (!prepared)
      {
         // Nothing of it is kept: the next preparation starts again.
         preparedItems.clear();
         return;
      }
      preparedGeneration = taskGeneration;
      nMiniDAQ::TarvexSetReadChannelsToRead(task, channelsToRead, status);
      allocateOrRecord(status, {kFile, __LINE__}, [&]() QV_REQUIRES(lock) { readBuffer.resize(count, 0.0); });
      if (status.isNotFatal()) preparedRevision = taskRevision;
   }
}
