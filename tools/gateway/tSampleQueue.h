// tSampleQueue: what the library's threads hand to the gateway's publisher.
//
// The items' callbacks push value changes; they never wait for the publisher
// or the broker. The queue holds at most `capacity` value changes: a change
// that finds it full is kept as its channel's latest pending value instead,
// and the pending value it replaces is dropped and counted. The publisher
// takes the queue in order and then the pending values, so every channel's
// last value is delivered however slow the broker is, and memory stays
// bounded by the capacity and the number of channels.
//
// The gateway's own entries (a channel's topic before its first value, the
// clearing of a channel that left) are always kept.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/services/tMutex.h"

#include <qvsrvru/tIOManager.h>
#include <qvsrvru/tStatus2.h>

namespace nQVGateway
{
   struct tSample
   {
      enum class tKind : uint8_t
      {
         kValue,   // a value change of the channel in slot
         kOpen,    // slot now belongs to the channel of topic
         kClear,   // the channel of slot left: clear its retained value
         kRetire,  // slot is no longer used; the channel's retained value stays
      };
      static constexpr uint32_t kMaximumBytes = 64;   // 64 digital lines, or a pair of F64

      tKind kind = tKind::kValue;
      uint32_t slot = 0;
      nQVSRVR100::tItemDataType dataType = nQVSRVR100::kItemDataTypeF64;
      uint32_t count = 0;
      alignas(8) unsigned char data[kMaximumBytes] = {};
      tStatus2 status;
      std::chrono::system_clock::time_point time;
      std::string topic;   // kOpen

      // A value change as a callback receives it; elements beyond
      // kMaximumBytes are left out (count says how many were kept).
      static tSample value(uint32_t slot, nQVSRVR100::tItemDataType dataType, const void* data, uint32_t count,
                           const tStatus2& status);
   };

   class tSampleQueue
   {
   public:
      explicit tSampleQueue(size_t capacity);

      void push(tSample&& sample);
      void pushControl(tSample&& sample);

      // Moves what is queued into out (cleared first): the queue in order,
      // then the pending values. Waits up to timeout while there is nothing
      // and wake was not called.
      void take(std::vector<tSample>& out, std::chrono::milliseconds timeout);
      void wake();

      uint64_t dropped() const;

   private:
      const size_t _capacity;
      mutable nPAL::tMutex _mutex;
      std::condition_variable _ready;
      std::vector<tSample> _queue QV_GUARDED_BY(_mutex);
      size_t _values QV_GUARDED_BY(_mutex) = 0;
      std::unordered_map<uint32_t, tSample> _pending QV_GUARDED_BY(_mutex);
      uint64_t _dropped QV_GUARDED_BY(_mutex) = 0;
      bool _woken QV_GUARDED_BY(_mutex) = false;
   };
}
