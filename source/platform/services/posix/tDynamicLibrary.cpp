// POSIX implementation of the run-time loaded library.
#include "platform/services/tDynamicLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "platform/services/nOSServices.h"

namespace nPAL
{
   tDynamicLibrary::~tDynamicLibrary()
   {
      close();
   }

   bool tDynamicLibrary::open(const char* path) noexcept
   {
      close();
      if (path == nullptr || path[0] == '\0') return false;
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

   uint32_t tDynamicLibrary::composeFileName(const char* baseName, char* buffer, uint32_t capacity) noexcept
   {
      if (baseName == nullptr || buffer == nullptr || capacity == 0) return 0;
      const int length = std::snprintf(buffer, capacity, "lib%s.so", baseName);
      if (length < 0 || static_cast<uint32_t>(length) >= capacity)
      {
         buffer[0] = '\0';
         return 0;
      }
      return static_cast<uint32_t>(length);
   }

   uint32_t tDynamicLibrary::composePathBesideModule(const void* address, const char* baseName, char* buffer,
                                                     uint32_t capacity) noexcept
   {
      if (buffer == nullptr || capacity == 0) return 0;
      const uint32_t pathLength = nOS::getModuleFileNameOfAddress(address, buffer, capacity);
      if (pathLength == 0) return 0;
      char* slash = std::strrchr(buffer, '/');
      const uint32_t folderLength = slash != nullptr ? static_cast<uint32_t>(slash - buffer) + 1 : 0;
      const uint32_t nameLength = composeFileName(baseName, buffer + folderLength, capacity - folderLength);
      if (nameLength == 0)
      {
         buffer[0] = '\0';
         return 0;
      }
      return folderLength + nameLength;
   }
}
