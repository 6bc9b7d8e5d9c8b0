#include "qvsrvr/driver/capture/tCaptureLibrary.h"

#include <atomic>
#include <new>

#include "platform/services/tDynamicLibrary.h"

namespace nQVSRVR100
{
   namespace
   {
      // A table given by a test; when set, the library is not loaded.
      std::atomic<const tCaptureFunctions*> gOverride{nullptr};

      template <class tFunction>
      bool resolve(const nPAL::tDynamicLibrary& library, const char* name, tFunction& function) noexcept
      {
         function = reinterpret_cast<tFunction>(library.findSymbol(name));
         return function != nullptr;
      }

      // Loads the library beside this module and resolves its operations;
      // null when any step fails.
      const tCaptureFunctions* load() noexcept
      {
         // The library stays loaded until the process ends: neither the
         // handle nor the table is ever destroyed, so that no wrapper running
         // during shutdown calls into an unloaded library.
         alignas(nPAL::tDynamicLibrary) static unsigned char storage[sizeof(nPAL::tDynamicLibrary)];
         static tCaptureFunctions table;
         nPAL::tDynamicLibrary* library = ::new (storage) nPAL::tDynamicLibrary();

         char path[4096];
         if (nPAL::tDynamicLibrary::composePathBesideModule(&gOverride,
                                                            tCaptureLibrary::kBaseName, path, sizeof path) == 0)
         {
            return nullptr;
         }
         if (!library->open(path)) return nullptr;
         const bool complete = resolve(*library, "QvSpyGetCookie", table.getCookie) &&
                               resolve(*library, "QvSpySetParamElementSize_generic", table.setParamElementSize) &&
                               resolve(*library, "QvSpyEndParams", table.endParams) &&
                               resolve(*library, "QvSpySetReturnElementSize_generic", table.setReturnElementSize) &&
                               resolve(*library, "QvSpySetFuncReturnElementSize_generic",
                                       table.setFuncReturnElementSize) &&
                               resolve(*library, "QvSpyEndReturns", table.endReturns);
         if (!complete)
         {
            library->close();
            return nullptr;
         }
         return &table;
      }
   }

   const tCaptureFunctions* tCaptureLibrary::functions() noexcept
   {
      if (const tCaptureFunctions* replaced = gOverride.load(std::memory_order_acquire)) return replaced;
      // Loaded once, by the first thread that gets here; the others wait for
      // it (a function-local static is initialised exactly once).
      static const tCaptureFunctions* const loaded = load();
      return loaded;
   }

   namespace nTesting
   {
      void setCaptureFunctions(const tCaptureFunctions* functions) noexcept
      {
         gOverride.store(functions, std::memory_order_release);
      }
   }
}
