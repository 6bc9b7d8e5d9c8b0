// Defines a module's entry from its build record and its attach object: the
// module attach protocol runs when the module is loaded and unloaded, with
// `before` run first on load and `after` last on unload (both may be empty).
//
//    QV_DEFINE_MODULE_ENTRY(attachmentFunction, beforeLoad, afterUnload)
//
// attachmentFunction returns the module's nPAL::tModuleAttachment&. Use it in
// exactly one source file of a shared module, never in a static library.
#pragma once

#include "platform/services/tModuleAttachment.h"
#include "tModuleEntry.h"

#define QV_MODULE_NO_STEP() \
   do                       \
   {                        \
   } while (false)

#define QV_DEFINE_MODULE_ENTRY(attachmentFunction, beforeLoad, afterUnload) \
   namespace nModuleEntry                                                   \
   {                                                                        \
      bool load() noexcept                                                  \
      {                                                                     \
         beforeLoad;                                                        \
         return attachmentFunction().processAttach();                       \
      }                                                                     \
      void unload() noexcept                                                \
      {                                                                     \
         attachmentFunction().processDetach();                              \
         afterUnload;                                                       \
      }                                                                     \
      [[maybe_unused]] bool threadAttach() noexcept                         \
      {                                                                     \
         return attachmentFunction().threadAttach();                        \
      }                                                                     \
      [[maybe_unused]] void threadDetach() noexcept                         \
      {                                                                     \
         attachmentFunction().threadDetach();                               \
      }                                                                     \
   }
