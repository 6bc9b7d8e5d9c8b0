// Module entry of tarvex.mnd: the attach protocol with the module's build
// record, and the settings file read when the module is loaded.
#include "platform/services/tModuleDefinition.h"
#include "platform/tarvex/nTarvexSettingsInternal.h"

#ifndef TARVEX_CONFIGURATION
#  define TARVEX_CONFIGURATION "unknown"
#endif

namespace
{
   nPAL::tModuleAttachment& attachment() noexcept
   {
      static const nPAL::tModuleBuildRecord record{nPAL::tSSVersion(0x1300C000u), __DATE__, __TIME__, "tarvex",
                                                   TARVEX_CONFIGURATION};
      static nPAL::tModuleAttachment instance(record, "tarvex.mnd", nullptr);
      return instance;
   }
}

QV_DEFINE_MODULE_ENTRY(attachment, nTarvex::nSettings::loadAtModuleLoad(), QV_MODULE_NO_STEP())
