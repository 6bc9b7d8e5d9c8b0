// The monitor's command line.
#pragma once

#include <string>
#include <vector>

namespace nQVMonitor
{
   struct tWriteRequest
   {
      std::string channel;
      double value = 0.0;
   };

   struct tMonitorOptions
   {
      double seconds = -1.0;              // < 0: until interrupted
      double rate = -1.0;                 // < 0: leave the polling rate as configured
      std::string storePath;              // empty: the framework's configured store
      std::vector<tWriteRequest> writes;  // --write, in order
      std::vector<std::string> channels;  // empty: every analog input of the store
      bool listOnly = false;
      bool help = false;
   };

   // Parses argv; on a mistake returns false with a message for the user.
   bool parseOptions(int argc, char** argv, tMonitorOptions& options, std::string& error);

   const char* usageText();
}
