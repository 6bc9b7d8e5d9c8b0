// The framework's side of its settings: where they live, loading the
// settings file when the module is loaded, and the values a reset returns to.
#pragma once

#include <cstdint>
#include <string>

namespace nTarvex::nSettings
{
   // Reads tarvex.json in the settings folder, once; later calls do nothing.
   void loadAtModuleLoad() noexcept;

   // The settings folder (nPAL::nSettingsFiles), with a trailing separator
   // ("" when unknown).
   std::string settingsFolder();

   // Puts back the values read when the module was loaded.
   void restoreLoadedSettings() noexcept;

   // Changes whenever the system store setting changes, so that the store
   // broker knows to look again.
   uint64_t systemStoreGeneration() noexcept;

   // A path as given, or resolved against a folder when it is relative.
   std::string resolvePath(const std::string& folder, const std::string& path);
}
