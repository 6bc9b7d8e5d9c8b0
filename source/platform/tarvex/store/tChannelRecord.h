// tChannelRecord: one channel of a configuration store as the framework keeps
// it: what the store says about it (name, type, endpoint, flags, units) and
// what the simulation needs to produce its signal. Records are shared by
// sessions, channel specifications and task channels, counted, and never
// changed after parsing.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/services/nPALMemory.h"
#include "qvsrvru/tarvex/nTarvexTypes.h"

namespace nTarvex
{
   using tPlatformText = std::basic_string<char, std::char_traits<char>, nPAL::tAllocator<char>>;

   // How an analog input produces its value over time.
   enum class tSignalModel : uint8_t
   {
      kConstant,
      kSine,
      kRamp,
      kSquare,
      kTriangle,
      kNoise,
      kLoopback,   // the value last written to an analog output
   };

   // How a digital input's lines change over time.
   enum class tLinePattern : uint8_t
   {
      kStatic,
      kCounting,   // the lines count up, one step per interval
      kWalking,    // one line set, moving up one line per interval
      kLoopback,   // the lines of a digital output
   };

   enum class tCounterMeasurement : uint8_t
   {
      kEdgeCount,
      kFrequency,
      kPeriod,
   };

   struct tAnalogConfig
   {
      double minimum = -10.0;
      double maximum = 10.0;
      uint32_t resolutionBits = 0;   // 0: an ideal converter (values pass unchanged)
      tSignalModel model = tSignalModel::kConstant;
      double value = 0.0;            // constant
      double offset = 0.0;           // sine, triangle, noise (mean)
      double amplitude = 1.0;        // sine, triangle, noise
      double frequencyHz = 1.0;      // sine, triangle
      double phaseDegrees = 0.0;     // sine
      double low = 0.0;              // ramp, square
      double high = 1.0;             // ramp, square
      double periodSeconds = 1.0;    // ramp, square
      double dutyCycle = 0.5;        // square
      double intervalSeconds = 0.1;  // noise: a new value per interval
      uint32_t seed = 1;             // noise
   };

   struct tDigitalConfig
   {
      uint32_t lines = 1;
      bool invertLines = false;
      tLinePattern pattern = tLinePattern::kStatic;
      uint64_t value = 0;            // static
      double intervalSeconds = 1.0;  // counting, walking
   };

   struct tCounterInputConfig
   {
      tCounterMeasurement measurement = tCounterMeasurement::kEdgeCount;
      double edgeRateHz = 0.0;       // edges per second of the measured signal
      uint32_t initialCount = 0;
   };

   struct tCounterOutputConfig
   {
      int32_t outputType = kCOOutputFrequency;
      double timebaseHz = 100e6;
      uint32_t highTicks = 50000;
      uint32_t lowTicks = 50000;
   };

   struct tChannelRecord
   {
      tCaseInsensitiveBasicString name;
      tChannelType type = 0;
      tCaseInsensitiveBasicString endpoint;          // storage name of the carrying object
      tCaseInsensitiveBasicString physicalChannel;   // e.g. "Dev1/ai0"
      tCaseInsensitiveBasicString units;
      tCaseInsensitiveBasicString source;            // loopback source's physical channel
      bool global = true;
      bool verified = true;
      tAnalogConfig analog;
      tDigitalConfig digital;
      tCounterInputConfig counterInput;
      tCounterOutputConfig counterOutput;
      tPlatformText canonical;   // the store's text of the channel; equal records have equal text

      void addReference() const noexcept { _references.fetch_add(1, std::memory_order_relaxed); }
      // Frees the record with its last reference.
      void releaseReference() const noexcept;

   private:
      mutable std::atomic<uint32_t> _references{1};
   };

   // Deletes records through the platform allocator.
   tChannelRecord* newChannelRecord();
}
