// Types, codes and helpers shared by the classes of the library.
#pragma once

#include <cstdint>
#include <utility>

#include "qvsrvru/tIOManager.h"
#include "qvsrvru/tStatus2.h"
#include "platform/services/nPALContainers.h"
#include "platform/services/nPALMemory.h"
#include "platform/services/nThreadSafety.h"
#include "platform/strings/tCaseInsensitiveBasicString.h"

namespace nQVSRVR100
{
   using nPAL::tCaseInsensitiveBasicString;
   using tByteVector = nPAL::tVector<uint8_t>;

   inline constexpr const char* kComponent = "qvsrvru";

   // Codes the library raises.
   enum : int32_t
   {
      kStatusInvalidItemHandle = -225501,
      kStatusUnsupportedChannelType = -225505,
      kStatusInvalidBufferDimension = -225506,
      kStatusServerRateOutOfRange = -225509,
      kStatusItemNotInTaskManager = -225510,
      kStatusProjectMismatch = -225511,
      kStatusStateChangedWithoutCause = -225512,
      kStatusCallbackAlreadyAttached = -225513,
      kStatusUnsupportedItemDataType = -225514,
      kStatusItemBufferTooSmall = -225515,
      kStatusInstanceNotOpen = -225516,   // a call of the C interface without an open instance
      kStatusProjectURLEmpty = -225517,
      kStatusProjectQueueFull = -225518,
      kStatusUnknownCatalogueChannelType = -50150,
      kStatusOutOfMemory = -50352,
      kStatusChannelNotInTask = -200486,
      kStatusDeviceUnavailable = -201003,
      kWarningItemPending = 215500,
      kWarningItemFailed = 215501,
   };

   // Where a status record says it comes from: a source file's bare name and
   // a line. The origins hosts rely on are named in nStatusOrigins.h; every
   // other record is made at {kFile, __LINE__}.
   struct tStatusOrigin
   {
      const char* file;
      int32_t line;
   };

   // Records a code of the library: component "qvsrvru", the origin's file
   // and line (by the merge rule of statuses).
   inline void recordStatus(tStatus2& status, int32_t code, const tStatusOrigin& origin) noexcept
   {
      status.setCode(code, kComponent, origin.file, origin.line);
   }
   // The same at the line that records it: recordStatus(status, code, kFile, __LINE__).
   inline void recordStatus(tStatus2& status, int32_t code, const char* sourceFile, int32_t line) noexcept
   {
      status.setCode(code, kComponent, sourceFile, line);
   }

   // Runs a step that takes memory from the platform allocator. When memory
   // ran out, records -50352 at the origin and returns false (what the step
   // had done by then stays done). The analysis does not follow the call: a
   // step that touches guarded fields names its lock, [&]() QV_REQUIRES(lock).
   template <class tStep>
   bool allocateOrRecord(tStatus2& status, const tStatusOrigin& origin, tStep&& step) noexcept
      QV_NO_THREAD_SAFETY_ANALYSIS
   {
      if (nPAL::attempt(std::forward<tStep>(step))) return true;
      recordStatus(status, kStatusOutOfMemory, origin);
      return false;
   }

   // Item states.
   enum : uint32_t
   {
      kItemStateNotInTask = 0,
      kItemStateInTask = 1,
      kItemStatePending = 2,
      kItemStateFailed = 3,
   };
}
