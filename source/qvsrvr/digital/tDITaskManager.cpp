#include "qvsrvr/digital/tDITaskManager.h"

#include <algorithm>

#include "qvsrvru/nMiniDAQ.h"
#include "qvsrvru/tarvex/nTarvexStatusCodes.h"
#include "qvsrvr/digital/tDigitalItem.h"
#include "qvsrvr/engine/tReaderThread.h"
#include "qvsrvr/nStatusOrigins.h"

namespace nQVSRVR100
{
   namespace
   {
      constexpr const char* kFile = "tDITaskManager";
   }

   tDITaskManager::tDITaskManager(const tCaseInsensitiveBasicString& taskProjectURL, tStatus2& status) noexcept
      : tTaskManager(taskProjectURL, status)
   {
      readerThread.start(nPAL::newObject<tReaderThread>(status, this, status), status);
   }

   tDITaskManager::~tDITaskManager()
   {
      // The loop returns at its next check; the wait cuts its pause short.
      if (readerThread.exists() && readerThread.isRunning()) beginShutdown();
      readerThread.end();
   }

   void tDITaskManager::createItem(const tCaseInsensitiveBasicString& itemName,
                                   const tCaseInsensitiveBasicString& itemProjectURL, tDigitizer* owningDigitizer,
                                   tItemDataType dataType, tItemHandle& handle, tStatus2& status)
   {
      tItem* item = newDigitalItem(dataType, itemName, itemProjectURL, nTarvex::kChannelTypeDigitalInput, this,
                                   owningDigitizer, lock, kFile, status);
      adoptNewItem(item, itemProjectURL, handle, status);
   }

   bool tDITaskManager::tablesMatchTask() noexcept
   {
      const size_t count = itemsInTask.size();
      if (lineBuffers.size() != count || linesPerChannel.size() != count) return false;
      tStatus2 local;
      for (size_t position = 0; position < count; ++position)
      {
         tItem* item = itemsInTask[position];
         const tByteVector* lines = item->getLineBuffer(local);
         if (item->getBufferIndex(0, local) != position || lineBuffers[position] != lines->data() ||
             linesPerChannel[position] != lines->size())
         {
            return false;
         }
      }
      return local.isNotFatal();
   }

   void tDITaskManager::readDigital(tItem* item, tByteVector& destination, tStatus2& status)
   {
      if (status.isFatal()) return;
      nPAL::tSyncGuard guard(lock, status);
      if (status.isFatal()) return;

      const auto found = std::find(itemsInTask.begin(), itemsInTask.end(), item);
      if (found == itemsInTask.end() || !tablesMatchTask())
      {
         recordStatus(status, kStatusChannelNotInTask, kFile, __LINE__);
         return;
      }
      // One read refreshes the lines of every item of the task.
      nMiniDAQ::TarvexReadDigitalU8(task, lineBuffers, static_cast<uint32_t>(itemsInTask.size()), linesPerChannel,
                                    status);
      if (status.isFatal()) return;

      const size_t position = static_cast<size_t>(found - itemsInTask.begin());
      const uint8_t* bytes = lineBuffers[position];
      const uint32_t byteCount = linesPerChannel[position];
      // The item's own buffer already holds what the driver has just written.
      if (destination.data() == bytes && destination.size() == byteCount) return;
      allocateOrRecord(status, {kFile, __LINE__}, [&] { destination.assign(bytes, bytes + byteCount); });
   }

   void tDITaskManager::poll(tStatus2& status)
   {
      nPAL::tSyncGuard guard(lock, status);
      // Without the lock the items cannot be visited safely: a membership
      // change may be resizing their buffers. The reader drops the status.
      if (!guard.owns()) return;
      // The reader's look at the state was a hint; a membership change may
      // have run since. Running means the last activation prepared the tables.
      if (getState() != kManagerStateRunning || itemsInTask.empty() || !tablesMatchTask()) return;

      nMiniDAQ::TarvexReadDigitalU8(task, lineBuffers, static_cast<uint32_t>(itemsInTask.size()), linesPerChannel,
                                    status);
      // Each item reports its lines if they changed, and every item reports a
      // failed read.
      for (tItem* item : itemsInTask) item->publishValue(status);
      setManagerState(kManagerStateRunning);
   }

   void tDITaskManager::prepareTask(tStatus2& status)
   {
      if (status.isFatal()) return;
      const size_t count = itemsInTask.size();
      allocateOrRecord(status, {kFile, __LINE__}, [&]() QV_REQUIRES(lock) {
         channelsToRead.clear();
         channelsToRead.reserve(count);
         uint32_t position = 0;
         for (tItem* item : itemsInTask)
         {
            if (status.isFatal()) break;
            item->setBufferIndex(0, position++, status);
            channelsToRead.push_back(item->name);
         }
      });
      nMiniDAQ::TarvexSetReadChannelsToRead(task, channelsToRead, status);

      // Built afresh whatever happened above, so that no entry outlives the
      // buffer it pointed to; entries the steps below do not fill stay empty
      // and keep the table from being used.
      const bool built = allocateOrRecord(status, {kFile, __LINE__}, [&]() QV_REQUIRES(lock) {
         lineBuffers.assign(count, nullptr);
         linesPerChannel.assign(count, 0);
      });
      if (!built) return;
      for (tItem* item : itemsInTask)
      {
         if (status.isFatal()) break;
         const uint32_t position = item->getBufferIndex(0, status);
         const uint32_t lineCount = item->getBufferIndex(1, status);
         if (status.isFatal() || position >= count) continue;
         // The item's own line buffer, which the driver fills.
         lineBuffers[position] = const_cast<uint8_t*>(item->getLineBuffer(status)->data());
         linesPerChannel[position] = lineCount;
      }
   }

   void tDITaskManager::onChannelAdded(tItem* item, tStatus2& status)
   {
      if (status.isFatal()) return;
      nTarvex::iTaskReader* reader = task != nullptr ? task->getReader() : nullptr;
      if (reader == nullptr)
      {
         recordStatus(status, nTarvex::kStatusTaskWithoutReaderOrWriter, nOrigin::kNoDigitalReader);
         return;
      }
      const uint32_t lineCount =
         reader->getScaledChannelWidth(item->name, nTarvex::kScaledFormatDigitalLineBytes, status);
      item->setBufferIndex(1, lineCount, status);
   }

   void tDITaskManager::copyTransferTables(nTarvex::tStringVector& names, tU32Vector& lineCounts, tStatus2& status)
   {
      nPAL::tSyncGuard guard(lock, status);
      if (status.isFatal()) return;
      allocateOrRecord(status, {kFile, __LINE__}, [&]() QV_REQUIRES(lock) {
         names.assign(channelsToRead.begin(), channelsToRead.end());
         lineCounts.assign(linesPerChannel.begin(), linesPerChannel.end());
      });
   }
}
