// Checks: a condition that the code expects to hold, reported through the
// platform when it does not. evalCheck says whether a failed check is active
// (checks can be switched off per severity); only then does the caller issue
// the notification and the continuation.
#pragma once

#include <cstdint>

#include "qvsrvru/qvPlatformExport.h"

namespace nPAL
{
   enum class tCheckSeverity : uint32_t
   {
      kWarning = 0,
      kError = 1,
      kFatal = 2,
   };

   QVPAL_API bool evalCheck(tCheckSeverity severity, const char* component, const char* sourceFile, int32_t line,
                            const char* condition) noexcept;
   // Writes "CHECK failed (<severity>): <condition>" to the trace with the prefix.
   QVPAL_API void notificationAction(tCheckSeverity severity, const char* component, const char* sourceFile,
                                     int32_t line, const char* condition) noexcept;
   // Warnings and errors continue; a fatal check halts the process.
   QVPAL_API void continuationAction(tCheckSeverity severity) noexcept;

   namespace nTesting
   {
      QVPAL_API void setChecksActive(tCheckSeverity severity, bool active) noexcept;
      // Number of failed checks reported through evalCheck in the process.
      QVPAL_API uint32_t failedCheckCount() noexcept;
   }
}
