// spylogview: prints an API-call capture log as a table, one call a line.
//
//   spylogview [--function NAME] [--task HANDLE] [--failed] [--run N] [--error-width N] [FILE]
//
// FILE is the capture log (one JSON object per line); without it, or with
// "-", the log is read from standard input.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "nCommandLine.h"
#include "tSpyLogTable.h"

int main(int argc, char** argv)
{
   nSpyLogView::tFilter filter;
   size_t errorWidth = 60;
   std::string path = "-";
   std::string task;
   uint32_t run = 0;

   CLI::App app("Prints an API-call capture log as a table, one wrapper call a line.");
   nQVTool::nCommandLine::configure(app, "spylogview");
   app.add_option("--function", filter.function, "only calls of this wrapper");
   // The validator accepts by returning an empty string and rejects by returning the message. An
   // accepted text therefore parses again below, where it becomes the filter's number.
   app.add_option("--task", task, "only calls on this task handle (0x...)")
      ->check(CLI::Validator(
         [](std::string& text) {
            return nSpyLogView::tSpyLogTable::parseHandle(text) ? std::string() : "not a task handle: " + text;
         },
         "HANDLE"));
   app.add_flag("--failed", filter.failedOnly, "only calls that returned an error");
   // The option is kept because run 0 is a valid choice: its count, not the value, tells "--run 0"
   // from no --run at all.
   CLI::Option* runOption =
      app.add_option("--run", run, "only the calls of run N (1 is the first process that opened the log, 0 the "
                                   "calls before any run line)");
   app.add_option("--error-width", errorWidth, "shorten the error text to N characters")
      ->check(CLI::Range(size_t{0}, size_t{100000}))
      ->capture_default_str();
   app.add_option("FILE", path, "the capture log; - or nothing for standard input");
   // A result of 0 or more ends the program with that exit code; a negative one lets it go on.
   if (const int exitCode = nQVTool::nCommandLine::parse(app, argc, argv); exitCode >= 0) return exitCode;
   if (!task.empty()) filter.task = nSpyLogView::tSpyLogTable::parseHandle(task);
   if (runOption->count() != 0) filter.run = run;

   std::ifstream file;
   if (path != "-")
   {
      // Binary mode leaves line ends as they are in the file; the loop below drops the '\r' of a
      // CRLF ending itself.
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
   // Printed only after the last line is read, as the column widths depend on all rows. The notes
   // that follow go to stderr, so redirected output holds just the table.
   std::fputs(table.render().c_str(), stdout);
   if (table.skippedLines() != 0)
   {
      std::fprintf(stderr, "spylogview: %zu lines were not call records\n", table.skippedLines());
   }
   // Run 0 never triggers this note, and the exit code stays 0.
   if (filter.run && *filter.run > table.runs())
   {
      std::fprintf(stderr, "spylogview: the log holds %u runs\n", table.runs());
   }
   return 0;
}
