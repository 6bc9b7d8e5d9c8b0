// tCriticalSection: a plain operating-system lock with explicit set-up and
// tear-down, for locks that must exist before and after every static object of
// a module (the facade's instance lock). Windows: a CRITICAL_SECTION; POSIX:
// a recursive pthread mutex. Code holds it through tCriticalSectionGuard.
#pragma once

#include <cstdint>

#include "platform/services/nThreadSafety.h"
#include "qvsrvru/qvPlatformExport.h"

namespace nPAL
{
   class QV_CAPABILITY("mutex") QVPAL_API tCriticalSection
   {
   public:
      void initialize() noexcept;
      void destroy() noexcept;
      // The operating system's lock, which the analysis does not know.
      void enter() noexcept QV_ACQUIRE() QV_NO_THREAD_SAFETY_ANALYSIS;
      void leave() noexcept QV_RELEASE() QV_NO_THREAD_SAFETY_ANALYSIS;

   private:
      alignas(16) unsigned char _storage[64] = {};
      bool _initialized = false;
   };

   // Holds a critical section for a scope. The section exists from the
   // module's attachment to its detachment, so taking it cannot fail.
   class QV_SCOPED_CAPABILITY tCriticalSectionGuard
   {
   public:
      explicit tCriticalSectionGuard(tCriticalSection& section) noexcept QV_ACQUIRE(section) : _section(section)
      {
         _section.enter();
      }
      ~tCriticalSectionGuard() QV_RELEASE() { _section.leave(); }
      tCriticalSectionGuard(const tCriticalSectionGuard&) = delete;
      tCriticalSectionGuard& operator=(const tCriticalSectionGuard&) = delete;

   private:
      tCriticalSection& _section;
   };
}
