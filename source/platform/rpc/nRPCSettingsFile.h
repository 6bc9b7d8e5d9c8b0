// The RPC server's settings file (qvrpc.ini beside the platform library):
// lines of "Key = Value"; keys are ListenAddress, AllowedPeers,
// MaxConnections, MaxFrameBytes, WorkerThreads, FrameTimeLimitMs and
// IdleTimeoutMs, in any letter case; lines
// that start with '#' or ';' and empty lines are comments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rpc/tRPCServerSettings.h"

namespace nPAL::nRPCSettingsFile
{
   inline constexpr const char* kFileName = "qvrpc.ini";

   // Applies the lines of `text` to `settings` one by one; a line whose key
   // is unknown or whose value does not fit its field is left out and named
   // in `ignored` ("line 3: ...").
   void apply(const std::string& text, tRPCServerSettings& settings, std::vector<std::string>& ignored);

   // The path of the settings file in the settings folder of the module that
   // holds the server (nPAL::nSettingsFiles), "" when the folder is unknown.
   std::string pathInSettingsFolder();
}
