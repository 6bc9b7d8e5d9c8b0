// qvreplay: records a host session with API-call capture on, or replays a
// capture log through a host session on the framework's replay mode.
#include <iostream>
#include <string>
#include <vector>

#include "nReplayCommand.h"

int main(int argc, char** argv)
{
   const std::vector<std::string> arguments(argv + 1, argv + argc);
   return nReplayCommand::run(arguments, std::cout, std::cerr);
}
