// spylogview: prints an API-call capture log as a table, one call a line.
//
//   spylogview [--function NAME] [--task HANDLE] [--failed] [--error-width N] [FILE]
//
// FILE is the capture log (one JSON object per call); without it, or with
// "-", the log is read from standard input.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "tSpyLogTable.h"

namespace
{
   int usage()
   {
      std::fprintf(stderr,
                   "usage: spylogview [--function NAME] [--task HANDLE] [--failed] [--error-width N] [FILE]\n"
                   "  --function NAME  only calls of this wrapper\n"
                   "  --task HANDLE    only calls on this task handle (0x...)\n"
                   "  --failed         only calls that returned an error\n"
                   "  --error-width N  shorten the error text to N characters (60)\n");
      return 2;
   }
}

int main(int argc, char** argv)
{
   nSpyLogView::tFilter filter;
   size_t errorWidth = 60;
   std::string path = "-";
   for (int i = 1; i < argc; ++i)
   {
      const std::string argument = argv[i];
      const bool hasValue = i + 1 < argc;
      if (argument == "--function" && hasValue)
      {
         filter.function = argv[++i];
      }
      else if (argument == "--task" && hasValue)
      {
         filter.task = nSpyLogView::tSpyLogTable::parseHandle(argv[++i]);
         if (!filter.task)
         {
            std::fprintf(stderr, "spylogview: not a task handle: %s\n", argv[i]);
            return 2;
         }
      }
      else if (argument == "--failed")
      {
         filter.failedOnly = true;
      }
      else if (argument == "--error-width" && hasValue)
      {
         errorWidth = static_cast<size_t>(std::strtoul(argv[++i], nullptr, 10));
      }
      else if (argument == "--help" || argument == "-h" || (argument.size() > 1 && argument[0] == '-' && argument != "-"))
      {
         return usage();
      }
      else
      {
         path = argument;
      }
   }

   std::ifstream file;
   if (path != "-")
   {
      file.open(path, std::ios::binary);
      if (!file)
      {
         std::fprintf(stderr, "spylogview: cannot open %s\n", path.c_str());
         return 1;
      }
   }
   std::istream& input = path == "-" ? std::cin : file;

   nSpyLogView::tSpyLogTable table(filter, errorWidth);
   std::string line;
   while (std::getline(input, line))
   {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) table.addLine(line);
   }
   std::fputs(table.render().c_str(), stdout);
   if (table.skippedLines() != 0)
   {
      std::fprintf(stderr, "spylogview: %zu lines were not call records\n", table.skippedLines());
   }
   return 0;
}
