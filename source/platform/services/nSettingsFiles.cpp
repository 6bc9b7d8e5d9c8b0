/*
 * Builds the settings folder path in the caller's buffer, from the environment variable if it has
 * a value, otherwise by cutting the file name off the module's path.
 */
#include "platform/services/nSettingsFiles.h"

#include <cstdlib>

#include "platform/services/nOSServices.h"

namespace nPAL::nSettingsFiles
{
   uint32_t getFolder(const void* moduleAddress, char* buffer, uint32_t capacity) noexcept
   {
      if (buffer == nullptr || capacity < 2) return 0;
      uint32_t length = 0;
      const char* named = std::getenv(kFolderVariable);
      if (named != nullptr && named[0] != '\0')
      {
         const size_t size = std::strlen(named);
         // The 2 covers a separator that may be added and the terminating zero: a 10-character
         // folder needs a capacity of 12, even when it already ends in a separator.
         if (size + 2 > capacity) return 0;
         std::memcpy(buffer, named, size);
         length = static_cast<uint32_t>(size);
      }
      else
      {
         length = nOS::getModuleFileNameOfAddress(moduleAddress, buffer, capacity);
         if (length + 1 >= capacity) return 0;   // perhaps cut short
         // The module's file name goes; its folder stays.
         while (length > 0 && buffer[length - 1] != '/' && buffer[length - 1] != '\\') --length;
         buffer[length] = '\0';
         return length;
      }
      if (buffer[length - 1] != '/' && buffer[length - 1] != '\\') buffer[length++] = '/';
      buffer[length] = '\0';
      return length;
   }
}
