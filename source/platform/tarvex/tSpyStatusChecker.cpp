#include "platform/tarvex/nTarvexDiagnostics.h"

#include "platform/tarvex/nTarvexSettings.h"

namespace nTarvex
{
   bool tSpyStatusChecker::IsSpyPossiblyEnabled() noexcept { return nSettings::isCaptureEnabled(); }

   bool tSpyStatusChecker::IsSpyCaptureEnabled(tStatus2&) noexcept { return nSettings::isCaptureEnabled(); }
}
