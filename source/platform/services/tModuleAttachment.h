// Module attach and detach. Every module of the project (the platform
// library, the driver framework, the capture library and qvsrvru) runs the
// same protocol when the operating system loads and unloads it (DllMain on
// Windows, load and unload functions on Linux):
//
//   process attach: package event 0, hook 0, package event 2, hook 2
//   thread attach:  hook 4            thread detach: hook 5
//   process detach: hook 3 and event 3, then hook 1 and event 1, each only
//                   when its attach step succeeded
//
// A hook that returns a negative status fails the attach, and a message
// naming the module's file and the status goes to the platform event log.
#pragma once

#include <cstdint>

#include "qvsrvru/qvPlatformExport.h"
#include "qvsrvru/tSSVersion.h"

namespace nPAL
{
   // The record a module hands to the package event log: its version, then
   // build date and time, module name and build configuration.
   struct tModuleBuildRecord
   {
      tSSVersion version;
      const char* buildDate = "";
      const char* buildTime = "";
      const char* moduleName = "";
      const char* configuration = "";
   };

   using tModuleHook = int32_t (*)() noexcept;

   enum : uint32_t
   {
      kPackageEventAttachBegin = 0,
      kPackageEventDetachEnd = 1,
      kPackageEventAttachEnd = 2,
      kPackageEventDetachBegin = 3,
      kModuleHookCount = 6,
   };

   class QVPAL_API tModuleAttachment
   {
   public:
      // hooks may be null (every hook then succeeds); otherwise it holds
      // kModuleHookCount entries, any of which may be null.
      tModuleAttachment(const tModuleBuildRecord& record, const char* fileName, const tModuleHook* hooks) noexcept;

      bool processAttach() noexcept;
      void processDetach() noexcept;
      bool threadAttach() noexcept;
      void threadDetach() noexcept;

      const tModuleBuildRecord& record() const noexcept { return _record; }
      const char* fileName() const noexcept { return _fileName; }

   private:
      int32_t runHook(uint32_t index) const noexcept;

      tModuleBuildRecord _record;
      const char* _fileName;
      tModuleHook _hooks[kModuleHookCount] = {};
      bool _firstStepDone = false;
      bool _secondStepDone = false;
   };

   struct tPackageEvent
   {
      uint32_t event = 0;
      tModuleBuildRecord record;
      char fileName[64] = {};
   };

   QVPAL_API void reportPackageEvent(uint32_t event, const tModuleBuildRecord& record, const char* fileName) noexcept;

   namespace nTesting
   {
      // The most recent package events (at most 64 are kept), oldest first.
      QVPAL_API uint32_t packageEventCount() noexcept;
      QVPAL_API bool packageEvent(uint32_t index, tPackageEvent& event) noexcept;
   }
}
