// tSSVersion: a 32-bit version value. Versions order as unsigned 32-bit
// numbers. The value packs major (bits 24-31), minor (20-23), update (16-19),
// phase (12-15: 4 development, 8 alpha, 0xA beta, 0xC release) and build (0-11).
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvsrvru/qvPlatformExport.h"

namespace nPAL
{
   struct QVPAL_API tSSVersion
   {
      uint32_t value = 0;

      constexpr tSSVersion() noexcept = default;
      constexpr explicit tSSVersion(uint32_t packed) noexcept : value(packed) {}

      // Text such as "19.0.0f0" (at most 15 characters and the terminating
      // zero); capacity 16 is always enough.
      void toString(char* buffer, size_t capacity) const noexcept;

      friend constexpr bool operator==(tSSVersion a, tSSVersion b) noexcept { return a.value == b.value; }
      friend constexpr bool operator<(tSSVersion a, tSSVersion b) noexcept { return a.value < b.value; }
   };
}
