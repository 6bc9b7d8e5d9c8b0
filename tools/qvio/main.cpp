// qvio: reads, writes and watches the channels of the input/output server
// core, one subcommand for each job; announces and withdraws projects on a
// server's project link; describes status codes.
#include <cstdio>
#include <string>
#include <vector>

#include "nCommandLine.h"
#include "nCommands.h"
#include "nProjectCommand.h"

namespace
{
   // Set as the footer of the top-level help. The exit codes listed here have to agree with what
   // the subcommands return.
   const char* const kExamples =
      "Examples:\n"
      "  qvio list\n"
      "  qvio read Sine Switches \"Pulse Train\"\n"
      "  qvio write Setpoint 2.5\n"
      "  qvio write Relays 0x0f\n"
      "  qvio write Relays --lines 10100000\n"
      "  qvio write \"Pulse Train\" 0.5 200\n"
      "  qvio read \"Setpoint Readback\" --write Setpoint=2.5\n"
      "  qvio watch --seconds 2 --rate 10 Sine Switches\n"
      "  qvio describe -209003\n"
      "\n"
      "Exit status: 0 on success (also when watch is stopped with Ctrl-C), 1 when the\n"
      "library or a channel fails, 2 for a mistake on the command line, 3 when\n"
      "announce or withdraw reaches no project link.\n";

   // --write NAME=VALUE: the form is checked here, the value against the channel later.
   CLI::Validator nameEqualsValue()
   {
      // CLI11 takes an empty string from a validator as acceptance and any other string as the
      // error message.
      return CLI::Validator(
         [](std::string& text) -> std::string {
            // Splitting at the last "=" lets a name contain one: "A=B=2.5" is the name "A=B". An
            // empty name is refused, but "Setpoint=" passes here with an empty value.
            const size_t equals = text.rfind('=');
            return equals == std::string::npos || equals == 0 ? text + " is not NAME=VALUE" : std::string();
         },
         "", "");
   }

   // The option keeps a reference to writes, so that vector must outlive the parse. TakeAll
   // collects the values of a repeated --write instead of treating the repetition as an error.
   void addWrites(CLI::App& command, std::vector<std::string>& writes, const char* when)
   {
      command.add_option("--write", writes, std::string("Write an output ") + when + " (NAME=VALUE; a pair as A,B)")
         ->type_name("NAME=VALUE")
         ->check(nameEqualsValue())
         ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
   }

   // The options write straight into the request. capture_default_str() records the value a field
   // has at this moment for the help text, so defaults must be in place before the call.
   void addProjectOptions(CLI::App& command, nQVIO::nProjectCommand::tRequest& request)
   {
      command.add_option("URL", request.url, "The project's URL")->required();
      command.add_option("--host", request.host, "The server's address")->capture_default_str();
      command.add_option("--port", request.port, "The project link's port")
         ->check(CLI::Range(1, 65535))
         ->capture_default_str();
      command.add_option("--timeout", request.timeoutMilliseconds, "Milliseconds to wait for the server")
         ->check(CLI::Range(1u, 3600000u))
         ->capture_default_str();
   }

   // The request is a copy, so setting its kind leaves the caller's untouched. A missing
   // connection is reported on stderr with the program's name in front; other results, including a
   // reply that holds an error, go to stdout.
   int sendProjectRequest(nQVIO::nProjectCommand::tRequest request, uint32_t kind)
   {
      request.kind = kind;
      std::string output;
      const int exitCode = nQVIO::nProjectCommand::send(request, output);
      if (exitCode == nQVIO::nProjectCommand::kExitNoConnection) std::fprintf(stderr, "qvio: %s", output.c_str());
      else std::fputs(output.c_str(), stdout);
      return exitCode;
   }
}

int main(int argc, char** argv)
{
   CLI::App app("Reads, writes and watches the channels of the input/output server core.");
   // Comes before the subcommands are added, because a CLI11 subcommand copies inheritable
   // settings from its parent when it is created.
   nQVTool::nCommandLine::configure(app, "qvio");
   // Exactly one subcommand is required, which the dispatch at the end depends on.
   app.require_subcommand(1);
   // Lets a subcommand hand options it does not know to the app, so --store also works after it,
   // as in "qvio read Sine --store FILE". Subcommands inherit this, so it must be set before they
   // are added.
   app.fallthrough();

   // Like the other option variables below, this one is bound by reference and holds the user's
   // value only after parse() has run.
   std::string store;
   app.add_option("--store", store, "Use FILE as the system configuration store")->type_name("FILE");

   CLI::App* list = app.add_subcommand("list", "List the channels of the system configuration store");
   bool json = false;
   list->add_flag("--json", json, "Print them as a JSON array");

   CLI::App* read = app.add_subcommand("read", "Read channels: analog values with units, digital lines, "
                                               "counter values and pulse pairs");
   nQVIO::nCommands::tReadOptions readOptions;
   read->add_option("CHANNEL", readOptions.channels, "Channels to read")->required();
   read->add_option("--timeout", readOptions.timeout, "Seconds an input may take to join its task")
      ->check(nQVTool::nCommandLine::numberFrom(0.0, 3600.0, "a number of seconds from 0 to 3600"))
      ->capture_default_str();
   addWrites(*read, readOptions.writes, "before reading");

   CLI::App* write = app.add_subcommand("write", "Write an output: an analog value, digital lines or their "
                                                 "packed number, a counter's pulse pair");
   std::string writeChannel;
   std::vector<std::string> writeValues;
   bool asLines = false;
   write->add_option("CHANNEL", writeChannel, "The output channel")->required();
   // The number of values depends on the channel's type, which is unknown while parsing, so the
   // command line asks just for at least one.
   write->add_option("VALUE", writeValues,
                     "One number; digital: the packed lines (13, 0x0d, 0b1101); counter: the pair of its "
                     "data type (duty cycle and frequency, high and low time or ticks)")
      ->required();
   write->add_flag("--lines", asLines, "VALUE is the digital lines as 0 and 1, line 0 first");

   CLI::App* watch = app.add_subcommand("watch", "Watch channels live (every analog input when none is named)");
   nQVIO::nCommands::tWatchOptions watchOptions;
   // Not required, unlike the channels of read, because an empty list has its own meaning here.
   watch->add_option("CHANNEL", watchOptions.channels, "Channels to watch");
   watch->add_option("--seconds", watchOptions.seconds, "Stop after N seconds (default: at Ctrl-C)")
      ->type_name("N")
      ->check(nQVTool::nCommandLine::numberFrom(0.0, 1e9, "a number of seconds, 0 or more"));
   watch->add_option("--rate", watchOptions.rate, "Set the server polling rate")
      ->type_name("HZ")
      ->check(nQVTool::nCommandLine::numberFrom(0.001, 1000.0, "a rate from 0.001 to 1000 Hz"));
   addWrites(*watch, watchOptions.writes, "before watching");

   CLI::App* describe = app.add_subcommand("describe", "Describe status codes");
   std::vector<int32_t> codes;
   describe->add_option("CODE", codes, "Status codes, such as -209003")->required();

   // Both project subcommands fill this one request. They cannot clash, since a command line
   // selects a single subcommand; the kind is added when the request is sent.
   nQVIO::nProjectCommand::tRequest request;
   CLI::App* announce = app.add_subcommand("announce", "Announce a project to a server's project link");
   addProjectOptions(*announce, request);
   CLI::App* withdraw = app.add_subcommand("withdraw", "Withdraw a project from a server's project link");
   addProjectOptions(*withdraw, request);

   // After the subcommands, which would inherit it.
   app.footer(kExamples);
   // Zero or more is a finished exit status, and a negative result means that a subcommand is to
   // run.
   if (const int exitCode = nQVTool::nCommandLine::parse(app, argc, argv); exitCode >= 0) return exitCode;

   // A CLI::App converts to true when it was given on the command line, so one of these tests
   // picks the job.
   if (*list) return nQVIO::nCommands::list(store, json);
   if (*read) return nQVIO::nCommands::read(store, readOptions);
   if (*write) return nQVIO::nCommands::write(store, writeChannel, writeValues, asLines);
   if (*watch) return nQVIO::nCommands::watch(store, watchOptions);
   if (*describe) return nQVIO::nCommands::describe(codes);
   if (*announce) return sendProjectRequest(request, nQVIO::nProjectCommand::kKindAnnounce);
   // Needs no test of its own: a subcommand is required and the others have been ruled out.
   return sendProjectRequest(request, nQVIO::nProjectCommand::kKindWithdraw);
}
