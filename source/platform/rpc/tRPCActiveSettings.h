// tRPCActiveSettings: the server's settings checked and parsed, as the
// acceptors and connections use them.
#pragma once

#include <cstdint>
#include <string>

#include <asio/ip/address.hpp>

#include "platform/rpc/tPeerFilter.h"
#include "platform/rpc/tRPCServerSettings.h"

namespace nPAL
{
   struct tRPCActiveSettings
   {
      static constexpr uint32_t kMinFrameBytes = 256;
      static constexpr uint32_t kMaxFrameBytes = 16u * 1024 * 1024;
      static constexpr uint32_t kMaxConnections = 1024;
      static constexpr uint32_t kMaxWorkerThreads = 16;
      static constexpr uint32_t kMinTimeMs = 100;
      static constexpr uint32_t kMaxFrameTimeLimitMs = 10 * 60 * 1000;
      static constexpr uint32_t kMaxIdleTimeoutMs = 24 * 60 * 60 * 1000;

      // False when a value is unusable; `problem` then says which.
      bool assign(const tRPCServerSettings& settings, std::string& problem);

      tRPCServerSettings given;
      asio::ip::address listenAddress;
      tPeerFilter peers;
   };
}
