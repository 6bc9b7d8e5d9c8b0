/*
 * Parses the command line and runs one of two jobs on a tHostSession. A recording points capture
 * at the log, opens the session, adds channels, writes, and steps the simulated clock for a fixed
 * time. A replay starts the framework's replay mode on the log, builds a tReplayPlan from the
 * recorded calls, and then alternates between performing the plan's actions as they fall due and
 * stepping the clock so that the library makes its own calls. Both keep the host in an inner
 * block, so that it is gone before replay or capture is ended.
 */
#include "nReplayCommand.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <map>

#include "nCommandLine.h"
#include "nStatusText.h"
#include "qvsrvru/tarvex/nTarvexReplay.h"
#include "qvsrvru/tarvex/nTarvexSettings.h"
#include "tHostSession.h"
#include "tReplayPlan.h"

namespace nReplayCommand
{
   namespace
   {
      namespace nReplay = nTarvex::nReplay;
      using nQVReplay::tAction;
      using nQVReplay::tActionKind;
      using nQVReplay::tHostSession;

      // The simulated clock moves by one millisecond a step, so that the
      // library's threads wake at their times as they do on a real clock.
      constexpr uint32_t kStepMilliseconds = 1;
      // Simulated time without an answered call after which the replay
      // stops waiting: it then does the host's next action anyway, or ends.
      constexpr uint32_t kStallMilliseconds = 120'000;

      // The initial values hold for options not given. A rate of 0 cannot be typed, since --rate
      // starts at 0.001, so it stands for "leave the rate alone".
      struct tReplayOptions
      {
         std::string log;
         int32_t run = nReplay::kLastRun;
         bool strict = false;
         size_t show = 5;
         double rate = 0;   // 0: as configured
      };

      struct tRecordOptions
      {
         std::string log;
         double seconds = 5;
         double rate = 0;
         // Each entry has passed checkWrite by the time recordSession splits it.
         std::vector<std::string> writes;   // NAME=VALUE
         std::vector<std::string> channels;
      };

      std::string formatSeconds(double seconds)
      {
         char text[32];
         std::snprintf(text, sizeof text, "%.3f s", seconds);
         return text;
      }

      // Returns nothing: the host itself prints and counts calls that fail. The catalogue's result
      // is dropped, because each planned action already carries its data type.
      void perform(tHostSession& host, const tAction& action)
      {
         switch (action.kind)
         {
         case tActionKind::kListCatalogue: host.listCatalogue(); break;
         case tActionKind::kAddItem: host.addItem(action.channel, action.dataType); break;
         case tActionKind::kWrite: host.write(action.channel, action.dataType, action.values); break;
         case tActionKind::kReadBack: host.readBack(action.channel, action.dataType); break;
         }
      }

      bool isDue(const tAction& action)
      {
         // "At or past", not "equal": an action may wait behind an earlier one while its own task
         // moves on. With position 12, it is due at 12 and still due at 15.
         return nReplay::nextPosition(action.task) >= action.position;
      }

      // The index in the result is the task number, from 0 to tasks - 1. Position -1 is not
      // included; the caller asks for it separately.
      std::vector<uint32_t> nextPositions(size_t tasks)
      {
         std::vector<uint32_t> positions;
         for (size_t task = 0; task < tasks; ++task) positions.push_back(nReplay::nextPosition(static_cast<int32_t>(task)));
         return positions;
      }

      // Reads the state of the replay, so replayLog calls it after nReplay::finish and before
      // nReplay::stop. Lines that have nothing to report are left out.
      void printSummary(std::ostream& out, const tReplayOptions& options, double realSeconds, double simulated,
                        uint32_t forced)
      {
         const nReplay::tProgress progress = nReplay::progress();
         const nReplay::tRunInfo info = nReplay::runInfo();
         out << "replayed " << progress.replayedCalls << " of " << progress.recordedCalls << " calls of run "
             << info.run << " of " << options.log;
         if (info.hasRunRecord)
         {
            out << " (" << info.process << ", pid " << info.pid << ", started " << info.started << ")";
         }
         out << " in " << formatSeconds(realSeconds) << " (" << formatSeconds(simulated) << " simulated)\n";
         out << "divergences: " << progress.divergences;
         // The total above comes from the progress, this list from --show. With 12 divergences and
         // 5 listed, the line reads "divergences: 12, the first 5:".
         const std::vector<nReplay::tDivergence> first = nReplay::divergences(options.show);
         if (!first.empty()) out << ", the first " << first.size() << ":";
         out << "\n";
         for (const nReplay::tDivergence& divergence : first)
         {
            out << "  " << divergence.task << ", log line " << divergence.line << ": expected " << divergence.expected
                << ", made " << divergence.made << "\n";
         }
         if (progress.stopped && options.strict) out << "stopped at the first divergence (--strict)\n";
         if (info.unboundCalls != 0) out << "not replayable: " << info.unboundCalls << " calls on tasks the run did not create\n";
         if (info.unknownCalls != 0) out << "not replayable: " << info.unknownCalls << " calls of unknown wrappers\n";
         if (info.skippedLines != 0) out << "skipped: " << info.skippedLines << " lines that are not JSON objects\n";
         std::string guessed;
         for (const nReplay::tChannel& channel : nReplay::channels())
         {
            if (!channel.typeGuessed) continue;
            if (!guessed.empty()) guessed += ", ";
            guessed += channel.name;
         }
         if (!guessed.empty()) out << "channel types guessed from how the tasks were used: " << guessed << "\n";
         if (forced != 0) out << "host actions done after waiting in vain for the calls before them: " << forced << "\n";
      }

      int replayLog(const tReplayOptions& options, std::ostream& out, std::ostream& err)
      {
         const auto began = std::chrono::steady_clock::now();
         tStatus2 status;
         // Comes before the host opens, so that the calls made while opening are already part of
         // the replay.
         nReplay::start(nReplay::tOptions{options.log, options.run, options.strict}, status);
         if (status.isFatal())
         {
            err << "qvreplay: " << nQVTool::nStatusText::oneLine(status) << "\n";
            return kExitFailed;
         }
         // The replayed session is not captured (into the log being read, say).
         nTarvex::nSettings::setCaptureEnabled(false);
         // Needs the started replay, whose calls and channels it is built from.
         const nQVReplay::tReplayPlan plan(nReplay::calls(), nReplay::channels());
         uint32_t forced = 0;
         double simulated = 0;
         bool opened = false;
         {
            // Lives in its own block: at the closing brace the library is released and the system
            // clock is back, before nReplay::finish runs.
            tHostSession host(out);
            opened = host.open();
            if (opened)
            {
               if (options.rate > 0) host.setPollingRate(options.rate);
               size_t next = 0;
               uint32_t stalled = 0;
               uint64_t answered = nReplay::progress().replayedCalls;
               const auto& actions = plan.actions();
               // Each pass does one thing, an action or a clock step, and then looks again whether
               // the replay has stopped.
               while (!nReplay::progress().stopped)
               {
                  // Actions are done strictly in plan order. A later one that is already due still
                  // waits for the one at next.
                  if (next < actions.size() && isDue(actions[next]))
                  {
                     perform(host, actions[next++]);
                     stalled = 0;
                     continue;
                  }
                  // With the actions done and only the calls of a release left, more steps would
                  // wait for calls that come from host.release below.
                  if (next == actions.size() &&
                      plan.onlyReleaseLeft(nextPositions(plan.taskCount()), nReplay::nextPosition(-1)))
                  {
                     break;
                  }
                  host.step(kStepMilliseconds);
                  const uint64_t now = nReplay::progress().replayedCalls;
                  // Counts simulated time since the last newly answered call. With steps of 1 ms,
                  // 120,000 steps in a row without one reach the limit.
                  stalled = now != answered ? 0 : stalled + kStepMilliseconds;
                  answered = now;
                  if (stalled < kStallMilliseconds) continue;
                  // Stalled with no action left: nothing the host could do would get the replay
                  // going again, so it ends here.
                  if (next == actions.size()) break;
                  // The action is done although it is not due, and the waiting starts afresh, so
                  // each forced action gets its own full limit.
                  perform(host, actions[next++]);
                  ++forced;
                  stalled = 0;
               }
               // Read while the host still exists, and before the release, whose time is not
               // included.
               simulated = host.seconds();
            }
            // Also runs after a failed open, and does nothing if no library instance was obtained.
            host.release();
         }
         nReplay::finish();
         const double realSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
         printSummary(out, options, realSeconds, simulated, forced);
         // Taken before nReplay::stop ends the replay whose progress it reads.
         const bool stopped = nReplay::progress().stopped && options.strict;
         nReplay::stop();
         // A library that did not open outranks a divergence in the exit code, though the summary
         // has been printed.
         if (!opened) return kExitFailed;
         // Without --strict, divergences appear only in the summary and the exit code remains 0.
         return stopped ? kExitDiverged : kExitDone;
      }

      int recordSession(const tRecordOptions& options, std::ostream& out)
      {
         // The path is set before capture is switched on, and both before the host opens, so that
         // the session is captured from its first call into this log.
         nTarvex::nSettings::setCaptureLogPath(options.log.c_str());
         nTarvex::nSettings::setCaptureEnabled(true);
         bool opened = false;
         {
            tHostSession host(out);
            opened = host.open();
            if (opened)
            {
               if (options.rate > 0) host.setPollingRate(options.rate);
               const std::map<std::string, nQVSRVR100::tItemDataType> catalogue = host.listCatalogue();
               // A channel that the catalogue does not list is treated as F64. The library then
               // decides whether it can be added, and the host prints a failure.
               auto typeOf = [&](const std::string& channel) {
                  const auto found = catalogue.find(channel);
                  return found != catalogue.end() ? found->second : nQVSRVR100::kItemDataTypeF64;
               };
               // Adding comes before writing, because host.write ignores a name that has not been
               // added. A channel named in --write must therefore be among the channels too.
               for (const std::string& channel : options.channels) host.addItem(channel, typeOf(channel));
               for (const std::string& write : options.writes)
               {
                  // Splits at the last "=", so a channel name may contain one: "A=B=2.5" writes
                  // 2.5 to "A=B". checkWrite used the same split, so the "=" is there and the
                  // number parses.
                  const size_t equals = write.rfind('=');
                  const std::string channel = write.substr(0, equals);
                  // One value goes to the host; for a digital item with several lines, its bits
                  // become the lines.
                  host.write(channel, typeOf(channel), {std::stod(write.substr(equals + 1))});
               }
               // Adding 0.5 rounds to the nearest step: 0.0017 s is 1.7 steps, 2.2 after adding,
               // and 2 are run.
               const auto steps = static_cast<uint64_t>(options.seconds * 1000.0 / kStepMilliseconds + 0.5);
               for (uint64_t step = 0; step < steps; ++step) host.step(kStepMilliseconds);
            }
            // Comes while capture is still on, so that the calls of the release are in the log as
            // well.
            host.release();
         }
         nTarvex::nSettings::setCaptureEnabled(false);
         if (!opened) return kExitFailed;
         out << "recorded " << formatSeconds(options.seconds) << " of " << options.channels.size()
             << " channels into " << options.log << "\n";
         return kExitDone;
      }

      // NAME=VALUE with a number after the last "=".
      std::string checkWrite(const std::string& text)
      {
         // As a CLI11 validator, returns an empty string to accept the text and a message to
         // refuse it.
         const size_t equals = text.rfind('=');
         if (equals == std::string::npos || equals == 0) return "needs NAME=VALUE, for example Setpoint=2.5";
         try
         {
            size_t used = 0;
            std::stod(text.substr(equals + 1), &used);
            // The number must reach the end of the text. In "A=2.5x" stod uses 3 of 4 characters,
            // so it is refused. Text that is no number, or one out of range, makes stod throw and
            // ends at the same message.
            if (used == text.size() - equals - 1) return "";
         }
         catch (const std::exception&)
         {
         }
         return "the value after '=' is not a number";
      }
   }

   int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
   {
      CLI::App app("Records a host session with API-call capture on, or replays a capture log through a host "
                   "session without the hardware.",
                   "qvreplay");
      nQVTool::nCommandLine::configure(app, "qvreplay");
      // Exactly one subcommand must be given, which lets the end of this function take "not
      // replay" to mean "record".
      app.require_subcommand(1);

      // CLI11 keeps references to these fields and fills them while parsing, so the structure must
      // outlive the parse.
      tReplayOptions replay;
      CLI::App* replaying = app.add_subcommand(
         "replay", "Replay one run of a capture log: the items, writes and read-backs of the session, answered "
                   "from the log; prints what the host's callbacks see and a summary.");
      replaying->add_option("--run", replay.run, "the run of the log (1, 2, ...; 0: lines before the first run "
                                                 "record); default: the last run")
         ->check(CLI::Range(0, 1 << 30));
      replaying->add_flag("--strict", replay.strict, "stop at the first divergence (exit status 1)");
      replaying->add_option("--show", replay.show, "divergences to show (default 5)")->check(CLI::Range(0, 100));
      replaying->add_option("--rate", replay.rate, "server polling rate in Hz, as the recorded session had it")
         ->check(CLI::Range(0.001, 1000.0));
      replaying->add_option("LOG", replay.log, "the capture log")->required()->check(CLI::ExistingFile);

      tRecordOptions record;
      CLI::App* recording = app.add_subcommand(
         "record", "Record a host session on the configured store, on a simulated clock, with capture on: adds the "
                   "channels, writes, and lets the library poll.");
      recording->add_option("--seconds", record.seconds, "simulated seconds to run (default 5)")
         ->check(CLI::Range(0.0, 3600.0));
      recording->add_option("--rate", record.rate, "server polling rate in Hz")->check(CLI::Range(0.001, 1000.0));
      // Without allow_extra_args(false), an option bound to a vector would also take the words
      // after its value, here LOG and the channels. It can still be repeated, one value each time.
      recording->add_option("--write", record.writes, "write VALUE to the output channel NAME after adding")
         ->allow_extra_args(false)
         ->check(CLI::Validator(checkWrite, "NAME=VALUE"));
      recording->add_option("LOG", record.log, "the capture log to write (a run is appended)")->required();
      recording->add_option("CHANNEL", record.channels, "the channels to add")->required();

      // The parser expects the program's name first. The other pointers refer to the strings in
      // arguments, which outlive the parse.
      std::vector<const char*> argv{"qvreplay"};
      for (const std::string& argument : arguments) argv.push_back(argument.c_str());
      // A result of 0 or more is the exit code to end with; a negative one means go on.
      if (const int exitCode =
             nQVTool::nCommandLine::parse(app, static_cast<int>(argv.size()), argv.data(), out, err);
          exitCode >= 0)
      {
         return exitCode;
      }
      if (replaying->parsed()) return replayLog(replay, out, err);
      return recordSession(record, out);
   }
}
