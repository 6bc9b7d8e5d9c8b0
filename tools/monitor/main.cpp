// qvmonitor: a live view of the acquisition channels through the library's
// facade. It loads the library, refreshes and lists the catalogue of the
// system configuration store, adds the analog input channels (or the channels
// named on the command line) with a callback each, and prints every value
// change as it arrives until the time is up or Ctrl-C is pressed.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "nChannelTypes.h"
#include "nChannelUnits.h"
#include "nText.h"
#include "qvsrvru/tarvex/nTarvexSettings.h"
#include "tConsole.h"
#include "qvsrvru/tIOManager.h"
#include "tMonitorOptions.h"
#include "qvsrvru/tStatus2.h"

using namespace nQVMonitor;
using nQVSRVR100::tChannelType;
using nQVSRVR100::tIOManager;
using nQVSRVR100::tItemDataType;
using nQVSRVR100::tItemHandle;
using nQVTools::channelTypeName;

namespace
{
   // The first type selects the channels watched by default; the second is the only catalogued
   // type that --write accepts.
   constexpr tChannelType kAnalogInput = 10100;
   constexpr tChannelType kAnalogOutput = 10102;
   const char16_t kServerPollingRate[] = u"Server Polling Rate";

   // Written by the signal handler and polled by the loop in runMonitor. volatile sig_atomic_t is
   // what the language allows a handler to store to portably.
   volatile std::sig_atomic_t gInterrupted = 0;

   // Only sets the flag, because printing, locking or releasing the library is not allowed inside
   // a signal handler. The loop in runMonitor does the actual stopping.
   extern "C" void onInterrupt(int)
   {
      gInterrupted = 1;
   }

   const char* dataTypeName(tItemDataType type)
   {
      switch (type)
      {
         case 0: return "F64";
         case 1: return "Bool";
         case 2: return "U8 per line";
         case 3: return "Bool per line";
         case 4: return "pulse high/low time";
         case 5: return "pulse duty cycle/frequency";
         case 6: return "pulse high/low ticks";
         case 7: return "status only";
         default: return "?";
      }
   }

   // Gives the library's calls a view of the string's own buffer, not a copy. The pointer holds
   // only while the string lives unchanged, so a temporary may be passed only within the one call
   // expression.
   const unsigned short* wide(const std::u16string& text)
   {
      return reinterpret_cast<const unsigned short*>(text.c_str());
   }

   void printError(const std::string& what, const tStatus2& status)
   {
      std::fprintf(stderr, "qvmonitor: %s: %s\n", what.c_str(), describeStatus(status).c_str());
   }

   // One entry of the catalogue.
   struct tChannel
   {
      // The UTF-16 name is what goes to the library and what findChannel compares; the UTF-8 form
      // is for printing and for looking up units.
      std::u16string name;
      std::string displayName;
      tChannelType type = 0;
      tItemDataType dataType = nQVSRVR100::kItemDataTypeF64;
   };

   // Collects the three parallel lists of GetZEBItems.
   class tCatalogueReader
   {
   public:
      // Creates the entries, whereas the two other adders only fill in entries that exist. The
      // names must therefore arrive before the types and data types.
      struct tNames final : nQVSRVR100::iTarvexItemAdder<const unsigned short*>
      {
         explicit tNames(std::vector<tChannel>& c) : channels(c) {}
         void add(const unsigned short* const& value, tStatus2&) override
         {
            // A null or empty name still adds an entry, so the positions stay in step with the two
            // other lists.
            tChannel channel;
            for (const unsigned short* unit = value; unit != nullptr && *unit != 0; ++unit)
            {
               channel.name += static_cast<char16_t>(*unit);
            }
            channel.displayName = nText::toUTF8(channel.name);
            channels.push_back(channel);
         }
         std::vector<tChannel>& channels;
      };
      struct tTypes final : nQVSRVR100::iTarvexItemAdder<tChannelType>
      {
         explicit tTypes(std::vector<tChannel>& c) : channels(c) {}
         void add(const tChannelType& value, tStatus2&) override
         {
            // Matches by position through the adder's own cursor. With three names and two types
            // the third channel keeps type 0; a fourth type would be ignored.
            if (next < channels.size()) channels[next++].type = value;
         }
         std::vector<tChannel>& channels;
         size_t next = 0;
      };
      struct tDataTypes final : nQVSRVR100::iTarvexItemAdder<tItemDataType>
      {
         explicit tDataTypes(std::vector<tChannel>& c) : channels(c) {}
         void add(const tItemDataType& value, tStatus2&) override
         {
            if (next < channels.size()) channels[next++].dataType = value;
         }
         std::vector<tChannel>& channels;
         size_t next = 0;
      };

      static std::vector<tChannel> read(tIOManager& manager, tStatus2& status)
      {
         std::vector<tChannel> channels;
         tNames names(channels);
         tTypes types(channels);
         tDataTypes dataTypes(channels);
         // The list is returned even when this call fails, so the caller must check status before
         // using it.
         manager.GetZEBItems(names, types, dataTypes, status);
         return channels;
      }
   };

   // Prints the value changes and state changes of one channel.
   class tChannelCallback final : public nQVSRVR100::iItemCallback
   {
   public:
      tChannelCallback(tConsole& console, std::string channel, std::string units)
         : _console(console), _channel(std::move(channel)), _units(std::move(units))
      {
      }

      void valueChanged(tItemDataType dataType, const void* data, uint32_t count, tStatus2& status) override
      {
         // Tested before isFatal, so a status-only delivery that carries an error prints as a
         // state change and not as a failed read. After these two tests the data belongs to a
         // status that is not fatal.
         if (dataType == nQVSRVR100::kItemDataTypeStatusOnly)
         {
            _console.printEvent(_channel, "state changed", status);
         }
         else if (status.isFatal())
         {
            _console.printEvent(_channel, "read failed", status);
         }
         else if (dataType == nQVSRVR100::kItemDataTypeF64 && data != nullptr && count >= 1)
         {
            // Prints the first element only, even if more arrive. Types that no branch names, such
            // as the pulse types, print nothing.
            _console.printValue(_channel, *static_cast<const double*>(data), _units);
         }
         else if ((dataType == nQVSRVR100::kItemDataTypeBool || dataType == nQVSRVR100::kItemDataType1DU8) &&
                  data != nullptr)
         {
            // Digital channels: one byte per line (a Bool is one byte too).
            _console.printLines(_channel, static_cast<const uint8_t*>(data), count);
         }
      }

   private:
      // One console is shared by all callbacks and held by reference, so it must outlive them.
      tConsole& _console;
      const std::string _channel;
      const std::string _units;
   };

   void printCatalogue(const std::vector<tChannel>& channels)
   {
      // Starts at the length of the heading NAME, so the column fits its heading even when all
      // names are shorter or the list is empty.
      size_t nameWidth = 4;
      for (const tChannel& channel : channels) nameWidth = std::max(nameWidth, nText::displayWidth(channel.displayName));
      std::printf("%zu channel%s in the system configuration store:\n", channels.size(),
                  channels.size() == 1 ? "" : "s");
      std::printf("  %s  %-15s  %s\n", nText::padRight("NAME", nameWidth).c_str(), "TYPE", "DATA TYPE");
      for (const tChannel& channel : channels)
      {
         std::printf("  %s  %-15s  %s\n", nText::padRight(channel.displayName, nameWidth).c_str(),
                     channelTypeName(channel.type), dataTypeName(channel.dataType));
      }
      std::printf("\n");
   }

   // Compares names exactly, including case, and returns the first match or null. The pointer
   // leads into the given vector and is valid only while that vector is unchanged.
   const tChannel* findChannel(const std::vector<tChannel>& channels, const std::u16string& name)
   {
      for (const tChannel& channel : channels)
      {
         if (channel.name == name) return &channel;
      }
      return nullptr;
   }

   // Sets (when asked) and reads the server polling rate; 0 when unknown.
   double applyPollingRate(tIOManager& manager, double rate, bool& failed)
   {
      tStatus2 status;
      tItemHandle handle;
      // wide() gets a temporary string built from the literal, which lives until this call
      // returns. No callback is passed because the rate is only read on demand.
      manager.AddItem(wide(kServerPollingRate), nQVSRVR100::kItemDataTypeF64, handle, nullptr, status);
      // A rate of zero or less means that none was asked for: the item is added and read, but not
      // written. The check below covers both AddItem and the write.
      if (status.isNotFatal() && rate > 0) manager.WriteItemF64(handle, rate, status);
      if (status.isFatal())
      {
         printError(rate > 0 ? "cannot set the polling rate to " + std::to_string(rate) + " Hz"
                             : "cannot read the polling rate",
                    status);
         failed = true;
         return 0.0;
      }
      double current = 0.0;
      // If only this read fails, the result is 0 and failed stays untouched: the heading then
      // leaves the rate out, and the exit code does not change.
      manager.ReadItemF64(handle, current, status);
      // The item stays while the monitor runs: removing it would return the
      // readers to the configured rate.
      return status.isFatal() ? 0.0 : current;
   }

   // Tries every request even after one has failed, and returns true only if all were written. The
   // handles of the written items are appended to handles.
   bool writeOutputs(tIOManager& manager, const std::vector<tWriteRequest>& writes,
                     const std::vector<tChannel>& catalogue, std::vector<tItemHandle>& handles)
   {
      bool allWritten = true;
      for (const tWriteRequest& request : writes)
      {
         const std::u16string name = nText::toUTF16(request.channel);
         const tChannel* channel = findChannel(catalogue, name);
         // Only a channel known to have another type is refused here. A name that the catalogue
         // lacks goes on to AddItem, whose status decides.
         if (channel != nullptr && channel->type != kAnalogOutput)
         {
            std::fprintf(stderr, "qvmonitor: %s is an %s channel; --write takes analog output channels\n",
                         request.channel.c_str(), channelTypeName(channel->type));
            allWritten = false;
            continue;
         }
         tStatus2 status;
         tItemHandle handle;
         manager.AddItem(wide(name), nQVSRVR100::kItemDataTypeF64, handle, nullptr, status);
         if (status.isNotFatal()) manager.WriteItemF64(handle, request.value, status);
         if (status.isFatal())
         {
            printError("cannot write " + std::to_string(request.value) + " to " + request.channel, status);
            allWritten = false;
            continue;
         }
         std::printf("Wrote %g to %s.\n", request.value, request.channel.c_str());
         handles.push_back(handle);
      }
      return allWritten;
   }

   int runMonitor(const tMonitorOptions& options)
   {
      // Set before the instance is obtained, and so before the catalogue and the units are read.
      if (!options.storePath.empty()) nTarvex::nSettings::setSystemStorePath(options.storePath.c_str());

      tStatus2 status;
      tIOManager* manager = tIOManager::getInstance(status);
      if (manager == nullptr || status.isFatal())
      {
         printError("cannot load the input/output server core", status);
         return 1;
      }

      int exitCode = 0;
      bool failed = false;
      manager->refreshZEBItemList(status);
      // Reads the catalogue only after a refresh that worked, and with the same status, so the
      // single check below covers both steps.
      const std::vector<tChannel> catalogue = status.isFatal() ? std::vector<tChannel>{}
                                                               : tCatalogueReader::read(*manager, status);
      if (status.isFatal())
      {
         printError("cannot read the catalogue of the system configuration store", status);
         // A fresh status for the release, since the other one already holds the fatal error just
         // printed.
         tStatus2 releaseStatus;
         tIOManager::releaseInstance(releaseStatus);
         return 1;
      }
      printCatalogue(catalogue);
      // Listing ends before any item is added, so a rate or writes given along with it have no
      // effect.
      if (options.listOnly)
      {
         tIOManager::releaseInstance(status);
         return 0;
      }

      // What to watch: the named channels, or every analog input of the store.
      std::vector<tChannel> watched;
      if (options.channels.empty())
      {
         for (const tChannel& channel : catalogue)
         {
            if (channel.type == kAnalogInput) watched.push_back(channel);
         }
         // Does not return here: the rate and the writes are still applied. With nothing to watch,
         // handles stays empty and the run ends with exit code 1.
         if (watched.empty()) std::fprintf(stderr, "qvmonitor: the store has no analog input channel to watch\n");
      }
      else
      {
         for (const std::string& name : options.channels)
         {
            const std::u16string wideName = nText::toUTF16(name);
            const tChannel* known = findChannel(catalogue, wideName);
            // A name missing from the catalogue is still tried, as F64 with type 0, and AddItem
            // reports whether it works.
            watched.push_back(known != nullptr ? *known : tChannel{wideName, name, 0, nQVSRVR100::kItemDataTypeF64});
         }
      }

      const double rate = applyPollingRate(*manager, options.rate, failed);
      std::vector<tItemHandle> outputHandles;
      if (!writeOutputs(*manager, options.writes, catalogue, outputHandles)) failed = true;

      size_t channelWidth = 7;
      for (const tChannel& channel : watched) channelWidth = std::max(channelWidth, nText::displayWidth(channel.displayName));
      // Built once the widest name is known, and declared before callbacks so that it is destroyed
      // after them.
      tConsole console(channelWidth);
      // An empty map is no error here; the values then print without units.
      const std::map<std::string, std::string> units = nChannelUnits::readFromSystemStore();

      // The callbacks must outlive releaseInstance: the readers may call them
      // until their managers end.
      std::vector<std::unique_ptr<tChannelCallback>> callbacks;
      std::vector<tItemHandle> handles;
      for (const tChannel& channel : watched)
      {
         const auto found = units.find(channel.displayName);
         // Each callback is allocated on its own, so the raw pointer given to AddItem stays valid
         // when the vector grows.
         callbacks.push_back(std::make_unique<tChannelCallback>(console, channel.displayName,
                                                                found != units.end() ? found->second : ""));
         tStatus2 addStatus;
         tItemHandle handle;
         // Asks for the data type that the catalogue gave, which decides the branch that
         // valueChanged takes for this channel.
         manager->AddItem(wide(channel.name), channel.dataType, handle, callbacks.back().get(), addStatus);
         if (addStatus.isFatal())
         {
            printError("cannot add " + channel.displayName, addStatus);
            // One channel that cannot be added does not stop the others from being watched, but
            // the exit code becomes 1.
            failed = true;
            continue;
         }
         handles.push_back(handle);
      }

      if (!handles.empty())
      {
         std::printf("Watching %zu channel%s", handles.size(), handles.size() == 1 ? "" : "s");
         if (rate > 0) std::printf(", polled at %g Hz", rate);
         if (options.seconds >= 0) std::printf(", for %g s", options.seconds);
         std::printf("; Ctrl-C stops. Values appear once the channels are in their task.\n");
         console.printHeader();

         // Installed only for the wait. Before this point Ctrl-C has its default effect and ends
         // the process at once.
         std::signal(SIGINT, onInterrupt);
         const auto start = std::chrono::steady_clock::now();
         // Used only when seconds is not negative; a negative value waits until Ctrl-C. With 0 the
         // loop ends before its first sleep.
         const auto limit = std::chrono::duration<double>(options.seconds);
         while (gInterrupted == 0 && (options.seconds < 0 || std::chrono::steady_clock::now() - start < limit))
         {
            // This thread only waits while the callbacks print. The short sleep bounds how late
            // Ctrl-C or the end of the time is noticed, to about 20 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
         }
         // Restores the default, so that another Ctrl-C can end the process if the release below
         // takes long.
         std::signal(SIGINT, SIG_DFL);
         std::printf("%s after %llu value change%s.\n", gInterrupted != 0 ? "Interrupted" : "Done",
                     static_cast<unsigned long long>(console.valueLines()), console.valueLines() == 1 ? "" : "s");
      }
      else
      {
         // Watching nothing counts as a failure, even if the rate and all writes succeeded.
         failed = true;
      }

      // Releasing the instance removes every item, ends the threads and
      // clears the tasks.
      tStatus2 releaseStatus;
      // Runs while callbacks and console are still in scope; they are destroyed only when this
      // function returns.
      tIOManager::releaseInstance(releaseStatus);
      if (releaseStatus.isFatal())
      {
         printError("releasing the library failed", releaseStatus);
         failed = true;
      }
      if (failed) exitCode = 1;
      return exitCode;
   }
}

int main(int argc, char** argv)
{
   tMonitorOptions options;
   std::string error;
   if (!parseOptions(argc, argv, options, error))
   {
      // Wrong usage gives exit code 2 and goes to stderr, apart from the 1 of a failed run.
      // Requested help goes to stdout and gives 0.
      std::fprintf(stderr, "qvmonitor: %s\n\n%s", error.c_str(), usageText());
      return 2;
   }
   if (options.help)
   {
      std::printf("%s", usageText());
      return 0;
   }
   return runMonitor(options);
}
