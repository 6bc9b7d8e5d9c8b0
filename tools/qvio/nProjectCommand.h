// Announcing and withdrawing a project on a server's project link: one
// request to the project URL listener, and the reply's status as the
// library describes it. Apart from main, so that tests send requests to a
// listener in their own process.
#pragma once

#include <cstdint>
#include <string>

namespace nQVIO::nProjectCommand
{
   enum tExitCode : int
   {
      kExitDone = 0,            // the reply holds no error
      kExitReplyError = 1,      // the reply holds an error
      kExitNoConnection = 3,    // the listener could not be reached or gave no reply
   };

   enum : uint32_t
   {
      kKindAnnounce = 0,
      kKindWithdraw = 1,
   };

   // The port of the project link, unless its settings let the system choose.
   inline constexpr const char* kDefaultPort = "48080";

   struct tRequest
   {
      uint32_t kind = kKindAnnounce;
      std::string url;
      std::string host = "127.0.0.1";
      uint16_t port = 48080;
      uint32_t timeoutMilliseconds = 5000;
   };

   // Sends the request; the report, one line each, goes to output.
   int send(const tRequest& request, std::string& output);
}
