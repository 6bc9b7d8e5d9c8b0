// tProjectURLSocketListener: the project link's service on the process's RPC
// server. It registers under "nQVSRVR100::tProjectURLSocketListener" and asks
// the server to listen on port 48080; for every connection that opens it,
// the server gets a tProjectURLSocket, which passes announced and withdrawn
// project URLs to the registry.
//
// At most one exists in the process, in projectURLListener: the item
// registry's constructor makes it and its destructor deletes it, both under
// the facade's instance lock. A failure to register or to listen is not
// reported; the listener then simply receives nothing.
#pragma once

#include <cstdint>

#include "platform/rpc/iNetworkSocketListener.h"

namespace nQVSRVR100
{
   class tProjectURLSocketListener final : public nPAL::iNetworkSocketListener, public nPAL::tPlatformObject
   {
   public:
      static constexpr const char* kName = "nQVSRVR100::tProjectURLSocketListener";
      static constexpr const char* kPort = "48080";

      tProjectURLSocketListener() noexcept;
      // Unregisters; the server does not call the listener afterwards.
      ~tProjectURLSocketListener() override;
      tProjectURLSocketListener(const tProjectURLSocketListener&) = delete;
      tProjectURLSocketListener& operator=(const tProjectURLSocketListener&) = delete;

      // No socket when the code given holds an error (the code is then left
      // as it was) or when the socket cannot be allocated (-50352).
      nPAL::iNetworkSocket* createSocket(uint32_t connectionIdentifier, const char* peerAddress,
                                         int32_t* errorCode) override;
      // Destroys nothing when the code given holds an error.
      void destroySocket(nPAL::iNetworkSocket** socket, int32_t* errorCode) override;
   };

   // The process's listener; guarded by the facade's instance lock.
   extern tProjectURLSocketListener* projectURLListener;
}
