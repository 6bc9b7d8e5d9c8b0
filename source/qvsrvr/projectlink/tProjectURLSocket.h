// tProjectURLSocket: handles the requests of one project link connection.
// A request carries a project URL as UTF-16 code units in the platform's
// byte order (little-endian); kind 0 announces the project (it is queued
// and loaded at the next add or project refresh), kind 1 withdraws it (it
// is unloaded at once, with its items). Other kinds change nothing. The
// reply is the resulting status (tStatus2NetworkSocket).
#pragma once

#include <cstdint>

#include "support/tStatus2NetworkSocket.h"
#include "qvsrvru/tIOManager.h"

namespace nQVSRVR100
{
   class tIOManagerImpl;

   class tProjectURLSocket final : public tStatus2NetworkSocket
   {
   public:
      enum : uint32_t
      {
         kRequestLoadProject = 0,
         kRequestUnloadProject = 1,
      };

      ~tProjectURLSocket() override = default;

      void handleRequest(const uint8_t* request, uint32_t requestLength, uint32_t connectionIdentifier,
                         uint32_t requestSequence, const char* peerAddress, uint32_t peerPort, uint32_t requestKind,
                         uint32_t protocolVersion, tStatus2& status) override;

      // The registry behind a facade instance (null when it could not be
      // made); for the socket and for tests.
      static tIOManagerImpl* registryOf(tIOManager& manager) noexcept { return manager.impl; }
   };
}
