// The replay command: records a host session with capture on, or replays a
// capture log through a host session on the framework's replay mode. Kept
// apart from main so that tests run it in their own process.
//
//   qvreplay replay [--run N] [--strict] [--show N] [--rate HZ] LOG
//   qvreplay record [--seconds N] [--rate HZ] [--write NAME=VALUE]... LOG CHANNEL...
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace nReplayCommand
{
   enum tExitCode : int
   {
      kExitDone = 0,          // recorded, or replayed to the end
      kExitDiverged = 1,      // --strict: the replay stopped at a divergence
      kExitUsage = 2,         // the arguments are not understood
      kExitFailed = 3,        // the log cannot be replayed, or the library failed
   };

   // The arguments without the program's name. What the host sees and the
   // summary go to out; a mistake in the arguments, one line, to err.
   int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
}
