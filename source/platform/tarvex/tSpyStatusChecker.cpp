/*
 * Answers both questions about spying from the one capture setting; the status parameter is not
 * used.
 */
#include "qvsrvru/tarvex/nTarvexDiagnostics.h"

#include "qvsrvru/tarvex/nTarvexSettings.h"

namespace nTarvex
{
   bool tSpyStatusChecker::IsSpyPossiblyEnabled() noexcept { return nSettings::isCaptureEnabled(); }

   bool tSpyStatusChecker::IsSpyCaptureEnabled(tStatus2&) noexcept { return nSettings::isCaptureEnabled(); }
}
