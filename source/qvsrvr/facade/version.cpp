// The version range of the library and the description of statuses.
#include "qvsrvru/version.h"

#include "qvsrvr/facade/nModuleVersion.h"
#include "qvsrvr/registry/tStringItemAdder.h"
#include "platform/services/nCheck.h"
#include "platform/services/tTrace.h"
#include "platform/status/tStatusMerge.h"
#include "qvsrvru/tarvex/nTarvexDiagnostics.h"

namespace nQVSRVR100
{
   namespace
   {
      constexpr const char* kCheckCondition = "CHECK(palStatusIsNonfatal(status))";

      // Two ranges fit when they share at least one version. With an installed range of 5 to 9, a
      // caller's 3 to 4 is too old, 10 to 12 too new, and 8 to 12 passes because 8 and 9 are
      // shared. The empty range is tested first: a current of 4 with an oldest of 6 would
      // otherwise be reported as too old.
      int32_t compareRanges(uint32_t callerCurrent, uint32_t callerOldest) noexcept
      {
         if (callerCurrent < callerOldest) return nPAL::kStatusVersionRangeEmpty;
         if (callerCurrent < kOldestCompatibleVersion) return nPAL::kStatusVersionTooOld;
         if (callerOldest > kCurrentVersion) return nPAL::kStatusVersionTooNew;
         return 0;
      }

      // The failure goes to the platform's checks and trace, never to the
      // caller beyond its status.
      void reportIncompatibility(const nPAL::tSSVersion& callerCurrent, const nPAL::tSSVersion& callerOldest,
                                 int32_t status, const char* component) noexcept
      {
         // One line value serves the check, the notification and the trace prefix, so that all
         // three name the same place.
         const int32_t line = component == nullptr ? 107 : 119;
         // When the check declines, the trace is skipped too; the caller's status already holds
         // the code.
         if (!nPAL::evalCheck(nPAL::tCheckSeverity::kWarning, kComponent, "version", line, kCheckCondition)) return;
         nPAL::notificationAction(nPAL::tCheckSeverity::kWarning, kComponent, "version", line, kCheckCondition);
         nPAL::continuationAction(nPAL::tCheckSeverity::kWarning);

         char callerCurrentText[16];
         char callerOldestText[16];
         char currentText[16];
         char oldestText[16];
         callerCurrent.toString(callerCurrentText, sizeof callerCurrentText);
         callerOldest.toString(callerOldestText, sizeof callerOldestText);
         nPAL::tSSVersion(kCurrentVersion).toString(currentText, sizeof currentText);
         nPAL::tSSVersion(kOldestCompatibleVersion).toString(oldestText, sizeof oldestText);

         nPAL::tTrace& trace = nPAL::tTrace::getInstance().putPrefix(kComponent, "version", line);
         // A null component must not reach a %s, hence a message of its own without a name.
         if (component == nullptr)
         {
            // Ranges print oldest first, the reverse of the parameter order.
            trace.putf("version check failed with status = %d. The calling component desires the range %s - %s "
                       "however the installed range is %s - %s",
                       static_cast<int>(status), callerOldestText, callerCurrentText, oldestText, currentText);
         }
         else
         {
            trace.putf("version check failed with status = %d. Component '%s' desires the range %s - %s however "
                       "the installed range is %s - %s",
                       static_cast<int>(status), component, callerOldestText, callerCurrentText, oldestText,
                       currentText);
         }
         trace.endl();
      }
   }

   // The status is neither read nor changed, so an earlier error doesn't keep the version from
   // being returned.
   nPAL::tSSVersion getCurrentVersion(int32_t&)
   {
      return nPAL::tSSVersion(kCurrentVersion);
   }

   nPAL::tSSVersion getOldestCompatibleVersion(int32_t&)
   {
      return nPAL::tSSVersion(kOldestCompatibleVersion);
   }

   void compareVersion(const nPAL::tSSVersion& callerCurrent, const nPAL::tSSVersion& callerOldest, int32_t& status,
                       const char* component)
   {
      // An earlier error is kept and not reported as a version failure. Past this line, a negative
      // status can only come from the merge below.
      if (status < 0) return;
      nPAL::mergeCode(status, compareRanges(callerCurrent.value, callerOldest.value));
      if (status < 0) reportIncompatibility(callerCurrent, callerOldest, status, component);
   }

   // The description is collected in a local string first and then handed to the host's adder in a
   // single call, whatever code the status holds.
   void GetTarvexErrorDescription(const tStatus2& status, iTarvexItemAdder<const unsigned short*>& adder)
   {
      tCaseInsensitiveBasicString text;
      tStringItemAdder receiver(text);
      {
         const tStatus2 copy(status);   // shares the description
         nTarvex::status2ToString(copy, 0, receiver);
      }
      // The host's adder gets a status of its own; what it records goes nowhere.
      tStatus2 local;
      // The characters belong to text, which is destroyed on return, so the adder can use the
      // pointer only during the call.
      const unsigned short* characters = text.asUnsignedShort();
      adder.add(characters, local);
   }
}
