// Process-wide timing values of the server, one copy per loaded library and
// kept across registry instances. The configuration file sets them when a
// registry is made; the "Server Polling Rate" item changes readerPeriod at run
// time. Each is written and read as one atomic value, without a lock: a
// reader or batch thread reads its period afresh for every pause.
#pragma once

#include <atomic>
#include <cstdint>

namespace nQVSRVR100::nProcessSettings
{
   // Configured polling rate in hertz (1.0).
   extern std::atomic<double> defaultServerPollingRate;
   // Pause of every reader thread between polls, in milliseconds (1000).
   extern std::atomic<uint32_t> readerPeriod;
   // Pause of every batch item management thread, in milliseconds (1000).
   extern std::atomic<uint32_t> batchPeriod;

   // Rates are accepted from 0.001 to 1000 Hz, both included; NaN is outside.
   inline constexpr double kMinimumRate = 0.001;
   inline constexpr double kMaximumRate = 1000.0;
   constexpr bool isAcceptedRate(double rate) noexcept { return rate >= kMinimumRate && rate <= kMaximumRate; }

   // 1000 / rate milliseconds, truncated (3 Hz: 333 ms, 0.001 Hz: 1 000 000 ms).
   // The 32-bit Windows build computes in SSE2 doubles, like x86-64; x87's
   // extended precision would make 0.001 Hz give 999 999 ms.
   constexpr uint32_t periodOfRate(double rate) noexcept { return static_cast<uint32_t>(1000.0 / rate); }

   // Back to the values a freshly loaded library has (tests only).
   void resetForTesting() noexcept;
}
