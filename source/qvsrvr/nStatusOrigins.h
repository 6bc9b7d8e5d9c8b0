// The origins (source file name and line) that the library's status records
// must carry. Hosts, their logs and their support staff tell failures apart by
// them, so each one below is part of the library's interface and keeps its
// value however the code around it moves. Every other record names its own
// source file and the line that records it: {kFile, __LINE__}.
#pragma once

#include "qvsrvr/nQVSRVRTypes.h"

namespace nQVSRVR100::nOrigin
{
   // A record with neither file nor line: a catalogue or project channel list
   // that could not be reserved.
   inline constexpr tStatusOrigin kNone{"", 0};

   // ---- Handles and items ---------------------------------------------------
   inline constexpr tStatusOrigin kAttachToNoItem{"tItemHandle", 116};
   inline constexpr tStatusOrigin kReadThroughNoItem{"tItemHandle", 152};
   inline constexpr tStatusOrigin kWriteThroughNoItem{"tItemHandle", 169};
   inline constexpr tStatusOrigin kElementCountOfNoItem{"tItemHandle", 252};
   inline constexpr tStatusOrigin kCallbackAlreadyAttached{"tItem", 71};
   inline constexpr tStatusOrigin kStateChangedWithoutCause{"tItem", 218};
   inline constexpr tStatusOrigin kServerRateOutOfRange{"tServerRateItem", 149};

   // ---- The registry: adding and removing items -------------------------------
   inline constexpr tStatusOrigin kServerRateItemNotListed{"tIOManagerImpl", 515};
   inline constexpr tStatusOrigin kDeviceNameNotAllocated{"tIOManagerImpl", 533};
   inline constexpr tStatusOrigin kItemNotListed{"tIOManagerImpl", 556};
   inline constexpr tStatusOrigin kEndpointNameNotCopied{"tIOManagerImpl", 639};
   inline constexpr tStatusOrigin kAliasTargetNotCopied{"tIOManagerImpl", 656};
   inline constexpr tStatusOrigin kCarrierNameNotCopied{"tIOManagerImpl", 695};
   inline constexpr tStatusOrigin kConnectedDeviceNameNotCopied{"tIOManagerImpl", 745};
   inline constexpr tStatusOrigin kDeviceUnavailable{"tIOManagerImpl", 780};
   inline constexpr tStatusOrigin kEndpointUnavailable{"tIOManagerImpl", 797};
   inline constexpr tStatusOrigin kRemoveOfUnregisteredItem{"tIOManagerImpl", 946};
   inline constexpr tStatusOrigin kUnknownCatalogueChannelType{"tIOManagerImpl", 1026};

   // ---- The registry: the configuration file ----------------------------------
   inline constexpr tStatusOrigin kSettingLineNotCopied{"tIOManagerImpl", 1569};
   inline constexpr tStatusOrigin kSettingKeyNotCopied{"tIOManagerImpl", 1575};
   inline constexpr tStatusOrigin kSettingValueNotCopied{"tIOManagerImpl", 1578};

   // ---- Digitizers and task managers ------------------------------------------
   inline constexpr tStatusOrigin kUnsupportedChannelType{"tDigitizer", 144};
   inline constexpr tStatusOrigin kProjectMismatch{"tTaskManager", 228};
   inline constexpr tStatusOrigin kItemNotInTaskManager{"tTaskManager", 291};
   inline constexpr tStatusOrigin kChannelQueued{"tTaskManager", 442};
   inline constexpr tStatusOrigin kChannelTakenOutOfTask{"tTaskManager", 775};

   // ---- Analog items -----------------------------------------------------------
   inline constexpr tStatusOrigin kAnalogBufferIndexDimension{"tAnalogItem", 70};
   inline constexpr tStatusOrigin kAnalogBufferIndexQueryDimension{"tAnalogItem", 96};
   inline constexpr tStatusOrigin kAnalogItemPending{"tAnalogItem", 174};
   inline constexpr tStatusOrigin kAnalogItemFailed{"tAnalogItem", 185};

   // ---- Counter output items: a write of other than two values -------------------
   inline constexpr tStatusOrigin kPulseTicksCount{"tCOItem", 95};
   inline constexpr tStatusOrigin kPulseF64Count{"tCOItem", 135};

   // ---- Digital items and task managers ------------------------------------------
   inline constexpr tStatusOrigin kDigitalBufferIndexDimension{"tDigitalItem", 78};
   inline constexpr tStatusOrigin kDigitalBufferIndexQueryDimension{"tDigitalItem", 107};
   inline constexpr tStatusOrigin kDigitalWriteLineCount{"tDigitalItem", 196};
   inline constexpr tStatusOrigin kNoDigitalReader{"tTask", 32};
   inline constexpr tStatusOrigin kNoDigitalWriter{"tTask", 46};
   inline constexpr tStatusOrigin kReadLineListsNotAllocated{"tDOTaskManager", 144};
   inline constexpr tStatusOrigin kReadBuffersNotAllocated{"tDOTaskManager", 148};
   inline constexpr tStatusOrigin kReadLineCountsNotAllocated{"tDOTaskManager", 152};
   inline constexpr tStatusOrigin kWriteBuffersNotAllocated{"tDOTaskManager", 214};
   inline constexpr tStatusOrigin kWriteLineCountsNotAllocated{"tDOTaskManager", 218};
}
