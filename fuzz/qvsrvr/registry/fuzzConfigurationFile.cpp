// The server configuration file (tarvex.ini): read from a file of this
// process's own and applied to the process's periods, which are put back
// afterwards; and every line split as the reader splits it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "qvsrvr/registry/nConfigurationFile.h"
#include "qvsrvr/registry/nProcessSettings.h"

namespace
{
   std::string filePath;

   void removeFile()
   {
      std::remove(filePath.c_str());
   }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
   const char* folder = std::getenv("TMPDIR");
   filePath = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/qvfuzz-config-" +
              std::to_string(getpid()) + ".ini";
   std::atexit(removeFile);
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FILE* file = std::fopen(filePath.c_str(), "wb");
   if (file == nullptr) std::abort();
   std::fwrite(data, 1, size, file);
   std::fclose(file);

   tStatus2 status;
   nQVSRVR100::nConfigurationFile::readConfigurationFileAt(filePath.c_str(), status);
   nQVSRVR100::nProcessSettings::resetForTesting();

   // The lines as UTF-16 units, one byte each.
   nPAL::tCaseInsensitiveBasicString line;
   for (size_t i = 0; i <= size; ++i)
   {
      if (i < size && data[i] != '\n')
      {
         line.append(static_cast<char16_t>(data[i]));
         continue;
      }
      if (!line.empty())
      {
         nPAL::tCaseInsensitiveBasicString key, value;
         tStatus2 split;
         nQVSRVR100::nConfigurationFile::splitKeyValue(line, key, value, split);
      }
      line.clear();
   }
   return 0;
}
