// The RPC server's frames and the project link's requests, in process: the
// input is the byte stream a peer sends on one connection. Frames are taken
// apart and judged by the server's own rules (nRPCProtocol), and each
// request goes to a project URL socket of a live registry, as a connection
// would hand it over. Replies are read back whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/rpc/nRPCProtocol.h"
#include "platform/rpc/tRPCServer.h"
#include "qvsrvr/projectlink/tProjectURLSocket.h"
#include "qvsrvr/projectlink/tProjectURLSocketListener.h"
#include "qvsrvr/registry/tIOManagerImpl.h"
#include "qvsrvru/tIOManager.h"

namespace
{
   using namespace nPAL::nRPCProtocol;

   // Small enough that replies stay cheap, large enough for long URLs.
   constexpr uint32_t kMaxFrameBytes = 8192;

   nQVSRVR100::tIOManagerImpl* registry = nullptr;

   // Empties the queue of announced projects, so that every input starts
   // with room in it.
   void forgetAnnouncements()
   {
      std::vector<nQVSRVR100::tCaseInsensitiveBasicString> pending(registry->pendingProjects().begin(),
                                                                   registry->pendingProjects().end());
      for (const auto& url : pending)
      {
         tStatus2 status;
         registry->unloadProject(url, status);
      }
      if (!registry->pendingProjects().empty()) std::abort();
   }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
   // The registry's listener binds an ephemeral loopback port that nothing
   // connects to; the registry lives for the whole run.
   nPAL::nTesting::useEphemeralRPCPorts(true);
   tStatus2 status;
   nQVSRVR100::tIOManager* manager = nQVSRVR100::tIOManager::getInstance(status);
   if (manager == nullptr) std::abort();
   registry = nQVSRVR100::tProjectURLSocket::registryOf(*manager);
   if (registry == nullptr) std::abort();
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   nQVSRVR100::tProjectURLSocket socket;
   bool opened = false;
   uint32_t sequence = 0;
   size_t position = 0;
   while (size - position >= kHeaderSize)
   {
      tFrameHeader header;
      if (!acceptsHeader(data + position, kMaxFrameBytes, header)) break;
      position += kHeaderSize;
      if (size - position < header.length) break;   // the peer left mid-frame
      const uint8_t* body = data + position;
      position += header.length;

      const tFrameAction action = actionFor(header, body, header.length, opened, kMaxFrameBytes);
      if (action == tFrameAction::kRefuse) break;
      if (action == tFrameAction::kOpen)
      {
         const std::string name(reinterpret_cast<const char*>(body), header.length);
         // Another name is answered with an error, and the server closes.
         if (name != nQVSRVR100::tProjectURLSocketListener::kName) break;
         opened = true;
         continue;
      }
      const uint32_t replySize = getU32(body);
      std::vector<uint8_t> reply(replySize, 0xA5);
      int32_t code = 0;
      socket.processRequest(body + kReplySizeField, header.length - static_cast<uint32_t>(kReplySizeField), 1,
                            ++sequence, "127.0.0.1", 40000, header.value, header.version, reply.data(), replySize, code);
      // The flag is whole or the area is too small for it.
      if (replySize >= 4 && reply[0] > 1) std::abort();
   }
   if (registry->pendingProjects().size() > nQVSRVR100::tIOManagerImpl::kMaxPendingProjects) std::abort();
   forgetAnnouncements();
   return 0;
}
