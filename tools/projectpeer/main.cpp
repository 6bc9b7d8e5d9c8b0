// qvpeer: announces or withdraws a project on a server's project link and
// prints the reply's status.
#include <cstdio>
#include <string>
#include <vector>

#include "nPeerCommand.h"

int main(int argc, char** argv)
{
   const std::vector<std::string> arguments(argv + 1, argv + argc);
   std::string output;
   const int exitCode = nPeerCommand::run(arguments, output);
   std::fputs(output.c_str(), exitCode == nPeerCommand::kExitUsage ? stderr : stdout);
   return exitCode;
}
