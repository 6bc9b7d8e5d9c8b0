// qvio watch: adds channels with a callback each and prints every value
// change as it arrives, until the time is up or Ctrl-C is pressed.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

#include "nChannelIO.h"
#include "nCommands.h"
#include "nStatusText.h"
#include "nText.h"
#include "nProjectCommand.h"
#include "nWrites.h"
#include "platform/rpc/tRPCServer.h"
#include "tConsole.h"

namespace nQVIO::nCommands
{
   namespace
   {
      const char16_t kServerPollingRate[] = u"Server Polling Rate";

      // volatile sig_atomic_t is the type a signal handler may portably write. The wait loop polls
      // it, and it is not reset afterwards.
      volatile std::sig_atomic_t gInterrupted = 0;

      // Does nothing but set the flag, since printing or taking a lock is not allowed in a signal
      // handler. The closing message is printed by the waiting thread once it sees the flag.
      extern "C" void onInterrupt(int)
      {
         gInterrupted = 1;
      }

      // Prints the value changes and state changes of one channel.
      class tChannelCallback final : public nQVSRVR100::iItemCallback
      {
      public:
         tChannelCallback(tConsole& console, const tChannel& channel) : _console(console), _channel(channel) {}

         // The order of the tests matters. A status-only delivery is handled first, so even a
         // fatal status in it is reported as a state change; only then does a fatal status mean a
         // failed read. Data is decoded last, and a value that fromCallback rejects prints
         // nothing.
         void valueChanged(nQVSRVR100::tItemDataType dataType, const void* data, uint32_t count,
                           tStatus2& status) override
         {
            nChannelIO::tValue value;
            if (dataType == nQVSRVR100::kItemDataTypeStatusOnly)
            {
               _console.printEvent(_channel.displayName, "state changed", status);
            }
            else if (status.isFatal())
            {
               _console.printEvent(_channel.displayName, "read failed", status);
            }
            else if (nChannelIO::fromCallback(_channel, dataType, data, count, value))
            {
               _console.printValue(_channel.displayName, nChannelIO::format(_channel, value));
            }
         }

      private:
         // Held by reference, so the console must exist for as long as calls can arrive; watch
         // closes the session while its console is still in scope.
         tConsole& _console;
         // A copy, so the callback depends neither on the list of watched channels nor on the
         // catalogue.
         const tChannel _channel;
      };

      // The named channels, or every analog input of the store.
      bool chooseChannels(tSession& session, const std::vector<std::string>& names, std::vector<tChannel>& watched)
      {
         if (names.empty())
         {
            for (const tChannel& channel : session.catalogue().channels())
            {
               if (channel.type == kAnalogInput) watched.push_back(channel);
            }
            if (watched.empty()) std::fprintf(stderr, "qvio: the store has no analog input channel to watch\n");
            return !watched.empty();
         }
         // A missing name does not end the search: the channels found are still added to watched
         // while the result turns false. The caller can therefore watch the rest and yet exit with
         // a failure. A name given twice is listed twice.
         bool allFound = true;
         for (const std::string& name : names)
         {
            const tChannel* channel = nWrites::findChannel(session, name);
            if (channel != nullptr) watched.push_back(*channel);
            else allFound = false;
         }
         return allFound;
      }

      // Sets the server polling rate when asked, and reads it; 0 when unknown.
      // The item stays while the session lasts: removing it would return the
      // readers to the configured rate.
      double applyPollingRate(tSession& session, double rate, nQVSRVR100::tItemHandle& handle, bool& failed)
      {
         tStatus2 status;
         session.manager().AddItem(nQVTool::nText::units(kServerPollingRate), nQVSRVR100::kItemDataTypeF64, handle,
                                   nullptr, status);
         // Skipped for a rate of 0 or less, so the default of -1 only reads the current rate. One
         // status runs through all three steps, and each later step is taken only if it is not
         // fatal.
         if (status.isNotFatal() && rate > 0) session.manager().WriteItemF64(handle, rate, status);
         double current = 0.0;
         if (status.isNotFatal()) session.manager().ReadItemF64(handle, current, status);
         if (status.isFatal())
         {
            nQVTool::nStatusText::printError("qvio", rate > 0 ? "cannot set the polling rate" : "cannot read the polling rate",
                                             status);
            failed = true;
            // 0 makes the header leave the rate out. Watching goes on, but the command will exit
            // with a failure.
            return 0.0;
         }
         return current;
      }

      // Adds each channel with its callback; the callbacks must outlive the
      // session, since the readers may call them until the instance is released.
      std::vector<nQVSRVR100::tItemHandle> addWatched(tSession& session, const std::vector<tChannel>& watched,
                                                      tConsole& console,
                                                      std::vector<std::unique_ptr<tChannelCallback>>& callbacks,
                                                      bool& failed)
      {
         std::vector<nQVSRVR100::tItemHandle> handles;
         for (const tChannel& channel : watched)
         {
            // The callback is stored before its address is given to the library. Each is a
            // separate heap object, so the raw pointers stay valid when the vector grows. A
            // channel that cannot be added keeps its callback here but gets no handle, so there
            // may be more callbacks than handles.
            callbacks.push_back(std::make_unique<tChannelCallback>(console, channel));
            tStatus2 status;
            nQVSRVR100::tItemHandle handle;
            nChannelIO::add(session.manager(), channel, handle, callbacks.back().get(), status);
            if (status.isFatal())
            {
               nQVTool::nStatusText::printError("qvio", "cannot add \"" + channel.displayName + "\"", status);
               failed = true;
               continue;
            }
            handles.push_back(handle);
         }
         return handles;
      }

      // Prints the header, then waits until the time is up or Ctrl-C.
      void waitWhileWatching(tConsole& console, size_t channels, double rate, double seconds)
      {
         std::printf("Watching %zu channel%s", channels, channels == 1 ? "" : "s");
         // The optional parts appear only when known: 2 channels at 10 Hz for 5 s give "Watching 2
         // channels, polled at 10 Hz, for 5 s".
         if (rate > 0) std::printf(", polled at %g Hz", rate);
         if (seconds >= 0) std::printf(", for %g s", seconds);
         std::printf("; Ctrl-C stops. Values appear once the channels are in their task.\n");
         // Peers announce projects to this host on its project link.
         if (const uint16_t port = nPAL::tRPCServer::boundPort(nProjectCommand::kDefaultPort); port != 0)
         {
            std::printf("The project link listens on port %u.\n", static_cast<unsigned>(port));
         }
         console.printHeader();

         // Installed only for the wait; until here Ctrl-C acts as it did before.
         std::signal(SIGINT, onInterrupt);
         // A steady clock, so that adjusting the system time neither shortens nor prolongs the
         // watch.
         const auto start = std::chrono::steady_clock::now();
         const auto limit = std::chrono::duration<double>(seconds);
         // A negative time short-circuits the comparison, so the negative limit is never used and
         // only Ctrl-C ends the loop. A time of 0 ends it at once.
         while (gInterrupted == 0 && (seconds < 0 || std::chrono::steady_clock::now() - start < limit))
         {
            // The loop polls instead of being woken, so the end is noticed after about 20 ms at
            // most, without keeping a processor busy.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
         }
         // With the default action back, another Ctrl-C can end the process if closing the session
         // takes long.
         std::signal(SIGINT, SIG_DFL);
         // Taken before the console is closed, since the closing line quotes it: "Done after 12
         // value changes." or "Interrupted after 1 value change."
         const uint64_t changes = console.valueLines();
         console.close(std::string(gInterrupted != 0 ? "Interrupted" : "Done") + " after " + std::to_string(changes) +
                       " value change" + (changes == 1 ? "." : "s."));
      }
   }

   int watch(const std::string& store, const tWatchOptions& options)
   {
      // Declared before the session on purpose: locals are destroyed in reverse order, so the
      // callbacks go after the session on every way out of the function.
      std::vector<std::unique_ptr<tChannelCallback>> callbacks;
      tSession session(store);
      if (!session.open()) return kExitFailed;

      bool failed = false;
      std::vector<tChannel> watched;
      if (!chooseChannels(session, options.channels, watched)) failed = true;
      // Kept at function scope, because the polling rate item has to last as long as the session.
      nQVSRVR100::tItemHandle rateHandle;
      const double rate = applyPollingRate(session, options.rate, rateHandle, failed);
      nWrites::tWritten written;
      // The writes are made before the watched channels are added, and a failed one does not stop
      // the watch.
      const int writeResult = nWrites::apply(session, options.writes, written);

      // The column is at least 7 wide and grows to the widest display name, measured before the
      // console is built because the width is passed to its constructor.
      size_t channelWidth = 7;
      for (const tChannel& channel : watched)
      {
         channelWidth = std::max(channelWidth, nQVTool::nText::displayWidth(channel.displayName));
      }
      tConsole console(channelWidth);
      const std::vector<nQVSRVR100::tItemHandle> handles = addWatched(session, watched, console, callbacks, failed);
      // Counts the channels that were really added. With some missing, the rest are watched and
      // the exit code still reports the failure; with none, there is nothing to wait for.
      if (!handles.empty()) waitWhileWatching(console, handles.size(), rate, options.seconds);
      else failed = true;

      // Closed while the console and the callbacks still exist, since a reader may deliver a value
      // until then.
      if (!session.close()) failed = true;
      return std::max(writeResult, failed ? kExitFailed : 0);
   }
}
