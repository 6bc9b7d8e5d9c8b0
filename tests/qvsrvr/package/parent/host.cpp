// The parent project's host: the library through its exported facade alone,
// as a project that builds the tree as a part of its own sees it.
#include <cstdio>

#include <qvsrvru/tIOManager.h>

using namespace nQVSRVR100;

int main()
{
   tStatus2 status;
   tIOManager* manager = tIOManager::getInstance(status);
   if (manager == nullptr) return 1;
   manager->refreshZEBItemList(status);
   tItemHandle setpoint;
   manager->AddItem(reinterpret_cast<const unsigned short*>(u"Setpoint"), kItemDataTypeF64, setpoint, nullptr, status);
   manager->WriteItemF64(setpoint, 2.5, status);
   double value = 0.0;
   manager->ReadItemF64(setpoint, value, status);
   std::printf("Setpoint: %g (%s)\n", value, status.toString().c_str());
   tIOManager::releaseInstance(status);
   return status.isFatal() || value != 2.5 ? 1 : 0;
}
