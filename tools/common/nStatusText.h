// A status as the tools print it: the library's own description of it
// (GetTarvexErrorDescription), which names the code, what was recorded with
// it and where, rather than the generic text of the code alone.
#pragma once

#include <string>
#include <vector>

#include "qvsrvru/tStatus2.h"

namespace nQVTool::nStatusText
{
   // The description, one entry per line of it.
   std::vector<std::string> lines(const tStatus2& status);
   // The description on one line, its lines joined by "; ".
   std::string oneLine(const tStatus2& status);
   // "<tool>: <what>:" on standard error, then the description's lines, indented.
   void printError(const char* tool, const std::string& what, const tStatus2& status);
}
