// tRPCServer: the process's RPC server. Services register as socket
// listeners under a name; the server listens on TCP ports, and a peer that
// connects opens one listener by name and then sends requests, each answered
// with a reply area (the wire protocol is in docs/project-link.md).
//
// The server serves on threads of its own (std::thread, not platform
// threads) while at least one listener is registered and a port has been
// asked for. When the last listener is unregistered, the ports and every
// connection are closed and the threads end on their own: unregistering
// never waits for a request in progress, because a request handler may wait
// for a lock that the unregistering thread holds. A socket whose request is
// still running then is deleted by the server when the request is done; its
// listener is not called again.
//
// Every operation takes a 32-bit error code by address last (null allowed):
// it does nothing when the code is negative on entry, and records its own
// failure by the merge rule.
#pragma once

#include <cstdint>

#include "qvsrvru/qvPlatformExport.h"
#include "platform/rpc/iNetworkSocketListener.h"
#include "platform/rpc/tRPCServerSettings.h"

namespace nPAL
{
   class QVPAL_API tRPCServer
   {
   public:
      // The server will hand connections that open `name` to the listener.
      static void registerSocketListener(iNetworkSocketListener* listener, const char* name,
                                         int32_t* errorCode) noexcept;
      // Accepts connections on the port ("48080") of the configured
      // interface; listening on a port again changes nothing.
      static void startListeningOnPort(const char* port, int32_t* errorCode) noexcept;
      // Returns at once; afterwards the listener is not called again.
      static void unregisterSocketListener(const char* name, int32_t* errorCode) noexcept;
      // The port the server listens on for a port asked for ("48080"): that
      // one, or the system's choice under EphemeralPorts; 0 when it does not
      // listen for it.
      static uint16_t boundPort(const char* requestedPort) noexcept;

      // The settings in force.
      static void getSettings(tRPCServerSettings& settings) noexcept;
      // Replaces the settings when every value is usable (else records
      // kRPCErrorInvalidSettings and keeps them). The interface applies to
      // ports listened on afterwards, the rest to connections accepted
      // afterwards.
      static void setSettings(const tRPCServerSettings& settings, int32_t* errorCode) noexcept;
      // Reads a settings file (the format of qvrpc.ini) over the defaults.
      // Lines it cannot use are left out with a trace line and a warning.
      static void loadSettingsFile(const char* path, int32_t* errorCode) noexcept;
   };

   namespace nTesting
   {
      // While on, every port asked for is bound to an ephemeral port of the
      // interface instead, so that test processes never share a port.
      QVPAL_API void useEphemeralRPCPorts(bool on) noexcept;
      // The port the server listens on for a port asked for ("48080"), 0
      // when it does not listen for it.
      QVPAL_API uint16_t boundRPCPort(const char* requestedPort) noexcept;
      // Waits until the threads of every stopped server run have ended, and
      // joins them. Not to be called from a request handler.
      QVPAL_API void waitForRPCServerThreads() noexcept;
      // Connections the server holds open (being served or closing).
      QVPAL_API uint32_t openRPCConnections() noexcept;
   }
}
