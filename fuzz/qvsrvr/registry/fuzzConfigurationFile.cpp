// The server configuration file (tarvex.ini): read from a file of this
// process's own and applied to the process's periods, which are put back
// afterwards; and every line split as the reader splits it.
#include <cstddef>
#include <cstdint>

#include "common/tScratchFile.h"
#include "qvsrvr/registry/nConfigurationFile.h"
#include "qvsrvr/registry/nProcessSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   static const nQVFuzz::tScratchFile file("tarvex.ini");
   const char* const path = file.write(data, size);
   tStatus2 status;
   nQVSRVR100::nConfigurationFile::readConfigurationFileAt(path, status);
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
