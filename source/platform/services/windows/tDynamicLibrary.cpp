// Windows implementation of the run-time loaded library.
#include "platform/services/tDynamicLibrary.h"

#include <windows.h>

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

   uint32_t tDynamicLibrary::composeFileName(const char* baseName, char* buffer, uint32_t capacity) noexcept
   {
      if (baseName == nullptr || buffer == nullptr || capacity == 0) return 0;
      const int length = std::snprintf(buffer, capacity, "%s.dll", baseName);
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
      // The folder ends at the last separator of either kind.
      uint32_t folderLength = 0;
      for (uint32_t i = 0; i < pathLength; ++i)
      {
         if (buffer[i] == '\\' || buffer[i] == '/') folderLength = i + 1;
      }
      const uint32_t nameLength = composeFileName(baseName, buffer + folderLength, capacity - folderLength);
      if (nameLength == 0)
      {
         buffer[0] = '\0';
         return 0;
      }
      return folderLength + nameLength;
   }
}
