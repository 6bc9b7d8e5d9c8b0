// The library's load and unload entry: the module attach protocol of the
// platform, with the library's build record and its file name.
#include "qvsrvr/facade/nModuleVersion.h"
#include "platform/services/tModuleDefinition.h"

#ifndef QV_BUILD_CONFIGURATION
#define QV_BUILD_CONFIGURATION "unknown"
#endif
#ifndef QV_MODULE_FILE_NAME
#define QV_MODULE_FILE_NAME "qvsrvru"
#endif

namespace nQVSRVR100
{
   const nPAL::tModuleBuildRecord& buildRecord() noexcept
   {
      static const nPAL::tModuleBuildRecord record{nPAL::tSSVersion(kCurrentVersion), __DATE__, __TIME__, "qvsrvru",
                                                   QV_BUILD_CONFIGURATION};
      return record;
   }

   namespace
   {
      nPAL::tModuleAttachment& attachment() noexcept
      {
         // Every hook succeeds and changes nothing else.
         static nPAL::tModuleAttachment instance(buildRecord(), QV_MODULE_FILE_NAME, nullptr);
         return instance;
      }
   }
}

QV_DEFINE_MODULE_ENTRY(nQVSRVR100::attachment, QV_MODULE_NO_STEP(), QV_MODULE_NO_STEP())
