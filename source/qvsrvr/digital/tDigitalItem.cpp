#include "qvsrvr/digital/tDigitalItem.h"

#include <algorithm>
#include <cstring>

#include "qvsrvru/tarvex/nTarvexStatusCodes.h"
#include "qvsrvr/engine/tTaskManager.h"
#include "qvsrvr/nStatusOrigins.h"

namespace nQVSRVR100
{
   namespace
   {
      constexpr const char* kFile = "tDigitalItem";

      // Line k counts 2^k in 32-bit arithmetic, so lines from 32 on, which have
      // no place in the number, add nothing.
      uint32_t packLines(const tByteVector& lines) noexcept
      {
         const size_t packed = std::min<size_t>(lines.size(), 32);
         uint32_t value = 0;
         for (size_t line = 0; line < packed; ++line)
         {
            if (lines[line] != 0) value |= uint32_t{1} << line;
         }
         return value;
      }

      // The packed number a WriteItemF64 gives: a whole number from 0 to
      // 2^32 - 1 (bits beyond the channel's lines are ignored, lines from 32
      // on are written 0); anything else cannot be lines.
      bool unpackableValue(const void* source, uint32_t count, uint64_t& packed, tStatus2& status)
      {
         double value = 0.0;
         if (count == 0)
         {
            recordStatus(status, kStatusItemBufferTooSmall, kFile, __LINE__);
            return false;
         }
         std::memcpy(&value, source, sizeof value);
         if (!(value >= 0.0 && value <= 4294967295.0) || value != static_cast<double>(static_cast<uint64_t>(value)))
         {
            recordStatus(status, kStatusUnsupportedItemDataType, kFile, __LINE__);
            return false;
         }
         packed = static_cast<uint64_t>(value);
         return true;
      }
   }

   template <class T>
   tDigitalItem<T>::tDigitalItem(const tCaseInsensitiveBasicString& itemName,
                                 const tCaseInsensitiveBasicString& itemProjectURL, tChannelType itemChannelType,
                                 tTaskManager* owningTaskManager, tDigitizer* owningDigitizer,
                                 nPAL::iSync* managerLock)
      : tItem(itemName, itemProjectURL, itemChannelType, owningTaskManager, owningDigitizer),
        linesLock(managerLock),
        bufferIndex(0),
        lineCount(0)
   {
   }

   template <class T>
   tDigitalItem<T>::~tDigitalItem() = default;

   template <class T>
   void tDigitalItem<T>::setBufferIndex(uint32_t dimension, uint32_t value, tStatus2& status)
   {
      if (status.isFatal()) return;
      switch (dimension)
      {
         case 0:
            bufferIndex = value;
            return;
         case 1:
            // The count follows the buffer, so the two never disagree.
            if (!allocateOrRecord(status, {kFile, __LINE__}, [&]() QV_REQUIRES(linesLock) { lines.resize(value, 0); }))
            {
               return;
            }
            lineCount.store(value, std::memory_order_release);
            return;
         default:
            recordStatus(status, kStatusInvalidBufferDimension, nOrigin::kDigitalBufferIndexDimension);
            return;
      }
   }

   template <class T>
   uint32_t tDigitalItem<T>::getBufferIndex(uint32_t dimension, tStatus2& status)
   {
      if (status.isFatal()) return 0;
      switch (dimension)
      {
         case 0: return bufferIndex;
         case 1: return lineCount.load(std::memory_order_acquire);
         default:
            recordStatus(status, kStatusInvalidBufferDimension, nOrigin::kDigitalBufferIndexQueryDimension);
            return 0;
      }
   }

   template <class T>
   void tDigitalItem<T>::read(tItemDataType dataType, void* destination, uint32_t& count, tStatus2& status)
   {
      if (status.isFatal()) return;
      // The byte calls get one byte per line; ReadItemF64, the call of items
      // added with the F64 data type, gets the lines packed into one number.
      const bool packed = callElement(dataType) == tCallElement::kF64;
      if (!packed && !callMoves(dataType, tCallElement::kByte, status)) return;
      if (packed && count == 0)
      {
         recordStatus(status, kStatusItemBufferTooSmall, kFile, __LINE__);
         return;
      }
      const uint32_t capacity = count;
      // Held across the refresh and the copy: the reader thread may be
      // reading the driver into these very lines.
      nPAL::tSyncGuard guard(linesLock, status);
      if (status.isFatal()) return;
      if (taskManager != nullptr) taskManager->readDigital(this, lines, status);
      if (status.isFatal()) return;

      if (packed)
      {
         const double value = static_cast<double>(packLines(lines));
         std::memcpy(destination, &value, sizeof value);
         count = 1;
         return;
      }
      // Never more than the caller's storage holds: what fits is copied and
      // the shortfall is an error.
      const uint32_t available = static_cast<uint32_t>(lines.size());
      const uint32_t copied = std::min(available, capacity);
      if (copied != 0) std::memcpy(destination, lines.data(), copied);
      count = copied;
      if (copied < available) recordStatus(status, kStatusItemBufferTooSmall, kFile, __LINE__);
   }

   template <class T>
   void tDigitalItem<T>::write(tItemDataType dataType, const void* source, uint32_t& count, tStatus2& status)
   {
      if (status.isFatal()) return;
      // The byte calls give one byte per line; WriteItemF64 gives the lines
      // packed into one number (line 0 least significant).
      const bool packed = callElement(dataType) == tCallElement::kF64;
      if (!packed && !callMoves(dataType, tCallElement::kByte, status)) return;
      uint64_t packedLines = 0;
      if (packed && !unpackableValue(source, count, packedLines, status)) return;
      const uint32_t newCount = packed ? lineCount.load(std::memory_order_acquire) : count;
      tByteVector newLines;
      if (!allocateOrRecord(status, {kFile, __LINE__}, [&] { newLines.resize(newCount); })) return;
      const uint8_t* bytes = static_cast<const uint8_t*>(source);
      for (uint32_t line = 0; line < newCount; ++line)
      {
         newLines[line] = packed ? ((line < 32 && ((packedLines >> line) & 1) != 0) ? 1 : 0) : (bytes[line] != 0 ? 1 : 0);
      }

      {
         nPAL::tSyncGuard guard(linesLock, status);
         if (status.isFatal()) return;
         if (newLines.size() != lineCount.load(std::memory_order_acquire))
         {
            recordStatus(status, nTarvex::kStatusWrongLineCount, nOrigin::kDigitalWriteLineCount);
            return;
         }
         // A digital input's manager sends nothing: only the stored lines change.
         if (taskManager != nullptr) taskManager->writeDigital(this, newLines, status);
         if (status.isFatal()) return;
         // In place: the driver may hold the storage's address.
         std::copy(newLines.begin(), newLines.end(), lines.begin());
      }
      // Outside the lock, with the bytes just stored (lines may change again
      // under a poll as soon as the lock is released); a packed write hears
      // of its number.
      if (packed)
      {
         const double value = static_cast<double>(packedLines);
         notify(dataType, &value, 1, status);
         return;
      }
      notify(dataType, newLines.data(), static_cast<uint32_t>(newLines.size()), status);
   }

   template <class T>
   void tDigitalItem<T>::publishValue(tStatus2& status)
   {
      // A failed poll reaches the callback every time and leaves the record
      // of the last report alone.
      if (status.isNotFatal())
      {
         if (publishedLines.size() == lines.size() && std::equal(lines.begin(), lines.end(), publishedLines.begin()))
         {
            return;
         }
         // The record grows only the first time (no allocation in later
         // polls). Without room for it the value is still reported, and the
         // next poll compares again.
         (void)nPAL::attempt([&]() QV_REQUIRES(linesLock) { publishedLines.assign(lines.begin(), lines.end()); });
      }
      report(status);
   }

   template <class T>
   const tByteVector* tDigitalItem<T>::getLineBuffer(tStatus2&)
   {
      return &lines;
   }

   template <class T>
   uint32_t tDigitalItem<T>::getNumElements(tStatus2&)
   {
      return lineCount.load(std::memory_order_acquire);
   }

   // ---- What each instance reports ------------------------------------------

   template <>
   void tDigitalItem<uint32_t>::report(tStatus2& status)
   {
      // The value of a failed poll carries no meaning.
      const double value = status.isFatal() ? 0.0 : static_cast<double>(packLines(lines));
      notify(kItemDataTypeF64, &value, 1, status);
   }

   template <>
   void tDigitalItem<bool>::report(tStatus2& status)
   {
      // A channel without lines has no line 0 to be set.
      const bool value = !lines.empty() && lines[0] != 0;
      notify(kItemDataTypeBool, &value, 1, status);
   }

   template <>
   void tDigitalItem<tByteVector>::report(tStatus2& status)
   {
      // Items added for one Bool per line report bytes as well.
      notify(kItemDataType1DU8, lines.data(), static_cast<uint32_t>(lines.size()), status);
   }

   template class tDigitalItem<uint32_t>;
   template class tDigitalItem<bool>;
   template class tDigitalItem<tByteVector>;

   tItem* newDigitalItem(tItemDataType dataType, const tCaseInsensitiveBasicString& itemName,
                         const tCaseInsensitiveBasicString& itemProjectURL, tChannelType itemChannelType,
                         tTaskManager* owningTaskManager, tDigitizer* owningDigitizer, nPAL::iSync* managerLock,
                         const char* managerSourceFile, tStatus2& status) noexcept
   {
      if (status.isFatal()) return nullptr;
      switch (dataType)
      {
         case kItemDataTypeF64:
            return nPAL::newObject<tDigitalItem<uint32_t>>(status, itemName, itemProjectURL, itemChannelType,
                                                          owningTaskManager, owningDigitizer, managerLock);
         case kItemDataTypeBool:
            return nPAL::newObject<tDigitalItem<bool>>(status, itemName, itemProjectURL, itemChannelType,
                                                      owningTaskManager, owningDigitizer, managerLock);
         case kItemDataType1DU8:
         case kItemDataType1DBool:
            return nPAL::newObject<tDigitalItem<tByteVector>>(status, itemName, itemProjectURL, itemChannelType,
                                                             owningTaskManager, owningDigitizer, managerLock);
         default:
            recordStatus(status, kStatusUnsupportedItemDataType, managerSourceFile, __LINE__);
            return nullptr;
      }
   }
}
