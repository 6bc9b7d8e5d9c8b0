// tDynamicLibrary: a shared library loaded at run time (dlopen on POSIX
// systems, LoadLibraryA on Windows), and the platform's file naming of shared
// libraries, so that a module can find a companion library in its own folder.
#pragma once

#include <cstdint>

#include "qvsrvru/qvPlatformExport.h"

namespace nPAL
{
   class QVPAL_API tDynamicLibrary
   {
   public:
      tDynamicLibrary() noexcept = default;
      // Unloads the library if it is still open.
      ~tDynamicLibrary();
      tDynamicLibrary(const tDynamicLibrary&) = delete;
      tDynamicLibrary& operator=(const tDynamicLibrary&) = delete;

      // Loads the library at this path; false when it cannot be loaded (the
      // library keeps no state then). Loading twice closes the first one.
      bool open(const char* path) noexcept;
      bool isOpen() const noexcept { return _handle != nullptr; }
      // The address of an exported symbol, null when there is none.
      void* findSymbol(const char* name) const noexcept;
      void close() noexcept;

      // The platform's file name of a shared library with this base name:
      // "lib<base>.so" on POSIX systems, "<base>.dll" on Windows. Copies at
      // most capacity - 1 characters and a terminating zero; returns the
      // length, 0 when it does not fit.
      static uint32_t composeFileName(const char* baseName, char* buffer, uint32_t capacity) noexcept;

      // The path of the library with this base name in the folder of the
      // module that contains address; 0 when the module or the room is
      // missing.
      static uint32_t composePathBesideModule(const void* address, const char* baseName, char* buffer,
                                              uint32_t capacity) noexcept;

   private:
      // The operating system's parts of the naming: the printf format of a
      // library's file name from its base name, and the length of the folder
      // part of a path (through its last separator).
      static const char* fileNameFormat() noexcept;
      static uint32_t folderLength(const char* path, uint32_t length) noexcept;

      void* _handle = nullptr;
   };
}
