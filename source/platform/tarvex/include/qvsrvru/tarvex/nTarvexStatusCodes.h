// Status codes of the driver framework, and the codes of the system and of the
// platform that the framework describes. Every code here has an English text
// in the framework's one table (nTarvexStatusCodes.cpp), which describeCode
// and status2ToString read.
#pragma once

#include <cstdint>

namespace nTarvex
{
   // Component name of the codes the framework records.
   inline constexpr const char* kComponent = "tarvex";

   enum : int32_t
   {
      // Codes of the driver that callers rely on by number.
      kStatusAttributeTypeMismatch = -89000,      // attribute missing or of another value type
      kStatusTaskWithoutReaderOrWriter = -200092, // the task has no reader (or no writer)
      kStatusPropertyNotSupported = -200452,      // the channel or reader has no such attribute
      kStatusWrongLineCount = -200463,            // a digital write with the wrong number of lines
      kStatusReadTimeout = -200474,               // no sample arrived within the read timeout
      kStatusChannelNotInTask = -200486,          // the channel is not in the task
      kStatusWrongPulseValueCount = -200524,      // a pulse write without exactly two values
      kStatusPropertyReadOnly = -200557,          // the attribute refuses values
      kStatusValuesDifferForChannels = -200657,   // per-channel values differ (several names)
      kStatusValuesDifferForTask = -200658,       // per-channel values differ (all channels)
      kStatusValuesDifferForChannel = -200659,    // per-channel values differ (one name)
      kStatusUTF8ConversionFailed = -200810,      // text could not be converted to UTF-8
      kStatusDeviceUnavailable = -201003,         // the device is reserved elsewhere or disabled
      kStatusStorageAttributeMissing = -201266,   // the storage object lacks the attribute

      // The framework's own codes.
      kStatusInvalidTask = -209001,
      kStatusTaskNameInUse = -209002,
      kStatusGlobalChannelNotFound = -209003,
      kStatusChannelNameListEmpty = -209004,
      kStatusChannelAlreadyInTask = -209005,
      kStatusChannelTypesCannotMix = -209006,
      kStatusCounterTaskHoldsOneChannel = -209007,
      kStatusChannelTypeNotSupported = -209008,
      kStatusTaskRunning = -209009,
      kStatusTaskHasNoChannels = -209010,
      kStatusInvalidTaskAction = -209011,
      kStatusResourceReserved = -209012,
      kStatusChannelNotVerified = -209013,
      kStatusAttributeValueInvalid = -209014,
      kStatusAttributeValueOutOfRange = -209015,
      kStatusCounterPulseInvalid = -209016,
      kStatusTimingNotSupported = -209017,
      kStatusTransferDoesNotFitTask = -209018,
      kStatusBufferDoesNotFitChannels = -209019,
      kStatusWriteValueOutOfRange = -209020,
      kStatusStoreNotReadable = -209021,
      kStatusStoreInvalid = -209022,
      kStatusStorageObjectNotFound = -209023,
      kStatusStorageObjectHasNoParent = -209024,
      kStatusInvalidSession = -209025,
      kStatusInvalidArgument = -209026,
      kStatusFormatNotSupported = -209027,
      kStatusStorageAttributeWrongType = -209028,
      kStatusReplayLogInvalid = -209029,
      kStatusReplayStopped = -209030,
      kStatusStoreURLNotLocal = -209031,
   };
}
