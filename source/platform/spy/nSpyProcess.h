// What the capture log's run line says of the process.
#pragma once

#include <cstdint>

namespace nSpyLog::nProcess
{
   uint32_t currentId() noexcept;
}
