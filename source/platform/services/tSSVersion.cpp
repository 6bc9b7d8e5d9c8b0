/*
 * Unpacks a version number from its bit fields and writes it as readable text, cut to the caller's
 * buffer.
 */
#include "qvsrvru/tSSVersion.h"

#include <cstdio>

namespace nPAL
{
   void tSSVersion::toString(char* buffer, size_t capacity) const noexcept
   {
      if (buffer == nullptr || capacity == 0) return;
      const unsigned major = value >> 24;
      const unsigned minor = (value >> 20) & 0xF;
      const unsigned update = (value >> 16) & 0xF;
      const unsigned phase = (value >> 12) & 0xF;
      const unsigned build = value & 0xFFF;
      char phaseLetter = 'x';
      switch (phase)
      {
      case 0x4: phaseLetter = 'd'; break;
      case 0x8: phaseLetter = 'a'; break;
      case 0xA: phaseLetter = 'b'; break;
      case 0xC: phaseLetter = 'f'; break;
      default: break;
      }
      // 0x15208005 gives 21.2.0a5: 0x15 is 21, then minor 2, update 0, phase 8 and build 5. An
      // unlisted phase prints x.
      std::snprintf(buffer, capacity, "%u.%u.%u%c%u", major, minor, update, phaseLetter, build);
   }
}
