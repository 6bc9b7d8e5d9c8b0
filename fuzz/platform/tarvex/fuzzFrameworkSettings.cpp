// The framework's settings file (tarvex.json): read from a file of this
// process's own, its values taken, then everything put back as loaded.
#include <cstddef>
#include <cstdint>

#include "common/tScratchFile.h"
#include "qvsrvru/tarvex/nTarvexSettings.h"
#include "qvsrvru/tarvex/nTarvexTesting.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   static const nQVFuzz::tScratchFile file("tarvex.json");
   if (nTarvex::nSettings::loadSettingsFile(file.write(data, size)))
   {
      nTarvex::nSettings::getSystemStorePath();
      nTarvex::nSettings::getCaptureLogPath();
      nTarvex::nSettings::isCaptureEnabled();
   }
   nTarvex::nTesting::resetAll();
   return 0;
}
