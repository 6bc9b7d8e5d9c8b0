// tRPCServerSettings: which interface the RPC server listens on, which peers
// it serves, and its limits. The defaults serve the local machine only.
//
// The server reads them from qvrpc.ini beside the platform library when it
// first needs them (see docs/project-link.md); a host or a test may set them
// instead with tRPCServer::setSettings. The block is plain data so that it
// can cross module boundaries.
#pragma once

#include <cstdint>

namespace nPAL
{
   struct tRPCServerSettings
   {
      // The address of the interface to listen on: "127.0.0.1" (the
      // loopback interface), "::1", a local address, or "0.0.0.0" / "::"
      // for every interface.
      char listenAddress[64] = "127.0.0.1";
      // The peers served: addresses or networks ("192.168.4.0/24"),
      // separated by commas or blanks. A connection from any other address
      // is closed at once. IPv4 peers reaching an IPv6 socket are matched by
      // their IPv4 address.
      char allowedPeers[512] = "127.0.0.1, ::1";
      uint32_t maxConnections = 8;      // connections served at once (1 to 1024)
      uint32_t maxFrameBytes = 65536;   // largest frame body either way (256 to 16 MiB)
      uint32_t workerThreads = 2;       // threads that serve the connections (1 to 16)
      // Once its first byte has come, a frame must be whole within this time,
      // and a reply must be taken by the peer within it (100 ms to 10 min).
      uint32_t frameTimeLimitMs = 10000;
      // A connection that has not begun its next frame within this time is
      // closed (100 ms to 24 h).
      uint32_t idleTimeoutMs = 30000;
      // 1: every port is one the system chooses, whatever port a listener
      // asks for, so that several servers run side by side on one machine
      // (tests, trials); 0: the ports asked for.
      uint32_t ephemeralPorts = 0;
   };
}
