// Types, codes and helpers shared by the classes of the library.
#pragma once

#include <cstdint>

#include "qvsrvru/tIOManager.h"
#include "qvsrvru/tStatus2.h"
#include "platform/services/nPALContainers.h"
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
      kStatusUnknownCatalogueChannelType = -50150,
      kStatusOutOfMemory = -50352,
      kStatusChannelNotInTask = -200486,
      kStatusDeviceUnavailable = -201003,
      kWarningItemPending = 215500,
      kWarningItemFailed = 215501,
   };

   // Records a code of the library: component "qvsrvru", the source file's
   // name and the line (by the merge rule of statuses).
   inline void recordStatus(tStatus2& status, int32_t code, const char* sourceFile, int32_t line) noexcept
   {
      status.setCode(code, kComponent, sourceFile, line);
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
