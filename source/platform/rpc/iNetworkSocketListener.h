// iNetworkSocketListener: a service of the RPC server, registered under a
// name. When a peer opens a connection to that name, the server asks the
// listener for a socket (createSocket) that handles the connection's
// requests, and gives it back with destroySocket when the connection ends.
//
// The server calls these two operations on its own threads, never both at
// once for one listener, and never after unregisterSocketListener for the
// listener's name has returned. They must not call the server themselves.
#pragma once

#include <cstdint>

#include "platform/rpc/iNetworkSocket.h"

namespace nPAL
{
   class iNetworkSocketListener
   {
   public:
      virtual ~iNetworkSocketListener() = default;

      // A socket for a new connection, or null when the listener refuses it.
      // errorCode (may be null) is 0 when the server calls; the listener
      // leaves its result there.
      virtual iNetworkSocket* createSocket(uint32_t connectionIdentifier, const char* peerAddress,
                                           int32_t* errorCode) = 0;
      // Destroys *socket and sets it to null. errorCode as for createSocket.
      virtual void destroySocket(iNetworkSocket** socket, int32_t* errorCode) = 0;
   };
}
