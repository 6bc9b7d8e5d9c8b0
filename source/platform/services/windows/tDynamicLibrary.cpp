// Windows implementation of the run-time loaded library.
#include "platform/services/tDynamicLibrary.h"

#include <windows.h>

namespace nPAL
{
   bool tDynamicLibrary::open(const char* path) noexcept
   {
      close();
      if (path == nullptr || path[0] == '\0') return false;
      // No error dialog for a library that is missing or cannot be loaded.
      const UINT previousMode = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
      _handle = ::LoadLibraryA(path);
      ::SetErrorMode(previousMode);
      return _handle != nullptr;
   }

   void* tDynamicLibrary::findSymbol(const char* name) const noexcept
   {
      if (_handle == nullptr || name == nullptr) return nullptr;
      return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(_handle), name));
   }

   void tDynamicLibrary::close() noexcept
   {
      if (_handle != nullptr) ::FreeLibrary(static_cast<HMODULE>(_handle));
      _handle = nullptr;
   }

   const char* tDynamicLibrary::fileNameFormat() noexcept
   {
      return "%s.dll";
   }

   uint32_t tDynamicLibrary::folderLength(const char* path, uint32_t length) noexcept
   {
      // The folder ends at the last separator of either kind.
      uint32_t folder = 0;
      for (uint32_t i = 0; i < length; ++i)
      {
         if (path[i] == '\\' || path[i] == '/') folder = i + 1;
      }
      return folder;
   }
}
