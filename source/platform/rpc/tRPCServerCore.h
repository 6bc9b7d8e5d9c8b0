// tRPCServerCore: the state behind tRPCServer, one per process: the
// registered listeners, the settings, the current service run and the runs
// that ended and whose threads are still to be joined.
//
// Lock order: the core's lock, then an acceptor's; a listener entry's lock,
// then a connection's. The core's lock is never held while a listener or a
// socket is called, nor while a listener entry's lock is taken.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <asio/ip/tcp.hpp>

#include "platform/rpc/tListenerEntry.h"
#include "platform/rpc/tRPCActiveSettings.h"
#include "platform/rpc/tRPCServerSettings.h"

namespace nPAL
{
   class tConnection;
   class tServiceRun;

   class tRPCServerCore
   {
   public:
      // The process's server; it is never destroyed, because server threads
      // may still use it while the process ends.
      static tRPCServerCore& instance();

      void registerListener(iNetworkSocketListener* listener, const char* name, int32_t* errorCode);
      void startListening(const char* port, int32_t* errorCode);
      void unregisterListener(const char* name, int32_t* errorCode);

      void getSettings(tRPCServerSettings& settings);
      void setSettings(const tRPCServerSettings& settings, int32_t* errorCode);
      void loadSettingsFile(const char* path, int32_t* errorCode);

      // ---- For the runs and connections ----------------------------------------
      std::shared_ptr<tListenerEntry> findListener(const std::string& name);
      // Takes a connection that a run accepted when its peer is allowed and
      // the run has room; false means the caller drops the socket.
      // When the run is full, a connection of another peer address may be
      // closed to make room (see makeRoomFor).
      bool admit(const std::shared_ptr<tServiceRun>& run, asio::ip::tcp::socket& socket);
      // Gives the connection's place back, once.
      void connectionClosed(tServiceRun& run, tConnection& connection);

      // ---- Tests and unloading ------------------------------------------------------
      void useEphemeralPorts(bool on);
      uint16_t boundPort(const char* requestedPort);
      void waitForEndedRuns();
      uint32_t openConnections();
      void shutdownAtUnload();

   private:
      tRPCServerCore() = default;

      void chooseSettings();                 // under _mutex
      void retireCurrentRun();               // under _mutex
      void joinFinishedRuns();               // under _mutex
      // Under _mutex, for a newcomer from `address` while the run is full:
      // the connection that gives up its place for it (already no longer
      // counted), or null when the newcomer is to be refused. One address
      // gives way only while it holds at least two places more than the
      // newcomer's address, and never with a request in progress.
      std::shared_ptr<tConnection> makeRoomFor(tServiceRun& run, const std::string& address);

      std::mutex _mutex;
      std::map<std::string, std::shared_ptr<tListenerEntry>> _listeners;   // guarded by _mutex
      tRPCActiveSettings _settings;                                        // guarded by _mutex
      bool _settingsChosen = false;                                        // guarded by _mutex
      bool _ephemeralPorts = false;                                        // guarded by _mutex
      std::shared_ptr<tServiceRun> _run;                                   // guarded by _mutex
      std::vector<std::shared_ptr<tServiceRun>> _endedRuns;                // guarded by _mutex
      std::vector<std::shared_ptr<tServiceRun>> _runsLeftAtUnload;         // never freed
   };
}
