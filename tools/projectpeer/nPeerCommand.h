// The project peer's command: parses its arguments, sends one project link
// request and describes the reply. Kept apart from main so that tests run
// it against a live listener in their own process.
//
//   qvpeer announce URL   [--host H] [--port P] [--timeout MS]   (kind 0)
//   qvpeer withdraw URL   [...]                                    (kind 1)
//   qvpeer send KIND URL  [...]                                    (any kind)
#pragma once

#include <string>
#include <vector>

namespace nPeerCommand
{
   enum tExitCode : int
   {
      kExitDone = 0,            // the reply holds no error
      kExitReplyError = 1,      // the reply holds an error
      kExitUsage = 2,           // the arguments are not understood
      kExitNoConnection = 3,    // the listener could not be reached or refused
   };

   // The arguments without the program's name; the report, one line each,
   // goes to output.
   int run(const std::vector<std::string>& arguments, std::string& output);

   const char* usage();
}
