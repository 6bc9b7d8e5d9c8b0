// iNetworkSocket: the RPC server's view of one connection's request handler.
// A socket listener (iNetworkSocketListener) makes one for every connection
// that asks for it by name; the server hands it each request of that
// connection, one at a time, on a thread of the server.
//
// Lifetime: the server owns the socket from createSocket on. It gives it back
// to its listener's destroySocket when the connection ends while the listener
// is registered; a socket that is still handling a request when its listener
// is unregistered is deleted by the server itself, through this virtual
// destructor, once the request is done. Sockets therefore come from the
// platform allocator (this base derives from tPlatformObject, so new and
// delete find it).
#pragma once

#include <cstdint>

#include "platform/services/nPALMemory.h"

namespace nPAL
{
   class iNetworkSocket : public tPlatformObject
   {
   public:
      virtual ~iNetworkSocket() = default;

      // One request of the connection.
      //   request, requestLength  the request's bytes as the peer sent them
      //   connectionIdentifier    the server's number of the connection (never 0)
      //   requestSequence         1 for the connection's first request, then counting
      //   peerAddress             the peer's address as text ("127.0.0.1", "::1")
      //   peerPort                the peer's port
      //   requestKind             the kind the peer gave the request
      //   protocolVersion         the version of the frame that carried it
      //   reply, replySize        the reply area the server sends back whole (zero-filled)
      //   errorCode               in: the server's code for the request (0); out: the result
      virtual void processRequest(const uint8_t* request, uint32_t requestLength, uint32_t connectionIdentifier,
                                  uint32_t requestSequence, const char* peerAddress, uint32_t peerPort,
                                  uint32_t requestKind, uint32_t protocolVersion, uint8_t* reply, uint32_t replySize,
                                  int32_t& errorCode) = 0;
   };
}
