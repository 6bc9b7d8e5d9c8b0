// The RPC server's settings file, qvrpc.ini: lines applied over the
// defaults, then the whole checked and parsed as the server would take it
// (addresses, networks, limits).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <asio/ip/address.hpp>

#include "platform/rpc/nRPCSettingsFile.h"
#include "platform/rpc/tRPCActiveSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   const std::string text(reinterpret_cast<const char*>(data), size);
   nPAL::tRPCServerSettings settings;
   std::vector<std::string> ignored;
   nPAL::nRPCSettingsFile::apply(text, settings, ignored);

   nPAL::tRPCActiveSettings active;
   std::string problem;
   if (!active.assign(settings, problem))
   {
      if (problem.empty()) std::abort();
      return 0;
   }
   // What was taken lies within the limits the server states.
   const nPAL::tRPCServerSettings& given = active.given;
   if (given.maxConnections < 1 || given.maxConnections > nPAL::tRPCActiveSettings::kMaxConnections) std::abort();
   if (given.frameTimeLimitMs < nPAL::tRPCActiveSettings::kMinTimeMs ||
       given.idleTimeoutMs < nPAL::tRPCActiveSettings::kMinTimeMs || given.ephemeralPorts > 1)
   {
      std::abort();
   }
   for (const char* peer : {"127.0.0.1", "::1", "192.0.2.7", "::ffff:10.1.2.3"})
   {
      active.peers.allows(asio::ip::make_address(peer));
   }
   return 0;
}
