// Types and numbers of the acquisition driver framework that its callers
// rely on. The framework is a simulation of an acquisition driver: devices and
// channels come from configuration store files, tasks behave as a driver's
// tasks do, and signals move with the platform clock.
#pragma once

#include <cstdint>

#include "platform/services/nPALContainers.h"
#include "platform/strings/tCaseInsensitiveBasicString.h"

namespace nTarvex
{
   using nPAL::tCaseInsensitiveBasicString;
   using tStringVector = nPAL::tVector<tCaseInsensitiveBasicString>;
   using tStringList = nPAL::tList<tCaseInsensitiveBasicString>;

   // The driver's channel types.
   using tChannelType = int32_t;
   enum : tChannelType
   {
      kChannelTypeAnalogInput = 10100,
      kChannelTypeAnalogOutput = 10102,
      kChannelTypeCounterInput = 10131,
      kChannelTypeCounterOutput = 10132,
      kChannelTypeDigitalInput = 10151,
      kChannelTypeDigitalOutput = 10153,
   };

   // Task control actions of MAPIControl.
   enum : uint32_t
   {
      kTaskActionStart = 0,
      kTaskActionStop = 1,
      kTaskActionVerify = 2,
      kTaskActionCommit = 3,
      kTaskActionReserve = 4,
      kTaskActionUnreserve = 5,
      kTaskActionAbort = 6,
   };

   // First argument of a read or write: what kind of data moves.
   enum : uint32_t
   {
      kTransferKindAnalog = 1,
      kTransferKindDigital = 2,
      kTransferKindCounter = 3,
   };

   // Scaled data formats of the scaling strategies.
   using tScaledDataFormat = uint32_t;
   enum : tScaledDataFormat
   {
      kScaledFormatF64 = 2,
      kScaledFormatCounterDutyCycleFrequency = 8,
      kScaledFormatCounterHighLowTime = 9,
      kScaledFormatCounterHighLowTicks = 10,
      kScaledFormatDigitalLineBytes = 17,
   };

   // Attribute identifiers.
   enum : uint32_t
   {
      kAttributeDOInvertLines = 0x1133,
      kAttributeCOPulseHighTicks = 0x1169,
      kAttributeCOPulseLowTicks = 0x1171,
      kAttributeCOPulseDutyCycle = 0x1176,
      kAttributeCOPulseFrequency = 0x1178,
      kAttributeReadTimeout = 0x1224,
      kAttributeSampleQuantityMode = 0x1300,
      kAttributeSampleTimingType = 0x1347,
      kAttributeReadChannelsToRead = 0x1823,
      kAttributeCOOutputType = 0x18B5,
      kAttributeCOPulseHighTime = 0x18BA,
      kAttributeCOPulseLowTime = 0x18BB,
      kAttributeDINumLines = 0x2178,
      kAttributeDONumLines = 0x2179,
   };

   // Values of the timing and counter output attributes.
   enum : int32_t
   {
      kSampleTimingOnDemand = 10390,
      kSampleTimingImplicit = 10451,
      kSampleModeFinite = 10178,
      kSampleModeContinuous = 10123,
      kSampleModeHardwareTimedSinglePoint = 12522,
      kCOOutputFrequency = 10119,        // pulses given by frequency and duty cycle
      kCOOutputTicks = 10268,            // pulses given in timebase ticks
      kCOOutputTime = 10269,             // pulses given by high and low time
   };

   // Storage classes and attributes of the configuration store.
   enum : uint32_t
   {
      kStorageClassDevice = 14798,       // a device that acquires its own channels
      kStorageClassModule = 14803,       // a module in a carrier; attribute 9511 names the carrier device
      kStorageClassAccessory = 14806,    // an accessory; its parent's attribute 9535 names the device
      kStorageClassChassis = 14810,      // a chassis or network enclosure that an alias stands for
      kStorageClassAlias = 14811,        // an alias; attribute 10679 names the chassis it stands for
      kStorageClassConnector = 14808,    // a connector or cable of a device, parent of accessories
      kStorageAttributeProductType = 9501,    // the product name of a device, module or accessory
      kStorageAttributeCarrierDevice = 9511,
      kStorageAttributeConnectedDevice = 9535,
      kStorageAttributeAliasTarget = 10679,
      kStorageAttributeUnavailable = 10685,   // non-zero: reserved by another host, or disabled
   };
}
