// The library's version range and build record.
#pragma once

#include <cstdint>

#include "platform/services/tModuleAttachment.h"

namespace nQVSRVR100
{
   inline constexpr uint32_t kCurrentVersion = 0x1300C000;          // 19.0.0f0
   inline constexpr uint32_t kOldestCompatibleVersion = 0x0100C000;  // 1.0.0f0

   // Version, build date and time, module name and build configuration.
   const nPAL::tModuleBuildRecord& buildRecord() noexcept;
}
