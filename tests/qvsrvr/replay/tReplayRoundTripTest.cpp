// Record and replay through the facade: a scripted host session on the
// embedded default store (analog inputs and an output, counter and digital
// outputs, writes, a read-back, a rate change and a failing read) is run with
// capture on; replaying its log runs the same session without the
// simulation, and the host's callbacks must be the same, in the same order.
// Edited logs show that the replay answers from the log: another recorded
// error reaches the host, and a call taken out is one divergence.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "common/tTestEnvironment.h"
#include "qvsrvr/registry/nProcessSettings.h"
#include "qvsrvru/tIOManager.h"
#include "qvsrvru/tarvex/nTarvexReplay.h"
#include "qvsrvru/tarvex/nTarvexSettings.h"
#include "qvsrvru/tarvex/nTarvexTesting.h"

namespace nQVTest
{
   namespace
   {
      using namespace nQVSRVR100;

      // The session injects this code for the failing read; the tests then count it among the
      // heard entries and look for it as "retval" in the log, so all three places must use the
      // same value.
      constexpr int32_t kReadFailed = -200279;
      constexpr uint32_t kStepMilliseconds = 100;
      // Step n begins after n - 1 advances of 100 ms: the writes of step 12 happen at 1100 ms, the
      // failure is armed at 1900 ms, the rate changes at 2400 ms and the session ends at 4000 ms.
      constexpr uint32_t kSteps = 40;

      // What one callback (or one host call) saw.
      struct tHeard
      {
         // The item's name for a callback, or a label such as "writes" for a host call.
         std::string item;
         // The tItemDataType of a callback as a number, or -1 for a host call.
         int32_t dataType;
         // Elements of every type are widened to double, so a bool is kept as 0 or 1 and one
         // comparison serves all items.
         std::vector<double> values;
         int32_t code;
         std::string text;
         // Component, source file and line of the status. Because it is compared too, a replayed
         // error must be raised at the same place in the library as the recorded one.
         std::string place;

         // Compares all members, and the doubles exactly: a replayed value that differs in its
         // last bit is a failure.
         bool operator==(const tHeard&) const = default;
      };

      // Lets the test framework print an entry readably when a comparison fails.
      std::ostream& operator<<(std::ostream& out, const tHeard& heard)
      {
         out << heard.item << " type " << heard.dataType << " [";
         for (double value : heard.values) out << value << " ";
         return out << "] code " << heard.code << " '" << heard.text << "' " << heard.place;
      }

      tHeard heardOf(const std::string& item, int32_t dataType, std::vector<double> values, const tStatus2& status)
      {
         return tHeard{item, dataType, std::move(values), status.getCode(), status.getDescription(),
                       std::string(status.getComponent()) + ", " + status.getSourceFile() + ", " +
                          std::to_string(status.getLine())};
      }

      // One list takes both the callbacks and the notes of the host's own calls, so their relative
      // order is part of what the tests compare. The lock is needed because callbacks may arrive
      // on another thread than the host's.
      class tHeardList
      {
      public:
         void add(tHeard heard)
         {
            std::lock_guard<std::mutex> guard(_mutex);
            _heard.push_back(std::move(heard));
         }
         std::vector<tHeard> take()
         {
            std::lock_guard<std::mutex> guard(_mutex);
            // A member is not moved on return by itself, so without std::move the whole list would
            // be copied. The result is built before the guard unlocks.
            return std::move(_heard);
         }

      private:
         std::mutex _mutex;
         std::vector<tHeard> _heard;
      };

      // Turns a notification into a tHeard. It holds the list by reference, so the list must
      // outlive it; runSession declares the list before the callbacks for that reason.
      class tItemCallback final : public iItemCallback
      {
      public:
         tItemCallback(tHeardList& list, std::string item) : _list(list), _item(std::move(item)) {}
         void valueChanged(tItemDataType dataType, const void* data, uint32_t count, tStatus2& status) override
         {
            std::vector<double> values;
            // Null data gives an empty list of values whatever the count is, which still leaves
            // the status to compare.
            for (uint32_t i = 0; data != nullptr && i < count; ++i)
            {
               switch (dataType)
               {
               case kItemDataTypeBool:
               case kItemDataType1DBool: values.push_back(static_cast<const bool*>(data)[i]); break;
               case kItemDataType1DU8: values.push_back(static_cast<const uint8_t*>(data)[i]); break;
               case kItemDataType1DU32: values.push_back(static_cast<const uint32_t*>(data)[i]); break;
               // Takes in the F64 items and the pulse item, whose elements are doubles. An item
               // with another element type needs its own case, or its bytes would be read as
               // doubles.
               default: values.push_back(static_cast<const double*>(data)[i]); break;
               }
            }
            _list.add(heardOf(_item, dataType, std::move(values), status));
         }

      private:
         tHeardList& _list;
         std::string _item;
      };

      struct tItemSpec
      {
         const char16_t* name;
         tItemDataType dataType;
      };

      // The order matters: runSession addresses the handles by position, 0 for the polling rate, 4
      // for the setpoint, 5 for the relays, 6 for the lamp and 7 for the pulse train. New items
      // belong at the end.
      constexpr tItemSpec kItems[] = {
         {u"Server Polling Rate", kItemDataTypeF64},   {u"Sine", kItemDataTypeF64},
         {u"Noise", kItemDataTypeF64},                 {u"Setpoint Readback", kItemDataTypeF64},
         {u"Setpoint", kItemDataTypeF64},              {u"Relays", kItemDataType1DBool},
         {u"Alarm Lamp", kItemDataTypeBool},           {u"Pulse Train", kItemDataTypePulseFrequencyF64},
      };

      // Keeps the low byte of each unit, which is enough for the ASCII names in kItems.
      std::string narrow(const char16_t* name)
      {
         std::string text;
         for (; *name != 0; ++name) text += static_cast<char>(*name);
         return text;
      }

      class tReplayRoundTripTest : public testing::Test
      {
      protected:
         void SetUp() override
         {
            nTarvex::nTesting::resetAll();
            logPath = uniqueTemporaryPath("replay-round-trip", ".jsonl");
         }

         void TearDown() override
         {
            nTarvex::nTesting::resetAll();
            nProcessSettings::resetForTesting();
            std::remove(logPath.c_str());
            std::remove(editedPath.c_str());
         }

         // The host session. The reader of the analog inputs polls every
         // 300 ms, later every 200 ms; their batch runs every second; so no
         // poll meets the batch that adds them.
         std::vector<tHeard> runSession(bool injectFailure)
         {
            // Both sessions must start from the same settings, or the replayed one could make
            // other calls than the log holds.
            nProcessSettings::resetForTesting();
            tHeardList heard;
            // Owns the callbacks until the function returns, which is after the instance was
            // released, since the items are not removed one by one.
            std::vector<std::unique_ptr<tItemCallback>> callbacks;
            std::vector<tItemHandle> handles(std::size(kItems));
            tStatus2 status;
            tIOManager* io = tIOManager::getInstance(status);
            EXPECT_EQ(status.getCode(), 0) << status.toString();
            io->refreshZEBItemList(status);

            // Puts the outcome of a host call into the same list as the callbacks.
            auto note = [&](const char* what, std::vector<double> values, const tStatus2& result) {
               heard.add(heardOf(what, -1, std::move(values), result));
            };
            // Uses handles[0], so it works once the first item has been added.
            auto writeRate = [&](double hertz) {
               tStatus2 result;
               io->WriteItemF64(handles[0], hertz, result);
               note("write rate", {hertz}, result);
            };

            for (size_t i = 0; i < std::size(kItems); ++i)
            {
               callbacks.push_back(std::make_unique<tItemCallback>(heard, narrow(kItems[i].name)));
               tStatus2 added;
               io->AddItem(reinterpret_cast<const unsigned short*>(kItems[i].name), kItems[i].dataType, handles[i],
                           callbacks.back().get(), added);
               note("add", {}, added);
               // The rate is set before the other items join: 10/3 Hz is a period of 300 ms.
               if (i == 0) writeRate(10.0 / 3.0);
            }

            for (uint32_t step = 1; step <= kSteps; ++step)
            {
               // Lets the library finish its work before the host acts, so that a call at a given
               // step falls in the same order in both runs.
               EXPECT_TRUE(clock->waitUntilIdle());
               if (step == 12)
               {
                  tStatus2 written;
                  const double setpoint = 2.5;
                  io->WriteItemF64(handles[4], setpoint, written);
                  const bool relays[8] = {true, false, true, true, false, false, false, false};
                  io->WriteItem1DBool(handles[5], relays, 8, written);
                  io->WriteItemBool(handles[6], true, written);
                  const double pulse[2] = {0.5, 500.0};
                  io->WriteItem1DF64(handles[7], pulse, 2, written);
                  // One entry stands for all four writes, which share a status.
                  note("writes", {}, written);
               }
               // Armed while recording and left out of the replay, where the error has to come
               // from the log.
               if (step == 20 && injectFailure) nTarvex::nTesting::failReads("Sine", 1, kReadFailed);
               if (step == 25)
               {
                  // 5 Hz shortens the polling period to 200 ms.
                  writeRate(5.0);
                  bool lines[8] = {};
                  uint32_t count = 8;
                  tStatus2 read;
                  io->ReadItem1DBool(handles[5], lines, count, read);
                  note("read back", std::vector<double>(lines, lines + count), read);
               }
               EXPECT_TRUE(clock->advanceAndSettle(kStepMilliseconds));
            }
            tStatus2 released;
            // Released before the list is taken, so callbacks made during the release are compared
            // as well.
            tIOManager::releaseInstance(released);
            note("release", {}, released);
            return heard.take();
         }

         std::vector<tHeard> record()
         {
            nTarvex::nSettings::setCaptureLogPath(logPath.c_str());
            nTarvex::nSettings::setCaptureEnabled(true);
            std::vector<tHeard> heard = runSession(true);
            // Capture ends after the session has released its instance, so the calls of the
            // release are still in the log.
            nTarvex::nSettings::setCaptureEnabled(false);
            return heard;
         }

         std::vector<tHeard> replay(const std::string& path)
         {
            tStatus2 status;
            nTarvex::nReplay::start(nTarvex::nReplay::tOptions{path}, status);
            EXPECT_EQ(status.getCode(), 0) << status.toString();
            std::vector<tHeard> heard = runSession(false);
            // Ends the replay once the session is over; the tests read the progress and
            // divergences afterwards.
            nTarvex::nReplay::finish();
            return heard;
         }

         // The log with one line changed (or taken out, when edit gives "").
         template <class tEdit>
         void editLog(tEdit&& edit)
         {
            editedPath = uniqueTemporaryPath("replay-round-trip-edited", ".jsonl");
            std::ifstream in(logPath);
            std::ofstream out(editedPath, std::ios::binary | std::ios::trunc);
            std::string line;
            bool edited = false;
            while (std::getline(in, line))
            {
               // The edit is asked line by line until it changes something; the rest is copied as
               // it is. An empty result counts as a change and is then not written, which takes
               // the line out.
               const std::string changed = edited ? line : edit(line);
               edited = edited || changed != line;
               if (!changed.empty()) out << changed << "\n";
            }
            // An edit that matched no line fails here instead of leaving a replay of the unchanged
            // log to look like a result.
            ASSERT_TRUE(edited);
         }

         tScopedManualClock clock;   // first: outlives every thread of the library
         tFaultGuard faults;
         std::string logPath;
         std::string editedPath;
      };

      // Streamed into the expectations, so it is built just when one of them fails.
      std::string divergenceText()
      {
         std::string text;
         for (const auto& divergence : nTarvex::nReplay::divergences(5))
         {
            text += divergence.task + ": expected " + divergence.expected + ", made " + divergence.made + "\n";
         }
         return text;
      }

      TEST_F(tReplayRoundTripTest, ReplayingTheLogGivesTheSameCallbacksWithoutDivergence)
      {
         const std::vector<tHeard> recorded = record();
         // Guards against two nearly empty sessions that would agree without showing anything.
         ASSERT_GT(recorded.size(), 30u);
         const size_t failures = static_cast<size_t>(std::count_if(
            recorded.begin(), recorded.end(), [](const tHeard& heard) { return heard.code == kReadFailed; }));
         // Sine, Noise and Setpoint Readback are the three inputs, so a single failed read gives
         // three entries.
         EXPECT_EQ(failures, 3u) << "the failed read reaches every analog input";

         const std::vector<tHeard> replayed = replay(logPath);
         const nTarvex::nReplay::tProgress progress = nTarvex::nReplay::progress();
         EXPECT_EQ(progress.divergences, 0u) << divergenceText();
         // Equal counts mean the replay went through the whole log and did not stop early.
         EXPECT_EQ(progress.replayedCalls, progress.recordedCalls);
         EXPECT_GT(progress.recordedCalls, 50u);
         EXPECT_EQ(nTarvex::nTesting::liveTaskCount(), 0u) << "the simulation made no task";
         // Must stop the test on a mismatch, because the loop below indexes both lists by the size
         // of the recorded one.
         ASSERT_EQ(replayed.size(), recorded.size());
         for (size_t i = 0; i < recorded.size(); ++i) EXPECT_EQ(replayed[i], recorded[i]) << "callback " << i;
      }

      TEST_F(tReplayRoundTripTest, AnotherRecordedErrorReachesTheHost)
      {
         std::vector<tHeard> expected = record();
         editLog([&](const std::string& line) {
            nlohmann::json call = nlohmann::json::parse(line);
            // A line without "retval" counts as 0 and passes through unchanged.
            if (call.value("retval", 0) != kReadFailed) return line;
            call["retval"] = -200474;
            call["extendedErrorInfo"] = "The sensor went quiet.";
            return call.dump();
         });
         // One edited call changes three expected entries. Their place, type and values stay as
         // recorded, since only the code and the text come from the edited fields.
         for (tHeard& heard : expected)
         {
            if (heard.code != kReadFailed) continue;
            heard.code = -200474;
            heard.text = "The sensor went quiet.";
         }
         EXPECT_EQ(replay(editedPath), expected);
         // A different result of a call is no divergence; the calls made still match the log.
         EXPECT_EQ(nTarvex::nReplay::progress().divergences, 0u) << divergenceText();
      }

      TEST_F(tReplayRoundTripTest, ACallTakenOutOfTheLogIsOneDivergence)
      {
         record();
         // The fifth read of the analog inputs.
         int reads = 0;
         editLog([&](const std::string& line) {
            // The quotes are part of the search, so a longer function name that contains this one
            // does not match.
            const bool read = line.find("\"TarvexReadAnalogNChan1Samp1DF64\"") != std::string::npos;
            // The counter moves on matching lines alone: the first four reads are returned
            // unchanged, the fifth becomes an empty string and is dropped.
            return read && ++reads == 5 ? std::string() : line;
         });
         replay(editedPath);
         // Exactly one: the replay has to find its way back into the log after the gap, or the
         // later calls would be counted too.
         EXPECT_EQ(nTarvex::nReplay::progress().divergences, 1u) << divergenceText();
      }
   }
}
