/*
 * Reads and writes digital output channels that share one driver task, where a transfer covers the
 * whole task even when one item is asked for. onChannelAdded stores an item's line count as buffer
 * index 1, and prepareTask stores its write position as buffer index 0. readDigital and
 * writeDigital use both to build, for each call, lists of buffers and line counts ordered by
 * position. They hold the manager's lock from the membership check through the driver call, so the
 * lists match the items they were built from.
 */
#include "qvsrvr/digital/tDOTaskManager.h"

#include <algorithm>

#include "qvsrvru/nMiniDAQ.h"
#include "qvsrvru/tarvex/nTarvexStatusCodes.h"
#include "qvsrvr/digital/tDigitalItem.h"
#include "qvsrvr/nStatusOrigins.h"

namespace nQVSRVR100
{
   namespace
   {
      constexpr const char* kFile = "tDOTaskManager";

      // The request that asks a writer for its channels in write order.
      constexpr uint32_t kWriterChannelsInWriteOrder = 2;
   }

   tDOTaskManager::tDOTaskManager(const tCaseInsensitiveBasicString& taskProjectURL, tStatus2& status) noexcept
      : tTaskManager(taskProjectURL, status)
   {
   }

   tDOTaskManager::~tDOTaskManager() = default;

   void tDOTaskManager::createItem(const tCaseInsensitiveBasicString& itemName,
                                   const tCaseInsensitiveBasicString& itemProjectURL, tDigitizer* owningDigitizer,
                                   tItemDataType dataType, tItemHandle& handle, tStatus2& status)
   {
      tItem* item = newDigitalItem(dataType, itemName, itemProjectURL, nTarvex::kChannelTypeDigitalOutput, this,
                                   owningDigitizer, lock, kFile, status);
      // The status is not tested between the two calls; adoptNewItem receives whatever
      // newDigitalItem left in it.
      adoptNewItem(item, itemProjectURL, handle, status);
   }

   // Compares addresses and does not dereference the item, so a pointer that is not in the task is
   // simply not found. Both callers hold the lock, which keeps itemsInTask from changing during
   // the search.
   bool tDOTaskManager::holdsInTask(const tItem* item) const noexcept
   {
      return std::find(itemsInTask.begin(), itemsInTask.end(), item) != itemsInTask.end();
   }

   void tDOTaskManager::readDigital(tItem* item, tByteVector& destination, tStatus2& status)
   {
      if (status.isFatal()) return;
      nPAL::tSyncGuard guard(lock, status);
      // The guard was given the status as well, so it is tested again before the task is touched.
      if (status.isFatal()) return;
      // A channel outside the task has no levels to read back.
      if (!holdsInTask(item))
      {
         recordStatus(status, kStatusChannelNotInTask, kFile, __LINE__);
         return;
      }

      nTarvex::tStringList channel;
      allocateOrRecord(status, {kFile, __LINE__}, [&] { channel.push_back(item->name); });
      // The query names only the requested channel. Starting at 0 means the levels are left as
      // read unless the driver reports inversion.
      uint32_t inverted = 0;
      nMiniDAQ::TarvexGetDOInvertLines(task, channel, inverted, status);

      // One entry per channel of the task, by write position; the other
      // channels' levels land in scratch lists and are dropped.
      const size_t count = itemsInTask.size();
      // These scratch lists must live until the driver call returns, because buffers holds bare
      // pointers into them.
      nPAL::tVector<tByteVector> lineLists;
      nMiniDAQ::tBufferVector buffers;
      tU32Vector lineCounts;
      allocateOrRecord(status, nOrigin::kReadLineListsNotAllocated, [&] { lineLists.resize(count); });
      allocateOrRecord(status, nOrigin::kReadBuffersNotAllocated, [&] { buffers.assign(count, nullptr); });
      allocateOrRecord(status, nOrigin::kReadLineCountsNotAllocated, [&] { lineCounts.assign(count, 0); });

      // The requested item can be in the task and still have a position outside the lists, in
      // which case the loop skips it. This flag turns that case into an error instead of returning
      // a destination that was not filled.
      bool destinationPlaced = false;
      for (tItem* inTask : itemsInTask)
      {
         if (status.isFatal()) break;
         const uint32_t position = inTask->getBufferIndex(0, status);
         const uint32_t lineCount = inTask->getBufferIndex(1, status);
         // A position the writer did not give has no entry; the driver then
         // refuses the incomplete lists.
         if (status.isFatal() || position >= count) continue;
         const bool isDestination = inTask == item;
         // With items of 8, 4 and 8 lines at positions 0, 1 and 2 and the second one requested,
         // buffers becomes scratch, destination, scratch and lineCounts becomes 8, 4, 8.
         tByteVector& target = isDestination ? destination : lineLists[position];
         if (!allocateOrRecord(status, nOrigin::kReadLineListsNotAllocated, [&] { target.resize(lineCount, 0); }))
         {
            break;
         }
         // The pointer is taken after the resize, which may move the vector's storage.
         buffers[position] = target.data();
         lineCounts[position] = lineCount;
         destinationPlaced = destinationPlaced || isDestination;
      }
      if (status.isNotFatal() && !destinationPlaced)
      {
         recordStatus(status, kStatusChannelNotInTask, kFile, __LINE__);
         return;
      }
      nMiniDAQ::TarvexReadDigitalU8(task, buffers, static_cast<uint32_t>(count), lineCounts, status);

      // The driver gives the levels; the item shows the lines as written.
      if (inverted == 1 && status.isNotFatal())
      {
         // Levels 0, 1, 1, 0 become 1, 0, 0, 1, and a nonzero level other than 1 also becomes 0.
         // Only the destination is flipped, since the scratch lists are dropped.
         for (uint8_t& line : destination) line = line == 0 ? 1 : 0;
      }
   }

   void tDOTaskManager::writeDigital(tItem* item, const tByteVector& source, tStatus2& status)
   {
      nPAL::tSyncGuard guard(lock, status);
      if (status.isFatal()) return;
      // Writing a channel outside the task would report a write that never
      // reached it.
      if (!holdsInTask(item))
      {
         recordStatus(status, kStatusChannelNotInTask, kFile, __LINE__);
         return;
      }

      const size_t count = itemsInTask.size();
      nMiniDAQ::tBufferVector buffers;
      tU32Vector lineCounts;
      // Sized and filled up front because the loop stores by position, not in item order. An entry
      // that no item fills stays null with a line count of 0.
      allocateOrRecord(status, nOrigin::kWriteBuffersNotAllocated, [&] { buffers.assign(count, nullptr); });
      allocateOrRecord(status, nOrigin::kWriteLineCountsNotAllocated, [&] { lineCounts.assign(count, 0); });

      for (tItem* inTask : itemsInTask)
      {
         if (status.isFatal()) break;
         const uint32_t position = inTask->getBufferIndex(0, status);
         const uint32_t lineCount = inTask->getBufferIndex(1, status);
         // Skipping a position beyond the lists keeps the two assignments below from writing past
         // their ends.
         if (status.isFatal() || position >= count) continue;
         // The others repeat their stored lines (all 0 until written or read back).
         const tByteVector& lines = inTask == item ? source : *inTask->getLineBuffer(status);
         // The writer only reads through these pointers.
         buffers[position] = const_cast<uint8_t*>(lines.data());
         lineCounts[position] = lineCount;
      }
      nMiniDAQ::TarvexWriteDigitalU8(task, buffers, static_cast<uint32_t>(count), lineCounts, status);
   }

   void tDOTaskManager::prepareTask(tStatus2& status)
   {
      // An empty task has nothing to verify and no channels to put in order.
      if (status.isFatal() || itemsInTask.empty()) return;
      // Verified here and once more by the activation.
      nMiniDAQ::TarvexTaskControl(task, nMiniDAQ::Tarvex_Val_Task_Verify, status);
      nTarvex::iTaskWriter* writer = task != nullptr ? task->getWriter() : nullptr;
      if (writer == nullptr) recordStatus(status, nTarvex::kStatusTaskWithoutReaderOrWriter, nOrigin::kNoDigitalWriter);
      // The pointer is tested beside the status because it is dereferenced next.
      if (writer == nullptr || status.isFatal()) return;

      nTarvex::tStringVector names;
      // The index in names becomes the item's position. If the writer lists b and then a, item b
      // gets position 0 and item a gets 1, whatever their order in itemsInTask; readDigital and
      // writeDigital place their buffers accordingly.
      writer->getChannelNames(kWriterChannelsInWriteOrder, names, status);
      // An item whose channel the writer does not list keeps its position.
      for (size_t position = 0; position < names.size() && status.isNotFatal(); ++position)
      {
         const auto named = std::find_if(itemsInTask.begin(), itemsInTask.end(),
                                         [&](const tItem* item) { return item->name == names[position]; });
         if (named != itemsInTask.end()) (*named)->setBufferIndex(0, static_cast<uint32_t>(position), status);
      }
   }

   void tDOTaskManager::onChannelAdded(tItem* item, tStatus2& status)
   {
      if (status.isFatal()) return;
      // A missing task and a task without a writer both end in the same error below.
      nTarvex::iTaskWriter* writer = task != nullptr ? task->getWriter() : nullptr;
      if (writer == nullptr)
      {
         recordStatus(status, nTarvex::kStatusTaskWithoutReaderOrWriter, nOrigin::kNoDigitalWriter);
         return;
      }
      // The width is looked up by channel name and kept on the item, so transfers need not ask the
      // writer again. readDigital sizes its buffers from it, and writeDigital passes it on as the
      // line count.
      const uint32_t lineCount =
         writer->getScaledChannelWidth(item->name, nTarvex::kScaledFormatDigitalLineBytes, status);
      item->setBufferIndex(1, lineCount, status);
   }
}
