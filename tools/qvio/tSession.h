// One use of the library by a subcommand: obtains the facade (after pointing
// the framework at the store file the command line names), reads the
// catalogue, and releases the instance when it ends, whatever path the
// subcommand took.
#pragma once

#include <string>

#include "qvsrvru/tIOManager.h"
#include "tCatalogue.h"

namespace nQVIO
{
   class tSession
   {
   public:
      // storePath empty: the store the framework's settings name.
      explicit tSession(const std::string& storePath);
      ~tSession();
      tSession(const tSession&) = delete;
      tSession& operator=(const tSession&) = delete;

      // False (with the reason on standard error) when the library could not
      // be loaded or its catalogue not read.
      bool open();
      // Releases the instance now; false (reported) when that fails.
      bool close();

      nQVSRVR100::tIOManager& manager() { return *_manager; }
      const tCatalogue& catalogue() const { return _catalogue; }

   private:
      std::string _storePath;
      nQVSRVR100::tIOManager* _manager = nullptr;
      tCatalogue _catalogue;
   };
}
