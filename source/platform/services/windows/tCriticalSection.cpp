/*
 * Keeps a Windows critical section inside the object's own byte storage and gives it an explicit
 * lifetime. initialize has to come before the first enter, and destroy after the last leave; a
 * flag turns a repeated initialize or destroy into a no-op.
 */
#include "platform/services/tCriticalSection.h"

#include <windows.h>

namespace nPAL
{
   static_assert(sizeof(CRITICAL_SECTION) <= 64, "tCriticalSection storage too small");

   namespace
   {
      CRITICAL_SECTION* sectionOf(unsigned char* storage) noexcept
      {
         return reinterpret_cast<CRITICAL_SECTION*>(storage);
      }
   }

   void tCriticalSection::initialize() noexcept
   {
      if (_initialized) return;
      ::InitializeCriticalSection(sectionOf(_storage));
      _initialized = true;
   }

   void tCriticalSection::destroy() noexcept
   {
      if (!_initialized) return;
      ::DeleteCriticalSection(sectionOf(_storage));
      _initialized = false;
   }

   void tCriticalSection::enter() noexcept
   {
      ::EnterCriticalSection(sectionOf(_storage));
   }

   void tCriticalSection::leave() noexcept
   {
      ::LeaveCriticalSection(sectionOf(_storage));
   }
}
