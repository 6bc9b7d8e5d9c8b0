// tDigitalItem<T>: a digital input or digital output channel, a fixed number
// of lines. The item keeps the state of every line as one byte, 0 or 1, in
// its line buffer; its manager (tDITaskManager or tDOTaskManager) lets the
// driver read into that buffer and write from it directly, so the buffer
// stays in place between two preparations of the task and changes its length
// only when the channel joins a task (setBufferIndex(1, n)).
//
// The argument T chooses only how a change is reported to the callback:
//   uint32_t     the lines packed into a number (line 0 least significant),
//                delivered as an F64;
//   bool         the state of line 0;
//   tByteVector  all line bytes (for the one-byte-per-line data types).
// Reading, writing and the line buffer are the same for the three.
//
// A read asks the manager for the channel's current lines and copies them to
// the caller; a write sends the new lines through the manager and, when the
// driver took them, stores them and notifies. Both copy while holding the
// manager's lock, so that they never meet a driver transfer into the same
// buffer. Publishing (the digital input poll) reports the lines when they
// differ from those last reported, and every failed poll.
//
// Owned by its manager, which frees it with tItem::dispose.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/services/iSync.h"
#include "qvsrvr/facade/tItem.h"

namespace nQVSRVR100
{
   template <class T>
   class tDigitalItem final : public tItem
   {
   public:
      // managerLock is the owning manager's lock, which guards the line
      // buffers of all its items; it lives as long as the manager.
      tDigitalItem(const tCaseInsensitiveBasicString& itemName, const tCaseInsensitiveBasicString& itemProjectURL,
                   tChannelType itemChannelType, tTaskManager* owningTaskManager, tDigitizer* owningDigitizer,
                   nPAL::iSync* managerLock);
      ~tDigitalItem() override;

      // The manager's calls, made with its lock held (through tItem, which
      // the analysis does not follow to this lock).
      // Dimension 0: the position in the manager's transfer tables.
      // Dimension 1: the number of lines; resizes the line buffer (added
      // lines are 0, a count that stays the same keeps the bytes).
      void setBufferIndex(uint32_t dimension, uint32_t value, tStatus2& status) override QV_REQUIRES(linesLock);
      uint32_t getBufferIndex(uint32_t dimension, tStatus2& status) override QV_REQUIRES(linesLock);
      // One byte per line, whatever the data type. count on entry is the
      // number of bytes the destination holds; on return, the bytes copied.
      void read(tItemDataType dataType, void* destination, uint32_t& count, tStatus2& status) override;
      // count bytes, each non-zero byte a set line; count must equal the
      // number of lines.
      void write(tItemDataType dataType, const void* source, uint32_t& count, tStatus2& status) override;
      // Called by the digital input poll.
      void publishValue(tStatus2& status) override QV_REQUIRES(linesLock);
      const tByteVector* getLineBuffer(tStatus2& status) override QV_REQUIRES(linesLock);
      uint32_t getNumElements(tStatus2& status) override;

   private:
      // The value the instance reports, then the notification.
      void report(tStatus2& status) QV_REQUIRES(linesLock);

      // The owning manager's lock; not owning.
      nPAL::iSync* const linesLock;
      // Position in the manager's transfer tables.
      uint32_t bufferIndex QV_GUARDED_BY(linesLock);
      // Number of lines: written under linesLock, read by hosts without it.
      std::atomic<uint32_t> lineCount;
      // Current line states, lineCount bytes; the driver transfers into and
      // out of this storage.
      tByteVector lines QV_GUARDED_BY(linesLock);
      // The line states last reported by publishValue.
      tByteVector publishedLines QV_GUARDED_BY(linesLock);
   };

   // Constructs the instance the data type selects (uint32_t for F64, bool for
   // Bool, tByteVector for the two array types). Null when the data type has
   // no digital item (the host's data type arrives unchecked: -225514,
   // recorded under the manager's source file) or when memory ran out
   // (-50352). Does nothing when the status holds an error.
   tItem* newDigitalItem(tItemDataType dataType, const tCaseInsensitiveBasicString& itemName,
                         const tCaseInsensitiveBasicString& itemProjectURL, tChannelType itemChannelType,
                         tTaskManager* owningTaskManager, tDigitizer* owningDigitizer, nPAL::iSync* managerLock,
                         const char* managerSourceFile, tStatus2& status) noexcept;

   // The three ways of reporting (tDigitalItem.cpp).
   template <>
   void tDigitalItem<uint32_t>::report(tStatus2& status);
   template <>
   void tDigitalItem<bool>::report(tStatus2& status);
   template <>
   void tDigitalItem<tByteVector>::report(tStatus2& status);

   extern template class tDigitalItem<uint32_t>;
   extern template class tDigitalItem<bool>;
   extern template class tDigitalItem<tByteVector>;
}
