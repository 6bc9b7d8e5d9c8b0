// tRPCClient: the peer side of the RPC server's wire protocol, for tools and
// tests: connects to a server, opens one listener by name and sends
// requests, each answered with its reply area.
//
// Every operation takes a 32-bit error code by address last (null allowed)
// and does nothing when it is negative on entry. A timeout of 0 waits
// without limit. After an error the connection is closed.
#pragma once

#include <cstdint>

#include "qvsrvru/qvPlatformExport.h"

namespace nPAL
{
   class QVPAL_API tRPCClient
   {
   public:
      tRPCClient() noexcept;
      ~tRPCClient();
      tRPCClient(const tRPCClient&) = delete;
      tRPCClient& operator=(const tRPCClient&) = delete;

      // Connects to host ("127.0.0.1", "localhost") and port ("48080") and
      // opens the listener of that name. A listener that refuses leaves its
      // code; the server's warning, if any, is in openResult().
      void connect(const char* host, const char* port, const char* listenerName, uint32_t timeoutMilliseconds,
                   int32_t* errorCode) noexcept;
      // Sends one request and waits for its reply: reply receives the whole
      // reply area of replySize bytes, resultCode the code the server's
      // socket returned.
      void request(uint32_t kind, const void* data, uint32_t length, uint8_t* reply, uint32_t replySize,
                   int32_t& resultCode, uint32_t timeoutMilliseconds, int32_t* errorCode) noexcept;
      void close() noexcept;

      bool isConnected() const noexcept;
      int32_t openResult() const noexcept;

   private:
      struct tImplementation;
      tImplementation* _implementation;
   };
}
