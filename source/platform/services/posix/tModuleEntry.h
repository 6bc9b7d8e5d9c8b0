// Load and unload entry of a module on POSIX systems. A module includes this
// header in exactly one of its source files, after defining
//    bool nModuleEntry::load() noexcept;   // runs when the module is loaded
//    void nModuleEntry::unload() noexcept; // runs when it is unloaded
// in its own (hidden) namespace nModuleEntry.
#pragma once

namespace nModuleEntry
{
   bool load() noexcept;
   void unload() noexcept;

   namespace
   {
      __attribute__((constructor(200))) void moduleLoaded() noexcept
      {
         load();
      }

      __attribute__((destructor(200))) void moduleUnloaded() noexcept
      {
         unload();
      }
   }
}
