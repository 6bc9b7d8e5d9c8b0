/*
 * Copies value changes into fixed-size samples and passes them from the pushing threads to a taker
 * through a vector and a map that holds one latest sample per slot. Values go to the vector until
 * it holds the capacity of them, then to the map; control entries go to the vector uncounted. A
 * take empties both, vector first, which opens the vector to values again. One mutex guards all of
 * this state.
 */
#include "tSampleQueue.h"

#include <algorithm>
#include <cstring>

namespace nQVGateway
{
   namespace
   {
      // A size of 0 marks a type whose elements are not copied: value() then leaves count at 0.
      uint32_t elementSize(nQVSRVR100::tItemDataType dataType)
      {
         switch (dataType)
         {
            case nQVSRVR100::kItemDataTypeF64:
            case nQVSRVR100::kItemDataTypePulseTimeF64:
            case nQVSRVR100::kItemDataTypePulseFrequencyF64: return sizeof(double);
            case nQVSRVR100::kItemDataTypeBool:
            case nQVSRVR100::kItemDataType1DBool: return sizeof(bool);
            case nQVSRVR100::kItemDataType1DU8: return sizeof(uint8_t);
            case nQVSRVR100::kItemDataType1DU32: return sizeof(uint32_t);
            default: return 0;
         }
      }
   }

   tSample tSample::value(uint32_t slot, nQVSRVR100::tItemDataType dataType, const void* data, uint32_t count,
                          const tStatus2& status)
   {
      tSample sample;
      sample.slot = slot;
      sample.dataType = dataType;
      sample.status = status;
      sample.time = std::chrono::system_clock::now();
      const uint32_t size = elementSize(dataType);
      if (data != nullptr && size != 0)
      {
         // Cut to whole elements: 64 / 8 keeps at most 8 doubles, so a count of 10 is stored as 8.
         sample.count = std::min(count, kMaximumBytes / size);
         std::memcpy(sample.data, data, static_cast<size_t>(sample.count) * size);
      }
      return sample;
   }

   tSampleQueue::tSampleQueue(size_t capacity) : _capacity(std::max<size_t>(capacity, 1))
   {
      const nPAL::tMutexGuard guard(_mutex);
      _queue.reserve(_capacity);
   }

   void tSampleQueue::push(tSample&& sample)
   {
      {
         const nPAL::tMutexGuard guard(_mutex);
         // Compares _values, not the vector's size, so control entries use up no capacity.
         if (_values < _capacity)
         {
            _queue.push_back(std::move(sample));
            ++_values;
         }
         else
         {
            // With capacity 2, four quick values of slot 7 put two in the vector and the third
            // here; the fourth replaces the third and counts as one drop.
            auto [entry, inserted] = _pending.try_emplace(sample.slot);
            if (!inserted) ++_dropped;
            entry->second = std::move(sample);
         }
      }
      _ready.notify_one();
   }

   void tSampleQueue::pushControl(tSample&& sample)
   {
      {
         const nPAL::tMutexGuard guard(_mutex);
         if (sample.kind == tSample::tKind::kClear || sample.kind == tSample::tKind::kRetire)
         {
            // A value still pending for a slot that is given up would bring
            // its retained message back.
            if (_pending.erase(sample.slot) != 0) ++_dropped;
         }
         _queue.push_back(std::move(sample));
      }
      _ready.notify_one();
   }

   void tSampleQueue::take(std::vector<tSample>& out, std::chrono::milliseconds timeout)
   {
      out.clear();
      nPAL::tMutexGuard guard(_mutex);
      const auto deadline = std::chrono::steady_clock::now() + timeout;
      while (!_woken && _queue.empty() && _pending.empty())
      {
         if (guard.waitUntil(_ready, deadline)) break;
      }
      _woken = false;
      // The two vectors trade places, so that both keep their capacity and
      // pushes do not allocate.
      _queue.swap(out);
      _values = 0;
      for (auto& [slot, sample] : _pending) out.push_back(std::move(sample));
      _pending.clear();
   }

   void tSampleQueue::wake()
   {
      {
         const nPAL::tMutexGuard guard(_mutex);
         // The flag stays set until the next take, so a wake that comes before the wait is not
         // lost.
         _woken = true;
      }
      _ready.notify_one();
   }

   uint64_t tSampleQueue::dropped() const
   {
      const nPAL::tMutexGuard guard(_mutex);
      return _dropped;
   }
}
