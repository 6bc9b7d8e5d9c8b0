// A small host of the library: it obtains the instance, adds the built-in
// item "Server Polling Rate" with a callback, reads it, writes a new rate,
// shows the callback, removes the item and releases the instance, printing
// each step. It uses the library's public headers only.
#include <cstdio>

#include "nCommandLine.h"
#include "nStatusText.h"
#include "qvsrvru/tIOManager.h"
#include "qvsrvru/tStatus2.h"

using namespace nQVSRVR100;

namespace
{
   // Spelled out unit by unit because AddItem is given 16-bit units as unsigned short, a type that
   // no string literal has. The final 0 ends the name.
   const unsigned short kServerPollingRate[] = {'S', 'e', 'r', 'v', 'e', 'r', ' ', 'P', 'o', 'l', 'l',
                                                'i', 'n', 'g', ' ', 'R', 'a', 't', 'e', 0};

   class tPrintingCallback : public iItemCallback
   {
   public:
      void valueChanged(tItemDataType dataType, const void* data, uint32_t count, tStatus2& status) override
      {
         // The data is read as a double only when type, pointer and count all agree. Other
         // deliveries are described without touching the data.
         if (dataType == kItemDataTypeF64 && data != nullptr && count == 1)
         {
            std::printf("  callback: new value %g (data type %d, status %d)\n", *static_cast<const double*>(data),
                        static_cast<int>(dataType), static_cast<int>(status.getCode()));
         }
         else
         {
            std::printf("  callback: data type %d, %u elements, status %s\n", static_cast<int>(dataType),
                        static_cast<unsigned>(count), nQVTool::nStatusText::oneLine(status).c_str());
         }
      }
   };

   // Only a fatal status counts as a failure; any other status prints as ok. The result tells the
   // caller whether to go on.
   bool report(const char* step, const tStatus2& status)
   {
      if (status.isFatal())
      {
         std::printf("%-34s failed: %s\n", step, nQVTool::nStatusText::oneLine(status).c_str());
         return false;
      }
      std::printf("%-34s ok\n", step);
      return true;
   }
}

namespace
{
   // The steps between getInstance and releaseInstance.
   bool useTheRateItem(tIOManager& manager, double newRate)
   {
      // One status serves all the calls below. Each report returns at the first fatal one, so no
      // later call starts with a fatal status.
      tStatus2 status;
      tPrintingCallback callback;
      tItemHandle handle;
      manager.AddItem(kServerPollingRate, kItemDataTypeF64, handle, &callback, status);
      if (!report("AddItem \"Server Polling Rate\"", status)) return false;

      double rate = 0.0;
      manager.ReadItemF64(handle, rate, status);
      if (!report("ReadItemF64", status)) return false;
      std::printf("  rate: %g Hz (the configured default)\n", rate);

      std::printf("WriteItemF64 %g Hz\n", newRate);
      manager.WriteItemF64(handle, newRate, status);
      if (!report("WriteItemF64", status)) return false;

      // The second read fetches the rate after the write, so the output shows the value now in
      // effect beside the one requested.
      manager.ReadItemF64(handle, rate, status);
      if (!report("ReadItemF64", status)) return false;
      std::printf("  rate: %g Hz\n", rate);

      // Names the same callback that AddItem was given, while that object is still alive on this
      // stack frame.
      manager.RemoveItem(handle, &callback, status);
      return report("RemoveItem", status);
   }
}

int main(int argc, char** argv)
{
   CLI::App app("A small host of the input/output server core: reads the server polling rate, writes RATE and "
                "shows the callback.");
   nQVTool::nCommandLine::configure(app, "qvhostdemo");
   // This value is written when RATE is left out, and capture_default_str shows it in the help
   // text.
   double newRate = 5.0;
   app.add_option("RATE", newRate, "The polling rate to write, in Hz")
      ->check(nQVTool::nCommandLine::numberFrom(0.001, 1000.0, "a rate from 0.001 to 1000 Hz"))
      ->capture_default_str();
   // A negative result means that the program should go on; zero or more is the exit code to end
   // with.
   if (const int exitCode = nQVTool::nCommandLine::parse(app, argc, argv); exitCode >= 0) return exitCode;

   tStatus2 status;
   tIOManager* manager = tIOManager::getInstance(status);
   if (!report("getInstance", status) || manager == nullptr) return 1;
   // The instance is released whatever the steps gave.
   const bool used = useTheRateItem(*manager, newRate);
   // A separate status keeps the release result apart from that of getInstance. The exit code is 0
   // only when both the steps and the release succeeded.
   tStatus2 releaseStatus;
   tIOManager::releaseInstance(releaseStatus);
   const bool released = report("releaseInstance", releaseStatus);
   return used && released ? 0 : 1;
}
