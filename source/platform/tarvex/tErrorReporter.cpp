/*
 * Turns a status into report text for the user. The status being described and localStatus are
 * separate: the second only receives failures of the reporting itself, and if it is already fatal
 * the report is left untouched.
 */
#include "qvsrvru/tarvex/nTarvexDiagnostics.h"

#include "platform/tarvex/nTarvexInternal.h"

namespace nTarvex
{
   std::string describeStatusText(const tStatus2& status, const tCaseInsensitiveBasicString* taskName, bool withPlace);

   // English is the one string pack there is; every name gets it.
   tErrorReporter::tErrorReporter(const char*) noexcept {}

   void tErrorReporter::setDebugMode(uint32_t mode) noexcept { _debugMode = mode; }

   void tErrorReporter::createErrorReport(const tStatus2& status, const tCaseInsensitiveBasicString* taskName,
                                          tCaseInsensitiveBasicString& report, tStatus2& localStatus) const
   {
      if (localStatus.isFatal()) return;
      guardAllocation(localStatus, [&] {
         report.clear();
         // Code 0 leaves the report empty, since clear() has already run.
         if (status.getCode() == 0) return;
         report = wideOfUTF8(describeStatusText(status, taskName, _debugMode != 0));
      });
   }
}
