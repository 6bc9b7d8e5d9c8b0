// tPhysicalChannelState: what one physical channel of a simulated device holds
// between tasks: which task has reserved it, the value last written to an
// analog output, the line levels of a digital output, and the pulse a counter
// output generates. Tasks of any thread reach it through atomics, so reads of
// looped-back signals take no lock. States live as long as the process; a
// reset puts their values back.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "qvsrvru/tarvex/nTarvexTypes.h"

namespace nTarvex
{
   class tSimTask;

   struct tPhysicalChannelState
   {
      tCaseInsensitiveBasicString name;                 // set at creation, then constant
      std::atomic<tSimTask*> owner{nullptr};            // the task that has reserved the channel
      std::atomic<uint64_t> analogOutputBits{0};        // the F64 last written, as bits
      std::atomic<uint64_t> digitalLevels{0};           // line k is bit k
      std::atomic<uint64_t> pulseTicks{0};              // high ticks (bits 0-31), low ticks (bits 32-63)
      std::atomic<uint64_t> pulseTimebaseBits{0};       // the timebase of the pulse, F64 bits
      std::atomic<bool> generating{false};              // a counter output task runs on it

      double analogOutput() const noexcept
      {
         const uint64_t bits = analogOutputBits.load(std::memory_order_acquire);
         double value;
         std::memcpy(&value, &bits, sizeof value);
         return value;
      }
      void setAnalogOutput(double value) noexcept
      {
         uint64_t bits;
         std::memcpy(&bits, &value, sizeof bits);
         analogOutputBits.store(bits, std::memory_order_release);
      }

      // Frequency of the pulse generated now; 0 when nothing is generated.
      double generatedFrequency() const noexcept;
      void startGenerating(uint32_t highTicks, uint32_t lowTicks, double timebaseHz) noexcept;
      void updatePulse(uint32_t highTicks, uint32_t lowTicks, double timebaseHz) noexcept;

      // Back to the state of a device that was just switched on (the owner
      // stays: only a task gives its reservation back).
      void resetValues() noexcept;
   };

   // The process's physical channels by name (without regard to case).
   class tPhysicalChannelTable
   {
   public:
      // The state of the channel, made on first use; throws std::bad_alloc.
      static tPhysicalChannelState* findOrCreate(const tCaseInsensitiveBasicString& name);
      // Null when no task has used the channel yet.
      static tPhysicalChannelState* find(const tCaseInsensitiveBasicString& name) noexcept;
      static void resetValues() noexcept;
   };
}
