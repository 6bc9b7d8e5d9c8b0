// tCaptureLibrary: the API-call capture library as the wrappers reach it.
// The library (QvSpyLog) is loaded from the folder of this module at the
// first wrapper call that records, which happens only after the framework has
// reported capture as on; it stays loaded until the process ends. When it
// cannot be loaded, or lacks one of its operations, capture stays off for the
// life of the process and nothing else fails.
#pragma once

#include "platform/spy/include/qvSpyLog.h"

namespace nQVSRVR100
{
   // The six operations of the capture library.
   struct tCaptureFunctions
   {
      tQvSpyGetCookie getCookie = nullptr;
      tQvSpySetElementSize setParamElementSize = nullptr;
      tQvSpyEndParams endParams = nullptr;
      tQvSpySetElementSize setReturnElementSize = nullptr;
      tQvSpySetFuncReturnElementSize setFuncReturnElementSize = nullptr;
      tQvSpyEndReturns endReturns = nullptr;
   };

   class tCaptureLibrary
   {
   public:
      // Base name of the library file (libQvSpyLog.so, QvSpyLog.dll).
      static constexpr const char* kBaseName = "QvSpyLog";

      // The operations, loading the library on the first call; null when the
      // library is not available. Thread-safe.
      static const tCaptureFunctions* functions() noexcept;
   };

   namespace nTesting
   {
      // Replaces the capture library by the given operations (null: the
      // library again, loaded on first use as usual). The table must outlive
      // every wrapper call that may use it.
      void setCaptureFunctions(const tCaptureFunctions* functions) noexcept;
   }
}
