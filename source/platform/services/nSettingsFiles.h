// Where the platform's modules find their settings files (tarvex.json beside
// the driver framework, qvrpc.ini beside the platform library) and where the
// capture log goes by default: beside the module, unless the environment
// variable QVSRVRU_SETTINGS_DIR names another folder for all of them (an
// installed module's folder is seldom writable, nor a place for a user's
// settings).
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "qvsrvru/qvPlatformExport.h"

namespace nPAL::nSettingsFiles
{
   inline constexpr const char* kFolderVariable = "QVSRVRU_SETTINGS_DIR";

   // The settings folder, ending in a separator, for the module that contains
   // moduleAddress: the folder QVSRVRU_SETTINGS_DIR names when it is set and
   // not empty, else the module's own folder. Copies at most capacity - 1
   // characters and a terminating zero; returns the characters copied, 0 when
   // the folder is unknown or does not fit.
   QVPAL_API uint32_t getFolder(const void* moduleAddress, char* buffer, uint32_t capacity) noexcept;

   enum class tReadResult
   {
      kRead,         // text holds the file's content
      kMissing,      // there is no such file: the defaults apply, nothing to report
      kUnreadable,   // the file is there but cannot be read; reason says why
   };

   // Reads a settings file whole. Inline, so that each module allocates the
   // text itself; may throw std::bad_alloc.
   inline tReadResult readText(const std::string& path, std::string& text, std::string& reason)
   {
      std::error_code error;
      const std::filesystem::file_status status = std::filesystem::status(path, error);
      if (status.type() == std::filesystem::file_type::not_found) return tReadResult::kMissing;
      if (status.type() == std::filesystem::file_type::directory)
      {
         reason = "it is a folder";
         return tReadResult::kUnreadable;
      }
      errno = 0;
      std::ifstream file(path, std::ios::binary);
      if (!file)
      {
         reason = errno != 0 ? std::strerror(errno) : "it cannot be opened";
         return tReadResult::kUnreadable;
      }
      text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
      if (file.bad())
      {
         reason = "reading it failed";
         return tReadResult::kUnreadable;
      }
      return tReadResult::kRead;
   }
}
