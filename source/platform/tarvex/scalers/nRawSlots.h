// The framework's raw sample buffer: one 8-byte slot per task channel and
// sample, in task order. Slots of an analog input hold converter codes (or
// the F64 of an ideal converter), of a digital channel its line levels (bit
// k for line k), of a counter input the F64 measured, of a counter output the
// high and low ticks (low and high 32 bits).
#pragma once

#include <cstdint>
#include <cstring>

#include "qvsrvru/tarvex/tScalingStrategy.h"

namespace nTarvex::nRawSlots
{
   inline uint8_t* slot(void* raw, const tRawLayout& layout, uint32_t sample, uint32_t index) noexcept
   {
      return static_cast<uint8_t*>(raw) + size_t{sample} * layout.bytesPerSample + size_t{index} * layout.bytesPerChannel;
   }

   inline uint64_t load(const uint8_t* place) noexcept
   {
      uint64_t value;
      std::memcpy(&value, place, sizeof value);
      return value;
   }

   inline void store(uint8_t* place, uint64_t value) noexcept { std::memcpy(place, &value, sizeof value); }

   inline double asDouble(uint64_t bits) noexcept
   {
      double value;
      std::memcpy(&value, &bits, sizeof value);
      return value;
   }

   inline uint64_t bitsOf(double value) noexcept
   {
      uint64_t bits;
      std::memcpy(&bits, &value, sizeof bits);
      return bits;
   }
}
