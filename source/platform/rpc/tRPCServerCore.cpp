/*
 * Holds the process-wide state of the server: the listeners by name, the settings, the current run
 * with its threads and ports, and the ended runs whose threads are not joined yet. A listener must
 * be registered before a port can be opened; the first port starts a run, and removing the last
 * listener retires it. Accepted sockets pass through admit, which applies the peer filter and the
 * connection limit. One mutex guards this state, and it is released before connections are started
 * or closed and before waiting for the threads of a run that may still be busy.
 */
#include "platform/rpc/tRPCServerCore.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>

#include "platform/rpc/nRPCPlatform.h"
#include "platform/rpc/nRPCProtocol.h"
#include "platform/rpc/nRPCSettingsFile.h"
#include "platform/rpc/nRPCStatusCodes.h"
#include "platform/rpc/tConnection.h"
#include "platform/rpc/tServiceRun.h"
#include "platform/services/nSettingsFiles.h"
#include "platform/services/tTrace.h"

namespace nPAL
{
   namespace
   {
      constexpr const char* kSourceFile = "tRPCServerCore";

      // Lets the unload hook see whether a core exists without calling instance(), which would
      // create one.
      std::atomic<bool> gCoreMade{false};

      // When the platform library is unloaded, the threads of the server
      // must not outlive what they run on.
      struct tUnloadHook
      {
         ~tUnloadHook()
         {
            if (gCoreMade.load()) tRPCServerCore::instance().shutdownAtUnload();
         }
      } gUnloadHook;

      void trace(int32_t line, const std::string& text) noexcept
      {
         // The text goes in as an argument and not as the format, so a percent sign in a path or a
         // settings line is printed as it is.
         tTrace::getInstance().putPrefix(kRPCComponent, kSourceFile, line).putf("%s", text.c_str()).endl();
      }

      // "48080" -> 48080; 0 when the text is not a port number.
      uint16_t parsePort(const char* text) noexcept
      {
         if (text == nullptr || *text == '\0') return 0;
         uint32_t value = 0;
         for (const char* p = text; *p != '\0'; ++p)
         {
            // The digit limit keeps value at 99999 or less, so it cannot overflow. "65536" passes
            // here and is turned down by the range test below; "480800" fails at its sixth digit.
            // "0" gives 0 and so counts as no port.
            if (*p < '0' || *p > '9' || p - text >= 5) return 0;
            value = value * 10 + static_cast<uint32_t>(*p - '0');
         }
         return value <= 65535 ? static_cast<uint16_t>(value) : 0;
      }

      bool readWholeFile(const std::string& path, std::string& text)
      {
         std::ifstream file(path, std::ios::binary);
         if (!file) return false;
         std::ostringstream content;
         content << file.rdbuf();
         text = content.str();
         return true;
      }
   }

   tRPCServerCore& tRPCServerCore::instance()
   {
      // The core is created on first use, which the language makes safe between threads, and is
      // never deleted. It is therefore still there when the unload hook runs among the destructors
      // of static objects.
      static tRPCServerCore* const core = [] {
         gCoreMade.store(true);
         return new tRPCServerCore();
      }();
      return *core;
   }

   // ---- Listeners and ports ----------------------------------------------------------

   void tRPCServerCore::registerListener(iNetworkSocketListener* listener, const char* name, int32_t* errorCode)
   {
      if (errorCode != nullptr && *errorCode < 0) return;
      if (listener == nullptr || name == nullptr || *name == '\0' ||
          std::strlen(name) > nRPCProtocol::kMaxListenerName)
      {
         mergeRPCCode(errorCode, kRPCErrorInvalidArgument);
         return;
      }
      const std::lock_guard<std::mutex> lock(_mutex);
      // Settings are chosen under the lock on first use, so a setSettings call made before any
      // other use takes the place of the settings file.
      chooseSettings();
      if (_listeners.count(name) != 0)
      {
         mergeRPCCode(errorCode, kRPCErrorListenerExists);
         return;
      }
      // The entry is shared, so a connection that has looked it up can keep it after the name is
      // erased.
      _listeners.emplace(name, std::make_shared<tListenerEntry>(listener, name));
   }

   void tRPCServerCore::startListening(const char* port, int32_t* errorCode)
   {
      if (errorCode != nullptr && *errorCode < 0) return;
      const uint16_t portNumber = parsePort(port);
      if (portNumber == 0)
      {
         mergeRPCCode(errorCode, kRPCErrorInvalidPort);
         return;
      }
      const std::lock_guard<std::mutex> lock(_mutex);
      if (_listeners.empty())
      {
         mergeRPCCode(errorCode, kRPCErrorNothingToServe);
         return;
      }
      chooseSettings();
      // Only runs that report their end are joined here, so holding the lock does not mean waiting
      // for a request in progress.
      joinFinishedRuns();
      if (_run == nullptr)
      {
         auto run = std::make_shared<tServiceRun>();
         if (!run->start(_settings.given.workerThreads))
         {
            // The failed run goes to the ended runs instead of being dropped, so that it is joined
            // later like the others.
            _endedRuns.push_back(run);
            trace(__LINE__, "the system refused a thread of the server");
            mergeRPCCode(errorCode, kRPCErrorCannotListen);
            return;
         }
         _run = run;
      }
      if (_run->boundPort(port) != 0) return;

      // Either the test switch or the setting is enough. Port 0 makes the system pick a free port,
      // while the run is still given the text asked for, so boundPort("48080") can find the port
      // actually chosen.
      const bool ephemeral = _ephemeralPorts || _settings.given.ephemeralPorts != 0;
      const asio::ip::tcp::endpoint endpoint(_settings.listenAddress, ephemeral ? 0 : portNumber);
      std::string problem;
      if (_run->listen(port, endpoint, problem) == 0)
      {
         trace(__LINE__, "cannot listen on " + _settings.listenAddress.to_string() + " port " + port + ": " + problem);
         mergeRPCCode(errorCode, kRPCErrorCannotListen);
         // Threads without a port would serve nothing.
         if (!_run->hasPorts()) retireCurrentRun();
      }
   }

   void tRPCServerCore::unregisterListener(const char* name, int32_t* errorCode)
   {
      if (errorCode != nullptr && *errorCode < 0) return;
      if (name == nullptr)
      {
         mergeRPCCode(errorCode, kRPCErrorInvalidArgument);
         return;
      }
      // The entry is taken out under the core's mutex, but its own mutex is locked only after that
      // one is released. Waiting for a listener's callback thus does not block the rest of the
      // server.
      std::shared_ptr<tListenerEntry> entry;
      {
         const std::lock_guard<std::mutex> lock(_mutex);
         const auto found = _listeners.find(name);
         if (found == _listeners.end())
         {
            mergeRPCCode(errorCode, kRPCErrorListenerUnknown);
            return;
         }
         entry = found->second;
         _listeners.erase(found);
         // Without listeners there is nothing to serve, so the ports go with the last one; a later
         // startListening makes a new run.
         if (_listeners.empty()) retireCurrentRun();
      }

      // Waits for a createSocket or destroySocket in progress, never for a
      // request: sockets that are busy are orphaned and go when their
      // request is done.
      const std::lock_guard<std::mutex> entryLock(entry->mutex);
      iNetworkSocketListener* const listener = entry->listener;
      // Anyone who got this entry from findListener before the erase finds null once they hold the
      // entry's mutex, and so knows that the listener is gone.
      entry->listener = nullptr;
      for (const auto& weak : entry->connections)
      {
         // Locking the weak pointer skips connections that no longer exist and keeps the others
         // alive during the call.
         if (const std::shared_ptr<tConnection> connection = weak.lock()) connection->listenerLeaving(*listener);
      }
      entry->connections.clear();
   }

   void tRPCServerCore::retireCurrentRun()
   {
      // The caller holds the mutex. Once _run is empty, admit turns away sockets that the old run
      // still accepts, because their run is no longer the current one.
      if (_run == nullptr) return;
      _run->retire();
      _endedRuns.push_back(std::move(_run));
      _run.reset();
   }

   void tRPCServerCore::joinFinishedRuns()
   {
      // The caller holds the mutex. Erasing returns the next position, so the iterator moves on
      // only in the other branch.
      for (auto it = _endedRuns.begin(); it != _endedRuns.end();)
      {
         if ((*it)->hasEnded())
         {
            (*it)->join();
            it = _endedRuns.erase(it);
         }
         else
         {
            ++it;
         }
      }
   }

   // ---- Connections ---------------------------------------------------------------------

   std::shared_ptr<tListenerEntry> tRPCServerCore::findListener(const std::string& name)
   {
      // The result shares ownership, so it stays valid after the lock is released even if the name
      // is unregistered at that moment.
      const std::lock_guard<std::mutex> lock(_mutex);
      const auto found = _listeners.find(name);
      return found != _listeners.end() ? found->second : nullptr;
   }

   std::shared_ptr<tConnection> tRPCServerCore::makeRoomFor(tServiceRun& run, const std::string& address)
   {
      // Places held per peer address, and the address holding the most.
      std::map<std::string, uint32_t> held;
      // The caller holds the mutex. The shared pointers collected here keep the candidates alive
      // until one has been chosen.
      std::vector<std::shared_ptr<tConnection>> live;
      for (const auto& weak : run.connections)
      {
         std::shared_ptr<tConnection> connection = weak.lock();
         // Connections that have already given up their place do not count, or the same one could
         // be chosen twice.
         if (connection == nullptr || !connection->holdsPlace) continue;
         ++held[connection->peerAddress()];
         live.push_back(std::move(connection));
      }
      // With a limit of 4, let A hold 3 places and B 1. A newcomer from B finds most 3 against 1 +
      // 2, so A loses one and both hold 2. The next from B finds 2 against 2 + 2 and is refused.
      const uint32_t newcomer = held[address];
      std::string busiest;
      uint32_t most = 0;
      for (const auto& [peer, count] : held)
      {
         // On equal counts the first address in map order wins. An address with no place, such as
         // a newcomer just added by the lookup above, can never be the busiest.
         if (count > most) busiest = peer, most = count;
      }
      // Room is made only when the newcomer's address would still hold no
      // more places than the other: two addresses never take places from
      // each other in turn.
      if (busiest == address || most < newcomer + 2) return nullptr;

      // That address's connection that has waited longest, unless it is
      // handling a request.
      std::shared_ptr<tConnection> chosen;
      for (const std::shared_ptr<tConnection>& connection : live)
      {
         // If every connection of the busiest address is handling a request, nothing is chosen and
         // the newcomer is refused.
         if (connection->peerAddress() != busiest || connection->isServing()) continue;
         if (chosen == nullptr || connection->lastProgress() < chosen->lastProgress()) chosen = connection;
      }
      if (chosen != nullptr)
      {
         // The place is given up now, under the lock, although the connection is closed later.
         // connectionClosed then finds holdsPlace false and does not count it down a second time.
         chosen->holdsPlace = false;
         if (run.openConnections > 0) --run.openConnections;
      }
      return chosen;
   }

   bool tRPCServerCore::admit(const std::shared_ptr<tServiceRun>& run, asio::ip::tcp::socket& socket)
   {
      asio::error_code error;
      // Asked before the socket is moved into a connection. It fails when the peer has already
      // gone, and the socket is then refused.
      const asio::ip::tcp::endpoint peer = socket.remote_endpoint(error);
      std::shared_ptr<tConnection> connection;
      std::shared_ptr<tConnection> displaced;
      std::string refusal;
      {
         // The order of the tests matters: the peer filter comes before the limit, so an address
         // that is not allowed can never push out a connection. makeRoomFor is called only once
         // the limit is reached.
         const std::lock_guard<std::mutex> lock(_mutex);
         if (error || run != _run)
         {
            refusal = "a connection after the server stopped";
         }
         else if (!_settings.peers.allows(peer.address()))
         {
            refusal = "a connection from " + peer.address().to_string() + ", which is not an allowed peer";
         }
         else if (run->openConnections >= _settings.given.maxConnections &&
                  (displaced = makeRoomFor(*run, peer.address().to_string())) == nullptr)
         {
            refusal = "a connection from " + peer.address().to_string() + " beyond the limit of " +
                      std::to_string(_settings.given.maxConnections);
         }
         else
         {
            tConnectionLimits limits;
            limits.maxFrameBytes = _settings.given.maxFrameBytes;
            limits.frameTimeLimit = std::chrono::milliseconds(_settings.given.frameTimeLimitMs);
            limits.idleTimeout = std::chrono::milliseconds(_settings.given.idleTimeoutMs);
            // The limits are copied into the connection, so later settings do not change it. From
            // here on the socket belongs to the connection, and the caller's object is left empty.
            connection = std::make_shared<tConnection>(run, std::move(socket), limits);
            // Counted before the lock is released, so two sockets accepted at the same time cannot
            // both take the last place.
            ++run->openConnections;
            auto& list = run->connections;
            // Entries of destroyed connections are dropped at each admission; otherwise the list
            // would grow with every connection the run has ever had.
            for (auto it = list.begin(); it != list.end();) it = it->expired() ? list.erase(it) : it + 1;
            list.push_back(connection);
         }
      }
      // Closing and starting happen after the lock is released. connectionClosed and findListener
      // take the same mutex, which is not recursive, so reaching either from here under the lock
      // would deadlock.
      if (displaced != nullptr)
      {
         trace(__LINE__, "closed a connection from " + displaced->peerAddress() + " to make room for " +
                            peer.address().to_string());
         displaced->close();
      }
      if (connection == nullptr)
      {
         trace(__LINE__, "refused " + refusal);
         asio::error_code ignored;
         socket.close(ignored);
         return false;
      }
      connection->start();
      return true;
   }

   void tRPCServerCore::connectionClosed(tServiceRun& run, tConnection& connection)
   {
      const std::lock_guard<std::mutex> lock(_mutex);
      // Makes the call harmless when repeated, or when makeRoomFor has already taken the place
      // away.
      if (!connection.holdsPlace) return;
      connection.holdsPlace = false;
      if (run.openConnections > 0) --run.openConnections;
   }

   // ---- Settings ------------------------------------------------------------------------

   void tRPCServerCore::chooseSettings()
   {
      if (_settingsChosen) return;
      // The caller holds the mutex. The flag is set first, so the file is tried once and a failed
      // attempt is not repeated.
      _settingsChosen = true;
      std::string problem;
      // The defaults are in force before the file is looked at, so each early return below leaves
      // usable settings.
      _settings.assign(tRPCServerSettings{}, problem);

      const std::string path = nRPCSettingsFile::pathInSettingsFolder();
      std::string text;
      std::string reason;
      const auto read = path.empty() ? nSettingsFiles::tReadResult::kMissing : nSettingsFiles::readText(path, text, reason);
      if (read == nSettingsFiles::tReadResult::kUnreadable)
      {
         trace(__LINE__, path + ": cannot be read (" + reason + "); the defaults apply");
      }
      // A missing file is normal and passes without a trace line; only an unreadable one has been
      // reported above.
      if (read != nSettingsFiles::tReadResult::kRead) return;
      tRPCServerSettings fromFile;
      std::vector<std::string> ignored;
      nRPCSettingsFile::apply(text, fromFile, ignored);
      for (const std::string& line : ignored) trace(__LINE__, path + ", " + line + ": not used");
      tRPCActiveSettings active;
      // The file is taken as a whole or not at all: if its connection limit came out as 2000, its
      // other values would be dropped too and the defaults would stay.
      if (active.assign(fromFile, problem))
      {
         _settings = std::move(active);
      }
      else
      {
         trace(__LINE__, path + ": " + problem + "; the defaults apply");
      }
   }

   void tRPCServerCore::getSettings(tRPCServerSettings& settings)
   {
      const std::lock_guard<std::mutex> lock(_mutex);
      chooseSettings();
      settings = _settings.given;
   }

   void tRPCServerCore::setSettings(const tRPCServerSettings& settings, int32_t* errorCode)
   {
      if (errorCode != nullptr && *errorCode < 0) return;
      // Parsing works on locals only, so it is done before the lock is taken, and a refused set
      // never touches the settings in force.
      tRPCActiveSettings active;
      std::string problem;
      if (!active.assign(settings, problem))
      {
         trace(__LINE__, "settings refused: " + problem);
         mergeRPCCode(errorCode, kRPCErrorInvalidSettings);
         return;
      }
      const std::lock_guard<std::mutex> lock(_mutex);
      // Keeps chooseSettings from later putting the settings file over these values.
      _settingsChosen = true;
      _settings = std::move(active);
   }

   void tRPCServerCore::loadSettingsFile(const char* path, int32_t* errorCode)
   {
      if (errorCode != nullptr && *errorCode < 0) return;
      std::string text;
      if (path == nullptr || !readWholeFile(path, text))
      {
         mergeRPCCode(errorCode, kRPCErrorSettingsFileUnreadable);
         return;
      }
      // Starts from the defaults and not from the settings in force, so a value the file does not
      // name goes back to its default.
      tRPCServerSettings settings;
      std::vector<std::string> ignored;
      nRPCSettingsFile::apply(text, settings, ignored);
      for (const std::string& line : ignored) trace(__LINE__, std::string(path) + ", " + line + ": not used");
      // A separate code shows how setSettings ended even when errorCode is null or already holds a
      // warning. The warning about ignored lines is given only if the settings were taken; an
      // error stands in its place otherwise.
      int32_t code = 0;
      setSettings(settings, &code);
      if (code == 0 && !ignored.empty()) code = kRPCWarningSettingsIgnored;
      mergeRPCCode(errorCode, code);
   }

   // ---- Tests and unloading ------------------------------------------------------------

   void tRPCServerCore::useEphemeralPorts(bool on)
   {
      const std::lock_guard<std::mutex> lock(_mutex);
      // Read when a port is opened, so ports that are already open keep their numbers.
      _ephemeralPorts = on;
   }

   uint16_t tRPCServerCore::boundPort(const char* requestedPort)
   {
      const std::lock_guard<std::mutex> lock(_mutex);
      return _run != nullptr && requestedPort != nullptr ? _run->boundPort(requestedPort) : 0;
   }

   uint32_t tRPCServerCore::openConnections()
   {
      const std::lock_guard<std::mutex> lock(_mutex);
      uint32_t count = _run != nullptr ? _run->openConnections : 0;
      // Ended runs count too, since their connections can outlast the retirement while a request
      // finishes.
      for (const auto& run : _endedRuns) count += run->openConnections;
      return count;
   }

   void tRPCServerCore::waitForEndedRuns()
   {
      // A request of an ended run may start and end another run before it
      // finishes; so until none is left.
      for (;;)
      {
         std::vector<std::shared_ptr<tServiceRun>> runs;
         {
            const std::lock_guard<std::mutex> lock(_mutex);
            // The list is taken out under the lock and joined without it. The threads being waited
            // for may need this mutex, for example in connectionClosed, and could never end if it
            // were held here.
            runs.swap(_endedRuns);
         }
         if (runs.empty()) return;
         for (const auto& run : runs) run->join();
      }
   }

   void tRPCServerCore::shutdownAtUnload()
   {
      std::vector<std::shared_ptr<tServiceRun>> runs;
      {
         // The lock ends with this block, so the threads can still take the mutex while they are
         // joined below.
         const std::lock_guard<std::mutex> lock(_mutex);
         retireCurrentRun();
         runs.swap(_endedRuns);
      }
      // Where the system has ended the threads already, one of them may have
      // been stopped inside the thread library's own exit, holding its lock:
      // joining then could wait for ever, so nothing is joined there.
      if (nRPCPlatform::serverThreadsRunAtUnload())
      {
         for (const auto& run : runs) run->join();
      }
      // The runs are kept, not freed: what their I/O contexts would release
      // may already be gone at this point.
      const std::lock_guard<std::mutex> lock(_mutex);
      // The core is never deleted, so these shared pointers keep the runs alive after the local
      // list is gone.
      _runsLeftAtUnload.insert(_runsLeftAtUnload.end(), runs.begin(), runs.end());
   }
}
