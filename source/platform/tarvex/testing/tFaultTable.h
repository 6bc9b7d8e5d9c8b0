// tFaultTable: the faults a test has armed. A fault names a channel (by its
// global or its physical name, without regard to case) and hits the task
// that holds it: refusing the channel at add, verify or reserve, failing
// reads, writes or starts, taking the task's reader or writer away, or
// reversing the order in which the task's writer takes its channels. When
// nothing is armed, checking costs one relaxed atomic load.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/tarvex/store/tChannelRecord.h"

namespace nTarvex
{
   enum class tFaultKind : uint8_t
   {
      kRefuseAdd,
      kRefuseVerify,
      kRefuseReserve,
      kFailRead,
      kFailWrite,
      kFailStart,
      kLackReader,
      kLackWriter,
      kReverseWriteOrder,   // the task takes its output channels in reverse task order
   };

   class tFaultTable
   {
   public:
      static bool armed() noexcept { return gArmed.load(std::memory_order_relaxed) != 0; }

      // count 0: until cleared. An empty channel name hits every channel
      // (used for starts).
      static void arm(tFaultKind kind, const char* channelUTF8, uint32_t count, int32_t code);
      static void clear() noexcept;
      // Takes out the faults of this kind armed for exactly this channel name.
      static void disarm(tFaultKind kind, const char* channelUTF8);

      // Uses up one occurrence of a matching fault; its code, or 0 when none.
      static int32_t take(tFaultKind kind, const tChannelRecord& channel) noexcept;
      // Whether a matching fault is armed (without using it up).
      static bool matches(tFaultKind kind, const tChannelRecord& channel) noexcept;

      static void setDisagreement(uint32_t identifier, bool on);
      static bool disagrees(uint32_t identifier) noexcept;

   private:
      static std::atomic<uint32_t> gArmed;
   };
}
