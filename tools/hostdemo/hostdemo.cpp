// A small host of the library: it obtains the instance, adds the built-in
// item "Server Polling Rate" with a callback, reads it, writes a new rate,
// shows the callback, removes the item and releases the instance, printing
// each step. It uses the public headers only.
//
// usage: qvhostdemo [new rate in Hz]
#include <cstdio>
#include <cstdlib>

#include "qvsrvru/tIOManager.h"
#include "qvsrvru/tStatus2.h"

using namespace nQVSRVR100;

namespace
{
   const unsigned short kServerPollingRate[] = {'S', 'e', 'r', 'v', 'e', 'r', ' ', 'P', 'o', 'l', 'l',
                                                'i', 'n', 'g', ' ', 'R', 'a', 't', 'e', 0};

   class tPrintingCallback : public iItemCallback
   {
   public:
      void valueChanged(tItemDataType dataType, const void* data, uint32_t count, tStatus2& status) override
      {
         if (dataType == kItemDataTypeF64 && data != nullptr && count == 1)
         {
            std::printf("  callback: new value %g (data type %d, status %d)\n", *static_cast<const double*>(data),
                        static_cast<int>(dataType), static_cast<int>(status.getCode()));
         }
         else
         {
            std::printf("  callback: data type %d, %u elements, status %s\n", static_cast<int>(dataType),
                        static_cast<unsigned>(count), status.toString().c_str());
         }
      }
   };

   bool report(const char* step, const tStatus2& status)
   {
      if (status.isFatal())
      {
         std::printf("%-34s failed: %s\n", step, status.toString().c_str());
         return false;
      }
      std::printf("%-34s ok\n", step);
      return true;
   }
}

int main(int argc, char** argv)
{
   const double newRate = argc > 1 ? std::atof(argv[1]) : 5.0;

   tStatus2 status;
   tIOManager* manager = tIOManager::getInstance(status);
   if (!report("getInstance", status) || manager == nullptr) return 1;

   tPrintingCallback callback;
   tItemHandle handle;
   manager->AddItem(kServerPollingRate, kItemDataTypeF64, handle, &callback, status);
   if (!report("AddItem \"Server Polling Rate\"", status)) return 1;

   double rate = 0.0;
   manager->ReadItemF64(handle, rate, status);
   if (!report("ReadItemF64", status)) return 1;
   std::printf("  rate: %g Hz (the configured default)\n", rate);

   std::printf("WriteItemF64 %g Hz\n", newRate);
   manager->WriteItemF64(handle, newRate, status);
   if (!report("WriteItemF64", status)) return 1;

   manager->ReadItemF64(handle, rate, status);
   if (!report("ReadItemF64", status)) return 1;
   std::printf("  rate: %g Hz\n", rate);

   manager->RemoveItem(handle, &callback, status);
   if (!report("RemoveItem", status)) return 1;

   tIOManager::releaseInstance(status);
   if (!report("releaseInstance", status)) return 1;
   return 0;
}
