/*
 * Replaces global operator new and delete with malloc and free, counting each new in one relaxed
 * atomic that callers read before and after the work they measure.
 */
#include "nAllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
   std::atomic<uint64_t> gNewCount{0};
}

namespace nQVBench
{
   uint64_t globalNewCount() noexcept
   {
      return gNewCount.load(std::memory_order_relaxed);
   }
}

void* operator new(std::size_t size)
{
   gNewCount.fetch_add(1, std::memory_order_relaxed);
   // malloc(0) may return null, which would look like exhaustion here.
   if (void* memory = std::malloc(size != 0 ? size : 1)) return memory;
   throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
   // Forwarding counts an array allocation exactly once.
   return ::operator new(size);
}

void operator delete(void* memory) noexcept
{
   std::free(memory);
}

void operator delete[](void* memory) noexcept
{
   std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
   std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept
{
   std::free(memory);
}
