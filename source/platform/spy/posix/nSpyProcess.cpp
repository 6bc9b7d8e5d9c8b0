/*
 * Supplies the process identifier on POSIX systems by asking getpid.
 */
#include "platform/spy/nSpyProcess.h"

#include <unistd.h>

namespace nSpyLog::nProcess
{
   uint32_t currentId() noexcept
   {
      return static_cast<uint32_t>(::getpid());
   }
}
