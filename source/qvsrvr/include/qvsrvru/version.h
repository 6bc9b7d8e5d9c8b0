// Version compatibility and error descriptions.
//
// A host, or a component that loads the library, checks before it uses the
// library that the library's range of compatible versions meets the range it
// was built for: the two ranges are compatible when they overlap. It can also
// turn any status the library returned into its description text. None of
// these touches the item registry; they work with or without an instance of
// the facade and on any thread.
#pragma once

#include <cstdint>

#include "qvsrvru/qvsrvrExport.h"
#include "qvsrvru/tIOManager.h"
#include "qvsrvru/tSSVersion.h"
#include "qvsrvru/tStatus2.h"

namespace nQVSRVR100
{
   // The library's current version (0x1300C000) and its oldest compatible
   // version (0x0100C000). The status is neither read nor written.
   QVSRVR_API nPAL::tSSVersion getCurrentVersion(int32_t& status);
   QVSRVR_API nPAL::tSSVersion getOldestCompatibleVersion(int32_t& status);

   // Compares the caller's range (its current version and its oldest
   // compatible version) with the library's and leaves the outcome in the
   // status: 0 when they overlap, -50000 when the caller's range is empty,
   // -50253 when it ends before the library's begins, -50252 when it begins
   // after the library's ends. A status holding a warning keeps it unless the
   // outcome is an error; a status holding an error is left alone. component
   // (may be null) names the caller in the diagnostic trace.
   QVSRVR_API void compareVersion(const nPAL::tSSVersion& callerCurrent, const nPAL::tSSVersion& callerOldest,
                                  int32_t& status, const char* component);

   // Hands the description text of a status (success and warnings included)
   // to the adder, exactly once per call. The text is valid during add only.
   QVSRVR_API void GetTarvexErrorDescription(const tStatus2& status, iTarvexItemAdder<const unsigned short*>& adder);
}
