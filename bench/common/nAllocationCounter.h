// Counts the calls of the global operator new of the benchmark process, to
// show that a path allocates nothing outside the platform allocator either.
#pragma once

#include <cstdint>

namespace nQVBench
{
   uint64_t globalNewCount() noexcept;
}
