// Shared constant values of the framework.
#pragma once

#include "qvsrvru/tarvex/nTarvexTypes.h"
#include "qvsrvru/tarvex/tarvexExport.h"

namespace nTarvex
{
   class TARVEX_API tConstCache
   {
   public:
      static const tCaseInsensitiveBasicString& emptyStrW() noexcept;
      // An empty channel list stands for every channel of a task.
      static const tStringList& emptyListW() noexcept;
   };
}
