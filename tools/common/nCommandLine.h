// The command-line conventions every tool of the project shares, on CLI11:
// --help prints the usage on standard output and exits 0, --version prints
// "<tool> <version>" and exits 0, and a mistake on the command line prints
// one line on standard error naming the argument, and exits 2.
#pragma once

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>

namespace nQVTool::nCommandLine
{
   inline constexpr int kExitUsage = 2;

   // Gives the application its version flag and the shared help format.
   void configure(CLI::App& app, const char* toolName);

   // Parses argv. Returns -1 when the tool goes on; otherwise the exit code
   // the tool returns at once (0 after --help or --version, kExitUsage after
   // printing the mistake).
   int parse(CLI::App& app, int argc, char** argv);
   // The same, printing to the streams given instead of the standard ones.
   int parse(CLI::App& app, int argc, const char* const* argv, std::ostream& out, std::ostream& err);

   // Validators with messages that name what is wanted: a finite number in
   // [minimum, maximum] ("--rate: 0 is not a rate from 0.001 to 1000 Hz").
   CLI::Validator numberFrom(double minimum, double maximum, const std::string& what);
}
