// tStatusRecord: the platform's fixed-size plain status structure, used where
// code that holds no tStatus2 must report an error (for example the string
// conversions). It carries a code, a component of at most 9 characters, a
// source file name of at most 100 characters and a line number.
#pragma once

#include <cstdint>

#include "qvsrvru/qvPlatformExport.h"
#include "qvsrvru/tStatus2.h"

namespace nPAL
{
   struct QVPAL_API tStatusRecord
   {
      static constexpr uint32_t kComponentSize = 10;
      static constexpr uint32_t kSourceFileSize = 101;

      int32_t code = 0;
      char component[kComponentSize] = {};
      char sourceFile[kSourceFileSize] = {};
      int32_t line = 0;

      // Takes the code by the merge rule; when it is taken, copies the
      // component (cut to 9 characters) and the file name (a name longer than
      // 100 characters becomes its first 49, "..", and its last 49), and the line.
      void fill(int32_t newCode, const char* newComponent, const char* newSourceFile, int32_t newLine) noexcept;

      // Starts from a status: its code, component, file and line.
      static tStatusRecord fromStatus(const tStatus2& status) noexcept;

      // Copies this record's code into the status by the merge rule.
      void mergeInto(tStatus2& status) const noexcept;
   };
}
