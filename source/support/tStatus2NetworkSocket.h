// tStatus2NetworkSocket: the base of RPC sockets whose requests are answered
// with a status. processRequest turns the server's error code into a status,
// lets the concrete socket handle the request with it (handleRequest),
// returns the resulting code, and writes the reply area:
//
//   offset 0  u32 flag in the platform's byte order: 1 when a status follows
//   offset 4  the status in its external form, big-endian, cut where the
//             area ends
//
// A reply area shorter than the flag is left untouched.
#pragma once

#include <cstdint>

#include "qvsrvru/tStatus2.h"
#include "platform/rpc/iNetworkSocket.h"

namespace nQVSRVR100
{
   class tStatus2NetworkSocket : public nPAL::iNetworkSocket
   {
   public:
      ~tStatus2NetworkSocket() override = default;

      void processRequest(const uint8_t* request, uint32_t requestLength, uint32_t connectionIdentifier,
                          uint32_t requestSequence, const char* peerAddress, uint32_t peerPort, uint32_t requestKind,
                          uint32_t protocolVersion, uint8_t* reply, uint32_t replySize,
                          int32_t& errorCode) override;

      // Handles one request; the arguments are processRequest's.
      virtual void handleRequest(const uint8_t* request, uint32_t requestLength, uint32_t connectionIdentifier,
                                 uint32_t requestSequence, const char* peerAddress, uint32_t peerPort,
                                 uint32_t requestKind, uint32_t protocolVersion, tStatus2& status) = 0;

      // Writes the flag and the status's external form into a reply area.
      static void writeReply(const tStatus2& status, uint8_t* reply, uint32_t replySize) noexcept;
   };
}
