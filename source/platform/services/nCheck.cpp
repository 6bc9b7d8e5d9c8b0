/*
 * Counts failed checks, holds an on/off flag for each severity, traces a failure and aborts on a
 * fatal one. The caller drives the order: evalCheck counts the failure and returns the flag, and
 * on true the caller goes on to notificationAction and then continuationAction. The flags and the
 * counter are process-wide atomics used with relaxed ordering, as neither guards other data.
 */
#include "platform/services/nCheck.h"

#include <atomic>
#include <cstdlib>

#include "platform/services/tTrace.h"

namespace nPAL
{
   namespace
   {
      std::atomic<bool> gActive[3] = {true, true, true};
      std::atomic<uint32_t> gFailedChecks{0};

      const char* severityName(tCheckSeverity severity) noexcept
      {
         switch (severity)
         {
         case tCheckSeverity::kWarning: return "warning";
         case tCheckSeverity::kError: return "error";
         case tCheckSeverity::kFatal: return "fatal";
         }
         return "unknown";
      }

      uint32_t indexOf(tCheckSeverity severity) noexcept
      {
         const auto index = static_cast<uint32_t>(severity);
         // Values outside the enum share the fatal slot, so 7 gives index 2 and the array is never
         // overrun.
         return index < 3 ? index : 2;
      }
   }

   bool evalCheck(tCheckSeverity severity, const char*, const char*, int32_t, const char*) noexcept
   {
      // Counted before the flag is read, so switched-off checks still add to failedCheckCount.
      gFailedChecks.fetch_add(1, std::memory_order_relaxed);
      return gActive[indexOf(severity)].load(std::memory_order_relaxed);
   }

   void notificationAction(tCheckSeverity severity, const char* component, const char* sourceFile, int32_t line,
                           const char* condition) noexcept
   {
      tTrace::getInstance()
         .putPrefix(component, sourceFile, line)
         .putf("CHECK failed (%s): %s", severityName(severity), condition != nullptr ? condition : "")
         .endl();
   }

   void continuationAction(tCheckSeverity severity) noexcept
   {
      if (severity == tCheckSeverity::kFatal) std::abort();
   }

   namespace nTesting
   {
      void setChecksActive(tCheckSeverity severity, bool active) noexcept
      {
         gActive[indexOf(severity)].store(active, std::memory_order_relaxed);
      }

      uint32_t failedCheckCount() noexcept
      {
         return gFailedChecks.load(std::memory_order_relaxed);
      }
   }
}
