#include "tSession.h"

#include "nStatusText.h"
#include "qvsrvru/tarvex/nTarvexSettings.h"

namespace nQVIO
{
   tSession::tSession(const std::string& storePath) : _storePath(storePath) {}

   tSession::~tSession()
   {
      close();
   }

   bool tSession::open()
   {
      if (!_storePath.empty()) nTarvex::nSettings::setSystemStorePath(_storePath.c_str());
      tStatus2 status;
      _manager = nQVSRVR100::tIOManager::getInstance(status);
      if (_manager == nullptr || status.isFatal())
      {
         nQVTool::nStatusText::printError("qvio", "cannot load the input/output server core", status);
         if (_manager != nullptr) close();
         return false;
      }
      // The catalogue of the store is built when asked for; channels of the
      // store can be added once it is.
      _manager->refreshZEBItemList(status);
      if (status.isNotFatal()) _catalogue.read(*_manager, status);
      if (status.isFatal())
      {
         nQVTool::nStatusText::printError("qvio", "cannot read the channels of the system configuration store", status);
         close();
         return false;
      }
      return true;
   }

   bool tSession::close()
   {
      if (_manager == nullptr) return true;
      _manager = nullptr;
      // Releasing the instance removes every item, ends the threads and
      // clears the tasks.
      tStatus2 status;
      nQVSRVR100::tIOManager::releaseInstance(status);
      if (status.isFatal())
      {
         nQVTool::nStatusText::printError("qvio", "releasing the library failed", status);
         return false;
      }
      return true;
   }
}
