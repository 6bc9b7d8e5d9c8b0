// The replay command in the test's process: its command line, a session it
// records and replays with the same callbacks, a strict replay that stops at
// an edited line, and a log it cannot replay. One session is recorded for
// the suite, and replayed by its tests. Its polled items are analog inputs:
// the batch that adds them comes before the poll of the same instant, in the
// recording as in the replay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/tTestEnvironment.h"
#include "nReplayCommand.h"

namespace nQVTest
{
   namespace
   {
      struct tRun
      {
         int exitCode;
         std::string out;
         std::string err;
      };

      // Runs the command as a function call with string streams in place of the console, so that a
      // test can check the exit code and both outputs separately.
      tRun runCommand(const std::vector<std::string>& arguments)
      {
         std::ostringstream out;
         std::ostringstream err;
         const int exitCode = nReplayCommand::run(arguments, out, err);
         return tRun{exitCode, out.str(), err.str()};
      }

      // The lines of what the host's callbacks saw ("   1.300 s  Sine ..."),
      // sorted: threads of one instant print in any order.
      std::vector<std::string> heardLines(const std::string& output)
      {
         std::vector<std::string> lines;
         std::istringstream in(output);
         std::string line;
         while (std::getline(in, line))
         {
            // The two spaces after the unit pick out the callback lines. A summary such as "5.000
            // s simulated" has one space there and is left out.
            if (line.find(" s  ") != std::string::npos) lines.push_back(line);
         }
         std::sort(lines.begin(), lines.end());
         return lines;
      }

      // The recorded log and its output are static and shared, so tests must only read them. A
      // test that needs a different log makes a changed copy with editedLog.
      class tReplayCommandTest : public testing::Test
      {
      protected:
         static void SetUpTestSuite()
         {
            logPath = new std::string(uniqueTemporaryPath("qvreplay-session", ".jsonl"));
            // Nothing is asserted here; a recording that failed is reported by the test that
            // compares it with its replay. The two writes give the session output values as well
            // as readings.
            recorded = new tRun(runCommand({"record", "--seconds", "5", "--write", "Setpoint=2.5", "--write",
                                            "Relays=1", *logPath, "Sine", "Setpoint Readback", "Setpoint", "Relays",
                                            "Pulse Train"}));
         }
         static void TearDownTestSuite()
         {
            std::remove(logPath->c_str());
            delete logPath;
            delete recorded;
         }
         void TearDown() override
         {
            // The path is empty unless the test called editedLog, since googletest makes a new
            // fixture object for each test.
            if (!editedPath.empty()) std::remove(editedPath.c_str());
         }

         // The session's log with the first line that holds `from` changed to hold `to`.
         std::string editedLog(const std::string& from, const std::string& to)
         {
            // Kept in the member before anything is written, so TearDown removes the file even
            // when the test fails.
            editedPath = uniqueTemporaryPath("qvreplay-edited", ".jsonl");
            std::ifstream in(*logPath);
            std::ofstream out(editedPath, std::ios::binary | std::ios::trunc);
            std::string line;
            bool edited = false;
            while (std::getline(in, line))
            {
               // Once a line has been edited the search is skipped, so later lines with the same
               // text are copied unchanged and the log differs in one place.
               const size_t at = edited ? std::string::npos : line.find(from);
               if (at != std::string::npos)
               {
                  line.replace(at, from.size(), to);
                  edited = true;
               }
               out << line << "\n";
            }
            // Fails the test if the text was not found, since an unedited copy would replay
            // without the divergence the caller expects. The output stream is closed on return,
            // before the caller hands the path on.
            EXPECT_TRUE(edited);
            return editedPath;
         }

         static std::string* logPath;
         static tRun* recorded;
         std::string editedPath;
      };

      std::string* tReplayCommandTest::logPath = nullptr;
      tRun* tReplayCommandTest::recorded = nullptr;

      TEST_F(tReplayCommandTest, AMistakeInTheArgumentsIsOneLineNamingIt)
      {
         struct tCase
         {
            std::vector<std::string> arguments;
            // Text the error line must contain: the option or operand at fault.
            const char* named;
         } cases[] = {
            {{"replay"}, "LOG"},
            {{"replay", "--run", "-3", "LOG"}, "--run"},
            {{"replay", "--show", "1000", "LOG"}, "--show"},
            {{"replay", "--rate", "0", "LOG"}, "--rate"},
            {{"replay", "/no/such/log.jsonl"}, "LOG"},
            {{"replay", "--frobnicate", "LOG"}, "--frobnicate"},
            {{"record", "out.jsonl"}, "CHANNEL"},
            {{"record", "--write", "Setpoint", "out.jsonl", "Sine"}, "--write"},
            {{"record", "--seconds", "soon", "out.jsonl", "Sine"}, "--seconds"},
            {{}, "subcommand"},
            {{"--frobnicate"}, "--frobnicate"},
         };
         for (tCase& c : cases)
         {
            // Swaps an argument that is exactly "LOG" for the path of the real log, so that the
            // intended mistake is the one the command meets. The first case has no such argument,
            // and there "LOG" is the operand the message must name.
            std::replace(c.arguments.begin(), c.arguments.end(), std::string("LOG"), *logPath);
            const tRun run = runCommand(c.arguments);
            SCOPED_TRACE(run.err);
            EXPECT_EQ(run.exitCode, nReplayCommand::kExitUsage);
            // One newline means one line, so a usage text printed after the error would fail here.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
            EXPECT_NE(run.err.find(c.named), std::string::npos);
            EXPECT_TRUE(run.out.empty());
         }
      }

      TEST_F(tReplayCommandTest, HelpAndVersionGoToStandardOutput)
      {
         for (const std::vector<std::string>& arguments :
              std::vector<std::vector<std::string>>{{"--help"}, {"replay", "--help"}, {"record", "--help"}})
         {
            const tRun run = runCommand(arguments);
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_NE(run.out.find("Usage"), std::string::npos) << run.out;
            EXPECT_TRUE(run.err.empty());
         }
         const tRun version = runCommand({"--version"});
         EXPECT_EQ(version.exitCode, 0);
         // With a start position of 0, rfind can match at the very beginning only, which makes
         // this a test for a prefix.
         EXPECT_EQ(version.out.rfind("qvreplay ", 0), 0u);
         EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1);
      }

      TEST_F(tReplayCommandTest, AReplayOfTheRecordedSessionSeesWhatTheHostSaw)
      {
         ASSERT_EQ(recorded->exitCode, 0) << recorded->out;
         // Makes sure the comparison below has something to compare, as two empty lists would be
         // equal too.
         ASSERT_GT(heardLines(recorded->out).size(), 6u);
         const tRun replayed = runCommand({"replay", *logPath});
         EXPECT_EQ(replayed.exitCode, 0) << replayed.out;
         EXPECT_EQ(heardLines(replayed.out), heardLines(recorded->out));
         EXPECT_NE(replayed.out.find("divergences: 0\n"), std::string::npos) << replayed.out;
         // The replay must cover the whole session, which was recorded with --seconds 5.
         EXPECT_NE(replayed.out.find("5.000 s simulated"), std::string::npos) << replayed.out;
         EXPECT_TRUE(replayed.err.empty());
      }

      // The log is made to expect a commit where the session starts a task. The replayed code
      // still makes the start call, so the report reads expected Commit, made Start. Without
      // --strict the replay counts that one divergence and exits with 0; with it, the replay stops
      // there and exits with kExitDiverged.
      TEST_F(tReplayCommandTest, AStrictReplayStopsAtTheFirstDivergence)
      {
         // The quotes are part of the search text, so the whole JSON string is matched and not a
         // longer name that contains it.
         const std::string log = editedLog("\"Tarvex_Val_Task_Start\"", "\"Tarvex_Val_Task_Commit\"");
         const tRun loose = runCommand({"replay", log});
         EXPECT_EQ(loose.exitCode, 0);
         EXPECT_NE(loose.out.find("divergences: 1, the first 1:"), std::string::npos) << loose.out;
         EXPECT_NE(loose.out.find("expected TarvexTaskControl(action=Tarvex_Val_Task_Commit), made "
                                  "TarvexTaskControl(action=Tarvex_Val_Task_Start)"),
                   std::string::npos)
            << loose.out;

         const tRun strict = runCommand({"replay", "--strict", log});
         EXPECT_EQ(strict.exitCode, nReplayCommand::kExitDiverged) << strict.out;
         EXPECT_NE(strict.out.find("stopped at the first divergence"), std::string::npos) << strict.out;
      }

      // Run 7 is a valid argument that the log cannot satisfy, so the exit code is kExitFailed,
      // whereas the malformed --run -3 above gives kExitUsage.
      TEST_F(tReplayCommandTest, ALogWithoutTheRunAskedForCannotBeReplayed)
      {
         const tRun run = runCommand({"replay", "--run", "7", *logPath});
         EXPECT_EQ(run.exitCode, nReplayCommand::kExitFailed);
         EXPECT_NE(run.err.find("has no such run"), std::string::npos) << run.err;
         EXPECT_NE(run.err.find("-209029"), std::string::npos) << run.err;
      }
   }
}
