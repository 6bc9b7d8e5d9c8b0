/*
 * Sets address reuse on an acceptor, ignoring failure, and answers the unload question with a
 * fixed yes.
 */
#include "platform/rpc/nRPCPlatform.h"

namespace nPAL::nRPCPlatform
{
   void prepareAcceptor(asio::ip::tcp::acceptor& acceptor) noexcept
   {
      asio::error_code ignored;
      acceptor.set_option(asio::socket_base::reuse_address(true), ignored);
   }

   bool serverThreadsRunAtUnload() noexcept
   {
      return true;
   }
}
