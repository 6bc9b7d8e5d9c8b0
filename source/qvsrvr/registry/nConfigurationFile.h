// The server configuration file, tarvex.ini beside the driver framework's
// module tarvex.mnd (or, without that module in the process, beside the
// host's executable). It sets the default server polling rate and the batch
// management loop rate, and with them the process-wide periods of
// nProcessSettings:
//
//    # polling every 100 ms
//    DefaultServerPollingRate = 10
//    BatchManagementLoopRate=10
//
// Rates are in hertz and accepted from 0.001 to 1000. Keys ignore letter
// case; lines starting with "#" are comments; anything the reader does not
// understand is ignored and leaves the values as they were. The registry
// reads the file each time it is constructed.
#pragma once

#include <cstdint>

#include "qvsrvru/tStatus2.h"
#include "platform/strings/tCaseInsensitiveBasicString.h"

namespace nQVSRVR100
{
   // Finds and reads the configuration file, as the registry does when it is
   // constructed. Problems with the file are not reported; only a line that
   // cannot be kept for lack of memory leaves -50352 in the status. Does
   // nothing when the status holds an error.
   void readConfigurationFile(tStatus2& status) noexcept;
}

// The steps of reading the file, apart so that tests can feed files.
namespace nQVSRVR100::nConfigurationFile
{
   using nPAL::tCaseInsensitiveBasicString;

   inline constexpr const char* kDriverModuleFileName = "tarvex.mnd";

   // A module's path is fetched into this many characters (with the zero).
   inline constexpr uint32_t kModulePathCapacity = 255;
   // Lines are read into this many units: at most 255 characters, the rest of
   // a longer line comes as a line of its own.
   inline constexpr int32_t kLineBufferSize = 256;

   // A configuration file's path; room for a module path and an appended ".ini".
   struct tConfigurationPath
   {
      char text[kModulePathCapacity + 4] = {};
   };

   // The configuration file for the loaded module of this file name or, when
   // no such module is loaded, for the process's executable. False when the
   // path is too short to name a file (9 characters or fewer).
   bool findConfigurationFile(const char* moduleFileName, tConfigurationPath& path) noexcept;

   // The configuration file of a module's path: its last three characters
   // become "ini". An executable whose file name has no extension (as on
   // Linux) gets ".ini" appended instead. False for a path of 9 characters or
   // fewer, and for one longer than a module path can be.
   bool configurationPathFor(const char* modulePath, bool isExecutable, tConfigurationPath& path) noexcept;

   // Reads the file at this path and applies its entries in file order. A
   // file that cannot be opened changes nothing.
   void readConfigurationFileAt(const char* path, tStatus2& status) noexcept;

   // Splits a non-empty line at its first "=" (a "=" in the first position is
   // skipped): a=b=c gives a and b=c, =a=b gives a and b; a line without "="
   // gives an empty key and the line (less a leading "=") as the value.
   // Records -50352 when a part cannot be allocated.
   void splitKeyValue(const tCaseInsensitiveBasicString& line, tCaseInsensitiveBasicString& key,
                      tCaseInsensitiveBasicString& value, tStatus2& status) noexcept;
}
