// The run-time loaded library: what is the same on every operating system.
#include "platform/services/tDynamicLibrary.h"

#include <cstdio>

#include "platform/services/nOSServices.h"

namespace nPAL
{
   tDynamicLibrary::~tDynamicLibrary()
   {
      close();
   }

   uint32_t tDynamicLibrary::composeFileName(const char* baseName, char* buffer, uint32_t capacity) noexcept
   {
      if (baseName == nullptr || buffer == nullptr || capacity == 0) return 0;
      const int length = std::snprintf(buffer, capacity, fileNameFormat(), baseName);
      // snprintf returns the length the whole name needs, so a result equal to capacity already
      // means that the last character was cut: libabc.so has 9 characters and needs a capacity of
      // 10.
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
      const uint32_t folder = folderLength(buffer, pathLength);
      // The name overwrites the module's own file name in the same buffer: for /opt/m/libx.so the
      // folder length is 7 and writing starts at offset 7. baseName must therefore not point into
      // buffer.
      const uint32_t nameLength = composeFileName(baseName, buffer + folder, capacity - folder);
      if (nameLength == 0)
      {
         buffer[0] = '\0';
         return 0;
      }
      return folder + nameLength;
   }
}
