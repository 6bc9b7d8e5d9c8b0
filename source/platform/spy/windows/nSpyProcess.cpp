/*
 * Asks Windows for the run line's pid.
 */
#include "platform/spy/nSpyProcess.h"

#include <windows.h>

namespace nSpyLog::nProcess
{
   uint32_t currentId() noexcept
   {
      // A DWORD has 32 bits, so nothing is cut.
      return static_cast<uint32_t>(::GetCurrentProcessId());
   }
}
