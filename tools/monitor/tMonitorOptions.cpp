/*
 * Turns argv into a tMonitorOptions in one pass from left to right. Each argument is compared with
 * the known options, then refused if it starts with "--", and otherwise kept as a channel name.
 * Option values come through takeValue(), which may move the loop's index, and numbers go through
 * parseNumber(). The first mistake ends the pass with a message, leaving in the options whatever
 * was stored up to then.
 */
#include "tMonitorOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace nQVMonitor
{
   namespace
   {
      // The whole text must be one finite number: "5x" stops at the x, "1e999" sets errno, and
      // "nan" and "inf" fail the finite test. The value may be overwritten even when the result is
      // false.
      bool parseNumber(const std::string& text, double& value)
      {
         if (text.empty()) return false;
         char* end = nullptr;
         // strtod sets errno on a range error but does not clear it on success, so an older error
         // would make a good number fail.
         errno = 0;
         value = std::strtod(text.c_str(), &end);
         return errno == 0 && end != nullptr && *end == '\0' && std::isfinite(value);
      }

      // "--name=value" or "--name value".
      bool takeValue(int argc, char** argv, int& index, const std::string& argument, const std::string& name,
                     std::string& value)
      {
         if (argument == name)
         {
            // The option was the last argument, so there is no value to take.
            if (index + 1 >= argc) return false;
            // Moving the caller's index makes the loop in parseOptions() skip the value. The next
            // argument is taken whatever it looks like, even if it starts with "--".
            value = argv[++index];
            return true;
         }
         // Relies on matches() having found "name=" at the start. For "--rate=10" the name has 6
         // characters, so the value starts at 7 and is "10"; "--rate=" gives an empty value.
         value = argument.substr(name.size() + 1);
         return true;
      }

      bool matches(const std::string& argument, const std::string& name)
      {
         // The "=" is part of the compared prefix, so "--secondsX" does not pass for "--seconds"
         // and ends up as an unknown option.
         return argument == name || argument.rfind(name + "=", 0) == 0;
      }
   }

   const char* usageText()
   {
      return "Usage: qvmonitor [options] [CHANNEL...]\n"
             "\n"
             "Loads the input/output server core, lists the channels of the system\n"
             "configuration store, adds the analog input channels (or the CHANNELs\n"
             "named) and prints every value change as it arrives.\n"
             "\n"
             "Options:\n"
             "  --seconds N         stop after N seconds (default: run until Ctrl-C)\n"
             "  --rate HZ           set the server polling rate (0.001 to 1000 Hz)\n"
             "  --write NAME=VALUE  write VALUE to the analog output channel NAME\n"
             "                      before monitoring (may be given several times)\n"
             "  --store FILE        use FILE as the system configuration store\n"
             "  --list              list the channels and stop\n"
             "  --help              show this text\n"
             "\n"
             "Exit status: 0 on success (also when stopped with Ctrl-C), 1 when the\n"
             "library or a channel fails, 2 for a mistake on the command line.\n";
   }

   // A repeated --seconds, --rate or --store replaces the earlier value, while --write and channel
   // names add up. --help does not end the pass, so a mistake after it is still reported.
   bool parseOptions(int argc, char** argv, tMonitorOptions& options, std::string& error)
   {
      for (int index = 1; index < argc; ++index)
      {
         const std::string argument = argv[index];
         std::string value;
         if (argument == "--help" || argument == "-h")
         {
            options.help = true;
         }
         else if (argument == "--list")
         {
            options.listOnly = true;
         }
         else if (matches(argument, "--seconds"))
         {
            // Negative numbers are refused because a negative value in the options means no time
            // limit; 0 is accepted.
            if (!takeValue(argc, argv, index, argument, "--seconds", value) || !parseNumber(value, options.seconds) ||
                options.seconds < 0)
            {
               error = "--seconds needs a number of seconds, 0 or more";
               return false;
            }
         }
         else if (matches(argument, "--rate"))
         {
            if (!takeValue(argc, argv, index, argument, "--rate", value) || !parseNumber(value, options.rate) ||
                options.rate <= 0)
            {
               error = "--rate needs a rate in hertz, for example --rate 10";
               return false;
            }
         }
         else if (matches(argument, "--store"))
         {
            // An empty path is refused because it would read as "no store given".
            if (!takeValue(argc, argv, index, argument, "--store", options.storePath) || options.storePath.empty())
            {
               error = "--store needs the path of a store file";
               return false;
            }
         }
         else if (matches(argument, "--write"))
         {
            tWriteRequest request;
            // The last "=" splits the pair, so a channel name may itself contain one.
            // "Dev1/ao0=2.5" splits at 8 into "Dev1/ao0" and 2.5. A missing value is turned into
            // npos, so one test below covers both mistakes.
            const size_t equals = takeValue(argc, argv, index, argument, "--write", value) ? value.rfind('=')
                                                                                            : std::string::npos;
            if (equals == std::string::npos || equals == 0 || !parseNumber(value.substr(equals + 1), request.value))
            {
               error = "--write needs NAME=VALUE, for example --write Dev1/ao0=2.5";
               return false;
            }
            request.channel = value.substr(0, equals);
            options.writes.push_back(request);
         }
         else if (argument.rfind("--", 0) == 0)
         {
            error = "unknown option " + argument;
            return false;
         }
         else
         {
            options.channels.push_back(argument);
         }
      }
      return true;
   }
}
