/*
 * Keeps one state per physical channel name in a process-wide table and publishes counter pulses
 * through the state's atomics. The table's mutex guards lookups and insertions only; once a caller
 * has the pointer, it works on the atomics without the lock. That relies on entries never being
 * removed, and a reset therefore clears values in place.
 */
#include "platform/tarvex/signals/tPhysicalChannelState.h"


#include "platform/services/tMutex.h"
#include "platform/services/nPALContainers.h"

namespace nTarvex
{
   namespace
   {
      struct tTable
      {
         nPAL::tMutex mutex;
         nPAL::tMap<tCaseInsensitiveBasicString, tPhysicalChannelState*> states QV_GUARDED_BY(mutex);
      };

      // Never destroyed: task channels keep pointers to the states.
      tTable& table()
      {
         static tTable* instance = new tTable();
         return *instance;
      }

      uint64_t bitsOf(double value) noexcept
      {
         uint64_t bits;
         std::memcpy(&bits, &value, sizeof bits);
         return bits;
      }
   }

   double tPhysicalChannelState::generatedFrequency() const noexcept
   {
      // The flag is read first: seeing it true guarantees that the pulse stored before it in
      // startGenerating is visible too.
      if (!generating.load(std::memory_order_acquire)) return 0.0;
      const uint64_t ticks = pulseTicks.load(std::memory_order_acquire);
      const uint64_t bits = pulseTimebaseBits.load(std::memory_order_acquire);
      double timebase;
      std::memcpy(&timebase, &bits, sizeof timebase);
      // The sum is taken in 64 bits so that two large counts cannot wrap. 50000 high and 50000 low
      // ticks at 100 MHz give 1000 Hz.
      const uint64_t period = (ticks & 0xFFFFFFFFu) + (ticks >> 32);
      return period == 0 ? 0.0 : timebase / static_cast<double>(period);
   }

   void tPhysicalChannelState::updatePulse(uint32_t highTicks, uint32_t lowTicks, double timebaseHz) noexcept
   {
      // The timebase goes first, so a reader that sees the new ticks, which it loads first, does
      // not pair them with the older timebase.
      pulseTimebaseBits.store(bitsOf(timebaseHz), std::memory_order_release);
      pulseTicks.store(uint64_t{highTicks} | (uint64_t{lowTicks} << 32), std::memory_order_release);
   }

   void tPhysicalChannelState::startGenerating(uint32_t highTicks, uint32_t lowTicks, double timebaseHz) noexcept
   {
      updatePulse(highTicks, lowTicks, timebaseHz);
      generating.store(true, std::memory_order_release);
   }

   void tPhysicalChannelState::resetValues() noexcept
   {
      analogOutputBits.store(0, std::memory_order_release);
      digitalLevels.store(0, std::memory_order_release);
      pulseTicks.store(0, std::memory_order_release);
      pulseTimebaseBits.store(0, std::memory_order_release);
      // A reader that still finds the flag set after the ticks were cleared gets a period of 0 and
      // reports 0 Hz.
      generating.store(false, std::memory_order_release);
   }

   tPhysicalChannelState* tPhysicalChannelTable::findOrCreate(const tCaseInsensitiveBasicString& name)
   {
      tTable& t = table();
      // Held from the lookup to the insertion, so two threads asking for the same new name get the
      // same state.
      nPAL::tMutexGuard lock(t.mutex);
      if (const auto found = t.states.find(name); found != t.states.end()) return found->second;
      void* memory = nPAL::_memNewUsingCRT(sizeof(tPhysicalChannelState), 0, nullptr);
      if (memory == nullptr) throw std::bad_alloc();
      auto* state = ::new (memory) tPhysicalChannelState();
      try
      {
         state->name = name;
         t.states.emplace(name, state);
      }
      catch (...)
      {
         // The memory came from the platform allocator, so the state is destroyed by hand and
         // given back there; a plain delete would not match.
         state->~tPhysicalChannelState();
         nPAL::_memDelete(memory);
         throw;
      }
      return state;
   }

   tPhysicalChannelState* tPhysicalChannelTable::find(const tCaseInsensitiveBasicString& name) noexcept
   {
      tTable& t = table();
      nPAL::tMutexGuard lock(t.mutex);
      const auto found = t.states.find(name);
      return found != t.states.end() ? found->second : nullptr;
   }

   void tPhysicalChannelTable::resetValues() noexcept
   {
      tTable& t = table();
      nPAL::tMutexGuard lock(t.mutex);
      for (auto& entry : t.states) entry.second->resetValues();
   }
}
