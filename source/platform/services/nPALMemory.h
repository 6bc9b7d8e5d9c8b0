// The platform allocator. Every object, container and string of the system
// and of the driver framework takes its memory from here, so that a test can
// make any single allocation fail and watch the -50352 path that follows.
//
// Containers use tAllocator<T>, which turns a failed allocation into
// std::bad_alloc inside the module that owns the container; the code that
// changes the container catches it at once (see attempt()) and records
// -50352 in its status. No exception leaves a module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "platform/services/nThreadSafety.h"
#include "qvsrvru/qvPlatformExport.h"
#include "qvsrvru/tStatus2.h"
#include "platform/status/nPALStatusCodes.h"

namespace nPAL
{
   // Returns null on failure and then records -50352 in *statusCode by the
   // merge rule (when statusCode is given). flags is reserved and 0.
   QVPAL_API void* _memNewUsingCRT(size_t size, uint32_t flags, int32_t* statusCode) noexcept;
   QVPAL_API void _memDelete(void* memory) noexcept;

   // Records -50352 in a status (component "pal", file "nPALMemory").
   QVPAL_API void recordOutOfMemory(tStatus2& status) noexcept;

   template <class T>
   struct tAllocator
   {
      using value_type = T;
      tAllocator() noexcept = default;
      template <class U>
      tAllocator(const tAllocator<U>&) noexcept {}

      T* allocate(size_t count)
      {
         if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
         void* memory = _memNewUsingCRT(count * sizeof(T), 0, nullptr);
         if (memory == nullptr) throw std::bad_alloc();
         return static_cast<T*>(memory);
      }
      void deallocate(T* memory, size_t) noexcept { _memDelete(memory); }

      template <class U>
      bool operator==(const tAllocator<U>&) const noexcept { return true; }
   };

   // Base of every heap object of the system: new and delete go to the
   // platform allocator, and delete through a virtual destructor finds them.
   struct tPlatformObject
   {
      static void* operator new(size_t size)
      {
         void* memory = _memNewUsingCRT(size, 0, nullptr);
         if (memory == nullptr) throw std::bad_alloc();
         return memory;
      }
      static void* operator new(size_t, void* place) noexcept { return place; }
      static void operator delete(void* memory) noexcept { _memDelete(memory); }
      static void operator delete(void*, void*) noexcept {}
   };

   // Runs a step that may allocate; returns false when an allocation failed.
   // The analysis does not follow the call: a step that touches guarded
   // fields names its lock, [&]() QV_REQUIRES(lock) { ... }.
   template <class F>
   bool attempt(F&& step) noexcept QV_NO_THREAD_SAFETY_ANALYSIS
   {
      try
      {
         std::forward<F>(step)();
         return true;
      }
      catch (const std::bad_alloc&)
      {
         return false;
      }
   }

   // Constructs a T from the platform allocator. On failure (of the memory or
   // of an allocation inside the constructor) records -50352 in the status
   // and returns null. Does nothing when the status already holds an error.
   template <class T, class... Args>
   T* newObject(tStatus2& status, Args&&... args) noexcept
   {
      if (status.isFatal()) return nullptr;
      int32_t code = 0;
      void* memory = _memNewUsingCRT(sizeof(T), 0, &code);
      if (memory == nullptr)
      {
         recordOutOfMemory(status);
         return nullptr;
      }
      try
      {
         return ::new (memory) T(std::forward<Args>(args)...);
      }
      catch (const std::bad_alloc&)
      {
         _memDelete(memory);
         recordOutOfMemory(status);
         return nullptr;
      }
   }
}
