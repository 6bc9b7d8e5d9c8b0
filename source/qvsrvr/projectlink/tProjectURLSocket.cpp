#include "qvsrvr/projectlink/tProjectURLSocket.h"

#include "qvsrvr/nQVSRVRTypes.h"
#include "qvsrvr/registry/tIOManagerImpl.h"

namespace nQVSRVR100
{
   namespace
   {
      constexpr const char* kSourceFile = "tProjectURLSocket";

      // The URL of a request: one unit per two bytes (an odd last byte is
      // ignored), read as little-endian whatever the alignment, up to the
      // first zero unit.
      tCaseInsensitiveBasicString urlOfRequest(const uint8_t* request, uint32_t requestLength)
      {
         tCaseInsensitiveBasicString url;
         const uint32_t units = request != nullptr ? requestLength / 2 : 0;
         url.reserve(units);
         for (uint32_t i = 0; i < units; ++i)
         {
            const auto unit = static_cast<char16_t>(request[2 * i] | (request[2 * i + 1] << 8));
            if (unit == 0) break;
            url.append(unit);
         }
         return url;
      }
   }

   void tProjectURLSocket::handleRequest(const uint8_t* request, uint32_t requestLength, uint32_t, uint32_t,
                                         const char*, uint32_t, uint32_t requestKind, uint32_t, tStatus2& status)
   {
      if (status.isFatal()) return;
      // A reference of its own keeps the registry alive for the request.
      tIOManager* const manager = tIOManager::getInstance(status);
      if (manager == nullptr) return;

      tIOManagerImpl* const registry = registryOf(*manager);
      if (registry != nullptr &&
          (requestKind == kRequestLoadProject || requestKind == kRequestUnloadProject))
      {
         tCaseInsensitiveBasicString url;
         const bool read =
            allocateOrRecord(status, {kSourceFile, __LINE__}, [&] { url = urlOfRequest(request, requestLength); });
         if (read && requestKind == kRequestLoadProject) registry->queueProjectURL(url, status);
         else if (read) registry->unloadProject(url, status);
      }

      // The reference goes back whatever the request's outcome: released
      // with the request's own status, a failed request would keep the
      // registry alive for good.
      tStatus2 release;
      tIOManager::releaseInstance(release);
      status.merge(release);
   }
}
