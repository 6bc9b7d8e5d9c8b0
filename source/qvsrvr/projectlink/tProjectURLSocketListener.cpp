#include "qvsrvr/projectlink/tProjectURLSocketListener.h"

#include "qvsrvr/nQVSRVRTypes.h"
#include "qvsrvr/projectlink/tProjectURLSocket.h"
#include "platform/rpc/tRPCServer.h"

namespace nQVSRVR100
{
   tProjectURLSocketListener* projectURLListener = nullptr;

   namespace
   {
      constexpr const char* kSourceFile = "tProjectURLSocketListener";

      // The status an error code of the server stands for.
      tStatus2 statusFromCode(const int32_t* errorCode, int32_t line) noexcept
      {
         tStatus2 status;
         if (errorCode != nullptr && *errorCode != 0) recordStatus(status, *errorCode, kSourceFile, line);
         return status;
      }
   }

   tProjectURLSocketListener::tProjectURLSocketListener() noexcept
   {
      // Registering and listening share one code: a failed registration
      // skips the listening. The code is dropped either way.
      int32_t errorCode = 0;
      nPAL::tRPCServer::registerSocketListener(this, kName, &errorCode);
      nPAL::tRPCServer::startListeningOnPort(kPort, &errorCode);
   }

   tProjectURLSocketListener::~tProjectURLSocketListener()
   {
      int32_t errorCode = 0;
      nPAL::tRPCServer::unregisterSocketListener(kName, &errorCode);
   }

   nPAL::iNetworkSocket* tProjectURLSocketListener::createSocket(uint32_t, const char*, int32_t* errorCode)
   {
      tStatus2 status = statusFromCode(errorCode, __LINE__);
      if (status.isFatal()) return nullptr;
      // newObject destroys a socket whose construction fails and records -50352.
      tProjectURLSocket* socket = nPAL::newObject<tProjectURLSocket>(status);
      if (errorCode != nullptr) *errorCode = status.getCode();
      return socket;
   }

   void tProjectURLSocketListener::destroySocket(nPAL::iNetworkSocket** socket, int32_t* errorCode)
   {
      const tStatus2 status = statusFromCode(errorCode, __LINE__);
      if (status.isFatal() || socket == nullptr) return;
      delete *socket;
      *socket = nullptr;
   }
}
