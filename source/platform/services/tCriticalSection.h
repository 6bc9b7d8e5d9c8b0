// tCriticalSection: a plain operating-system lock with explicit set-up and
// tear-down, for locks that must exist before and after every static object of
// a module (the facade's instance lock). Windows: a CRITICAL_SECTION; POSIX:
// a recursive pthread mutex.
#pragma once

#include <cstdint>

#include "qvsrvru/qvPlatformExport.h"

namespace nPAL
{
   class QVPAL_API tCriticalSection
   {
   public:
      void initialize() noexcept;
      void destroy() noexcept;
      void enter() noexcept;
      void leave() noexcept;

   private:
      alignas(16) unsigned char _storage[64] = {};
      bool _initialized = false;
   };

   class tCriticalSectionGuard
   {
   public:
      explicit tCriticalSectionGuard(tCriticalSection& section) noexcept : _section(section) { _section.enter(); }
      ~tCriticalSectionGuard() { _section.leave(); }
      tCriticalSectionGuard(const tCriticalSectionGuard&) = delete;
      tCriticalSectionGuard& operator=(const tCriticalSectionGuard&) = delete;

   private:
      tCriticalSection& _section;
   };
}
