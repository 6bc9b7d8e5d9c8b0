// POSIX implementation of the run-time loaded library.
#include "platform/services/tDynamicLibrary.h"

#include <dlfcn.h>

namespace nPAL
{
   bool tDynamicLibrary::open(const char* path) noexcept
   {
      // Comes before the path check, so even a refused path drops the earlier library and the
      // symbols found in it.
      close();
      if (path == nullptr || path[0] == '\0') return false;
      // RTLD_NOW binds symbols at load, so an unresolved one fails here and not at a later call.
      _handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
      return _handle != nullptr;
   }

   void* tDynamicLibrary::findSymbol(const char* name) const noexcept
   {
      if (_handle == nullptr || name == nullptr) return nullptr;
      return ::dlsym(_handle, name);
   }

   void tDynamicLibrary::close() noexcept
   {
      if (_handle != nullptr) ::dlclose(_handle);
      _handle = nullptr;
   }

   const char* tDynamicLibrary::fileNameFormat() noexcept
   {
      return "lib%s.so";
   }

   uint32_t tDynamicLibrary::folderLength(const char* path, uint32_t length) noexcept
   {
      uint32_t folder = 0;
      for (uint32_t i = 0; i < length; ++i)
      {
         // For /opt/a.so the slashes at 0 and 4 leave 5, which keeps the last separator; without a
         // slash the result is 0.
         if (path[i] == '/') folder = i + 1;
      }
      return folder;
   }
}
