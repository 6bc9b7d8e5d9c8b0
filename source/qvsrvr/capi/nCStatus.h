// The plain status of the C interface (qvsrvru_status) and its conversions:
// a tStatus2's code, place and recorded text copied into one, and a status
// made from one again to be described.
#pragma once

#include <cstddef>

#include "qvsrvr/nQVSRVRTypes.h"
#include "qvsrvru/qvsrvru.h"

namespace nQVSRVR100::nCStatus
{
   // Fills *plain (when not null) from the status; returns the status's code.
   int32_t fill(const tStatus2& status, qvsrvru_status* plain) noexcept;

   // Copies text into a buffer of capacity bytes (capacity > 0), cut at a
   // UTF-8 character boundary so that it fits with its terminating zero.
   void copyCut(const char* text, size_t length, char* buffer, size_t capacity) noexcept;

   // The status's description, as qvsrvru_describe_status gives it.
   size_t describe(const qvsrvru_status* plain, char* buffer, size_t capacity) noexcept;
}
