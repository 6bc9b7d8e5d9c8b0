// What a task's reader and writer check alike before they move a sample:
// faults armed by a test, the buffers a strategy declared, and the width of
// a named channel. The task's lock is held by the caller.
#pragma once

#include <cstdint>

#include "qvsrvru/tStatus2.h"
#include "qvsrvru/tarvex/nTarvexTypes.h"
#include "qvsrvru/tarvex/tScalingStrategy.h"
#include "platform/tarvex/testing/tFaultTable.h"

namespace nTarvex
{
   class tSimTask;

   namespace nTransferChecks
   {
      // Takes a fault of this kind armed for any channel of the task; operation
      // names the transfer in the message ("read", "write").
      void takeArmedFault(tSimTask& task, tFaultKind kind, const char* operation, tStatus2& status);

      // Checks what a framework strategy declared about the caller's buffers
      // (channel count, values per channel) against the channels moved.
      void checkDeclaredBuffers(tSimTask& task, const iScalingStrategy& strategy, const nPAL::tVector<uint32_t>& ids,
                                tScaledDataFormat format, tStatus2& status);

      // The values one sample of the named channel occupies in the format;
      // outputsOnly refuses a channel that is not an output.
      uint32_t scaledChannelWidth(tSimTask& task, const tCaseInsensitiveBasicString& channelName,
                                  tScaledDataFormat format, bool outputsOnly, tStatus2& status);
   }
}
