#include "platform/rpc/nRPCPlatform.h"

namespace nPAL::nRPCPlatform
{
   void prepareAcceptor(asio::ip::tcp::acceptor&) noexcept
   {
      // Windows's default suits: a port another socket listens on cannot be
      // bound, and connections of an earlier listener that linger in
      // TIME_WAIT do not keep a new one from binding. SO_REUSEADDR would let
      // another socket share the port; SO_EXCLUSIVEADDRUSE would refuse the
      // new listener while those connections linger.
   }

   bool serverThreadsRunAtUnload() noexcept
   {
      return false;
   }
}
