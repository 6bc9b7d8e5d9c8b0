// What differs between the operating systems for the RPC server; posix/ and
// windows/ hold the two implementations.
#pragma once

#include <asio/ip/tcp.hpp>

namespace nPAL::nRPCPlatform
{
   // Socket options of a listening socket, set before it is bound, so that
   // a new listener binds the port again while connections of the one
   // before it linger, and no other socket shares the port.
   void prepareAcceptor(asio::ip::tcp::acceptor& acceptor) noexcept;

   // Whether the server's threads still run when the platform library is
   // unloaded at process exit (POSIX), so that they must be stopped and
   // joined; on Windows the system has ended them by then, and they are
   // left alone.
   bool serverThreadsRunAtUnload() noexcept;
}
