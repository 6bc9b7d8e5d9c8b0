/*
 * Sets up a CLI11 application and turns each outcome of its parse into an exit code, or -1 when
 * the tool goes on. configure belongs before parse, since it registers the name and the version
 * flag that parse relies on for its output. Help and version requests come out of CLI11 as
 * exceptions and are printed by CLI11 itself. Other mistakes are cut down to one line on the error
 * stream, after a second scan of argv that may name the wrong word more exactly. numberFrom builds
 * range checks for numeric options.
 */
#include "nCommandLine.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

#include "qvsrvru/qvsrvruVersion.h"

namespace nQVTool::nCommandLine
{
   namespace
   {
      // CLI11's messages, on one line.
      std::string oneLine(std::string text)
      {
         for (char& c : text)
         {
            if (c == '\n' || c == '\r') c = ' ';
         }
         while (!text.empty() && text.back() == ' ') text.pop_back();
         return text;
      }

      // CLI11 reports only that a subcommand is missing when the words before
      // it hold an unknown option or subcommand; this names the word. Empty
      // when the words up to the first subcommand are all known.
      std::string unknownWordBeforeSubcommand(const CLI::App& app, int argc, const char* const* argv)
      {
         // The filter that accepts everything makes CLI11 return the declared subcommands; without
         // a filter it returns those found on the command line.
         const std::vector<const CLI::App*> subcommands = app.get_subcommands([](const CLI::App*) { return true; });
         if (subcommands.empty()) return std::string();
         for (int index = 1; index < argc; ++index)
         {
            const std::string word = argv[index];
            if (word == "--") return std::string();
            if (word.size() > 1 && word[0] == '-')
            {
               // An option written as --rate=5 is looked up as --rate. Without an equals sign find
               // returns npos and substr keeps the whole word.
               const size_t equals = word.find('=');
               const std::string name = word.substr(0, equals);
               const CLI::Option* option = app.get_option_no_throw(name);
               if (option == nullptr) return name + ": no such option";
               // A flag has type size 0 and takes no value. For other options one following word
               // is skipped, or it would be taken for an unknown subcommand.
               if (option->get_type_size() != 0 && equals == std::string::npos) ++index;   // its value
               continue;
            }
            for (const CLI::App* subcommand : subcommands)
            {
               if (subcommand->check_name(word)) return std::string();
            }
            return word + ": no such subcommand (" + app.get_name() + " --help lists them)";
         }
         return std::string();
      }
   }

   void configure(CLI::App& app, const char* toolName)
   {
      app.name(toolName);
      app.set_version_flag("--version", std::string(toolName) + " " + QVSRVRU_VERSION,
                           "Print the version and exit");
      app.set_help_flag("-h,--help", "Print this help and exit");
      app.get_formatter()->column_width(30);
   }

   int parse(CLI::App& app, int argc, char** argv) { return parse(app, argc, argv, std::cout, std::cerr); }

   int parse(CLI::App& app, int argc, const char* const* argv, std::ostream& out, std::ostream& err)
   {
      try
      {
         // The help and version exceptions derive from ParseError, so their handlers must stand
         // before the general one; otherwise --help would end as a usage mistake.
         app.parse(argc, argv);
         return -1;
      }
      catch (const CLI::CallForHelp& help)
      {
         return app.exit(help, out, err);
      }
      catch (const CLI::CallForAllHelp& help)
      {
         return app.exit(help, out, err);
      }
      catch (const CLI::CallForVersion& version)
      {
         return app.exit(version, out, err);
      }
      catch (const CLI::ParseError& error)
      {
         const std::string unknown = unknownWordBeforeSubcommand(app, argc, argv);
         const std::string message = unknown.empty() ? oneLine(error.what()) : unknown;
         err << app.get_name() << ": " << message << "\n";
         err.flush();
         return kExitUsage;
      }
   }

   CLI::Validator numberFrom(double minimum, double maximum, const std::string& what)
   {
      // CLI11 takes an empty result as valid and any other as the error text. The capture is by
      // value because the validator outlives this call.
      return CLI::Validator(
         [=](std::string& text) -> std::string {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            // strtod stops at the first character it cannot use, so 5x fails the end test. Empty
            // text needs its own test, because end then points at the terminator. isfinite keeps
            // out nan, for which both range comparisons are false.
            if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(value) || value < minimum ||
                value > maximum)
            {
               return text + " is not " + what;
            }
            return std::string();
         },
         "", "");
   }
}
