// The framework's settings file (tarvex.json): read from a file of this
// process's own, its values taken, then everything put back as loaded.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "qvsrvru/tarvex/nTarvexSettings.h"
#include "qvsrvru/tarvex/nTarvexTesting.h"

namespace
{
   std::string settingsPath;

   void removeSettingsFile()
   {
      std::remove(settingsPath.c_str());
   }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
   const char* folder = std::getenv("TMPDIR");
   settingsPath = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/qvfuzz-settings-" +
                  std::to_string(getpid()) + ".json";
   std::atexit(removeSettingsFile);
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FILE* file = std::fopen(settingsPath.c_str(), "wb");
   if (file == nullptr) std::abort();
   std::fwrite(data, 1, size, file);
   std::fclose(file);

   if (nTarvex::nSettings::loadSettingsFile(settingsPath.c_str()))
   {
      nTarvex::nSettings::getSystemStorePath();
      nTarvex::nSettings::getCaptureLogPath();
      nTarvex::nSettings::isCaptureEnabled();
   }
   nTarvex::nTesting::resetAll();
   return 0;
}
