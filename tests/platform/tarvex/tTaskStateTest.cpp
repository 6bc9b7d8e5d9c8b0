// The task state machine, reservations of physical channels, channel
// membership and task names.
#include <sstream>

#include "tTarvexTestSupport.h"

namespace nTarvexTest
{
   namespace
   {
      using nTesting::reservationOwner;
      using nTesting::taskState;

      // A row describes the outcome after the last step only. The code of an earlier step is
      // overwritten, so a row with several steps shows an early failure only through the final
      // state or the reservation.
      struct tTransitionCase
      {
         const char* steps;        // actions, applied in order to a task holding "Setpoint"
         int32_t lastCode;         // code of the last step
         const char* finalState;
         bool reserved;            // whether Dev1/ao0 is reserved afterwards
      };

      // GoogleTest prints a parameter through this operator when a case fails. It finds the
      // operator by argument-dependent lookup, so it has to stay in the namespace of the struct.
      std::ostream& operator<<(std::ostream& out, const tTransitionCase& c) { return out << c.steps; }

      // The position of a word in kWords is the action number passed to control(), so the order of
      // the table matters: "verify" gives 2. Other words are parsed as decimal numbers, which lets
      // a row ask for an action that does not exist, such as "9". A misspelt word makes std::stoul
      // throw, and the test fails.
      uint32_t actionOf(const std::string& word)
      {
         static const char* const kWords[] = {"start", "stop", "verify", "commit", "reserve", "unreserve", "abort"};
         // The bound is the length of kWords and has to change with it.
         for (uint32_t i = 0; i < 7; ++i)
         {
            if (word == kWords[i]) return i;
         }
         return static_cast<uint32_t>(std::stoul(word));
      }

      class tTransitionTest : public tTarvexTest, public testing::WithParamInterface<tTransitionCase>
      {
      };

      // Splits the row at white space and applies the words in turn to a newly created task. "add"
      // and "notVerified" are handled here because they are not control actions; the rest go
      // through actionOf().
      TEST_P(tTransitionTest, endsInTheExpectedState)
      {
         tTestTask task("Setpoint");
         std::istringstream steps(GetParam().steps);
         std::string word;
         int32_t code = 0;
         while (steps >> word)
         {
            if (word == "add")
            {
               code = task.add("Valve Position");
            }
            else if (word == "notVerified")
            {
               // A new status for this step keeps its code apart from those of the other steps.
               tStatus2 status;
               setAttributeStateNotVerified(task.task, status);
               code = status.getCode();
            }
            else
            {
               code = task.control(actionOf(word));
            }
         }
         EXPECT_EQ(code, GetParam().lastCode);
         EXPECT_EQ(taskState(task.name.c_str()), GetParam().finalState);
         // The owner is compared by task name, so a reservation held by some other task would fail
         // the row too. An empty string stands for a free channel.
         EXPECT_EQ(reservationOwner("Dev1/ao0"), GetParam().reserved ? task.name : std::string());
      }

      // A stop takes the task back to the state it was started from: "commit start stop" ends
      // committed, while "start stop" ends unverified and gives the channel up. Abort and
      // unreserve end in verified even when the start came from unverified. Adding a channel or
      // marking an attribute as not verified drops a reservation, but a running task refuses the
      // addition and keeps running.
      const tTransitionCase kTransitions[] = {
         {"verify", 0, "verified", false},
         {"reserve", 0, "reserved", true},
         {"commit", 0, "committed", true},
         {"start", 0, "running", true},
         {"start stop", 0, "unverified", false},
         {"verify start stop", 0, "verified", false},
         {"reserve start stop", 0, "reserved", true},
         {"commit start stop", 0, "committed", true},
         {"start abort", 0, "verified", false},
         {"start unreserve", 0, "verified", false},
         {"reserve unreserve", 0, "verified", false},
         {"unreserve", 0, "unverified", false},
         {"stop", 0, "unverified", false},
         {"start verify", 0, "running", true},
         {"start start", kStatusTaskRunning, "running", true},
         {"reserve add", 0, "unverified", false},
         {"start add", kStatusTaskRunning, "running", true},
         {"reserve notVerified", 0, "unverified", false},
         {"start notVerified stop", 0, "unverified", false},
         {"9", kStatusInvalidTaskAction, "unverified", false},
      };
      INSTANTIATE_TEST_SUITE_P(tTaskStates, tTransitionTest, testing::ValuesIn(kTransitions));

      using tTaskStateTest = tTarvexTest;

      // Stop and unreserve have nothing to undo here and succeed. Start gives the same code as
      // verify, because a task without channels gets no further than that.
      TEST_F(tTaskStateTest, anEmptyTaskCannotBeVerifiedButCanBeStopped)
      {
         tTestTask task;
         EXPECT_EQ(task.control(kTaskActionStop), 0);
         EXPECT_EQ(task.control(kTaskActionUnreserve), 0);
         EXPECT_EQ(task.control(kTaskActionVerify), kStatusTaskHasNoChannels);
         EXPECT_EQ(task.control(kTaskActionStart), kStatusTaskHasNoChannels);
      }

      // The start begins in unverified and is refused at the reservation. The task has to fall
      // back to unverified, not stay in a state it passed on the way.
      TEST_F(tTaskStateTest, aFailedStartLeavesTheTaskAsItWas)
      {
         tTestTask task("Setpoint");
         // The fault is armed for one refusal with the code -4711, which the start must hand on
         // unchanged.
         nTesting::refuseChannel("Setpoint", nTesting::tFaultPoint::kReserve, -4711, 1);
         EXPECT_EQ(task.control(kTaskActionStart), -4711);
         EXPECT_EQ(taskState(task.name.c_str()), "unverified");
         EXPECT_EQ(reservationOwner("Dev1/ao0"), "");
      }

      // Channel names ignore case, so "Setpoint" and "setpoint" are the same channel and both
      // tasks need Dev1/ao0. Creating the second task is no conflict; reserving is.
      TEST_F(tTaskStateTest, aSecondTaskCannotReserveAPhysicalChannelInUse)
      {
         tTestTask first("Setpoint");
         tTestTask second("setpoint");
         ASSERT_EQ(first.control(kTaskActionStart), 0);

         // MAPIControl is called directly because the test needs the description as well as the
         // code. The text has to name the task that holds the channel.
         tStatus2 status;
         MAPIControl(second.task, kTaskActionReserve, status);
         EXPECT_EQ(status.getCode(), kStatusResourceReserved);
         EXPECT_NE(std::string(status.getDescription()).find(first.name), std::string::npos) << status.getDescription();
         // An explicit reserve that fails keeps the verification it made on the way, unlike the
         // failed start in the test above, which goes back to unverified.
         EXPECT_EQ(taskState(second.name.c_str()), "verified");

         // An on-demand write needs the reservation too, and leaves the task as it was.
         tStatus2 write;
         writeF64(second.task, {1.0}, write);
         EXPECT_EQ(write.getCode(), kStatusResourceReserved);
         // The output still reads 0.0, so the refused 1.0 never reached the channel.
         EXPECT_EQ(nTesting::analogOutputValue("Dev1/ao0"), 0.0);

         // The first task was started from unverified, so its stop also releases the reservation.
         // Without that the second start would be refused again.
         EXPECT_EQ(first.control(kTaskActionStop), 0);
         EXPECT_EQ(second.control(kTaskActionStart), 0);
         EXPECT_EQ(reservationOwner("Dev1/ao0"), second.name);
      }

      TEST_F(tTaskStateTest, destroyingARunningTaskFreesItsChannels)
      {
         // Held by pointer so that the test can destroy this task while the second one lives on.
         auto first = std::make_unique<tTestTask>("Pulse Train");
         tTestTask second("Pulse Train");
         ASSERT_EQ(first->control(kTaskActionStart), 0);
         EXPECT_EQ(nTesting::generatedFrequency("Dev1/ctr2"), 1000.0);
         EXPECT_EQ(second.control(kTaskActionStart), kStatusResourceReserved);

         // There is no stop before the destruction: destroying the task must itself end the pulse
         // train and release the counter, or the second start would still be refused.
         first.reset();
         EXPECT_EQ(nTesting::generatedFrequency("Dev1/ctr2"), 0.0);
         EXPECT_EQ(second.control(kTaskActionStart), 0);
      }

      // The read works without a start. It may use the channel for the transfer, but must leave
      // neither a reservation nor a changed state behind.
      TEST_F(tTaskStateTest, anOnDemandTransferLeavesTheStateAsItWas)
      {
         tTestTask task("Supply Voltage");
         tStatus2 status;
         const std::vector<double> values = readF64(task.task, 1, status);
         ASSERT_EQ(status.getCode(), 0);
         EXPECT_EQ(values[0], 5.0);
         EXPECT_EQ(taskState(task.name.c_str()), "unverified");
         EXPECT_EQ(reservationOwner("Dev1/ai6"), "");
      }

      // A row gives a list that must be refused as a whole, together with the code and a piece of
      // the message.
      struct tAddCase
      {
         const char* first;    // channels the task holds already ("" for none)
         const char* added;
         int32_t code;
         const char* named;    // a text the status must mention
      };

      std::ostream& operator<<(std::ostream& out, const tAddCase& c) { return out << c.first << " + " << c.added; }

      class tAddChannelTest : public tTarvexTest, public testing::WithParamInterface<tAddCase>
      {
      };

      // Compares the number of channels before and after the refused call. For "Ramp, Setpoint"
      // added to "Sine", Ramp alone would fit, so a count that stays at 1 shows that the list is
      // checked before anything is added.
      TEST_P(tAddChannelTest, refusesWithADriverCodeNamingTheChannel)
      {
         tTestTask task(GetParam().first);
         tStringList before;
         // The listing has its own status, so it cannot disturb the one that the refused addition
         // fills.
         tStatus2 listed;
         get1273(task.task, before, listed);

         tStatus2 status;
         MAPIAddChannelsToTask(task.task, wide(GetParam().added), status);
         EXPECT_EQ(status.getCode(), GetParam().code);
         // The search is case-sensitive, so the row with "SINE" also shows that the message
         // repeats the caller's spelling, not the "Sine" the task holds.
         EXPECT_NE(std::string(status.getDescription()).find(GetParam().named), std::string::npos) << status.getDescription();

         tStringList after;
         get1273(task.task, after, listed);
         EXPECT_EQ(after.size(), before.size()) << "a refused list adds nothing";
      }

      // Duplicates are caught against the task ("SINE") and within one list ("Ramp, Ramp"). The
      // limit of one counter channel likewise applies to both. A list of blanks and commas, " , ",
      // counts as empty.
      const tAddCase kRefusedAdds[] = {
         {"", "No Such Channel", kStatusGlobalChannelNotFound, "No Such Channel"},
         {"Sine", "SINE", kStatusChannelAlreadyInTask, "SINE"},
         {"Sine", "Ramp, Setpoint", kStatusChannelTypesCannotMix, "Setpoint"},
         {"Flow Pulses", "Shaft Speed", kStatusCounterTaskHoldsOneChannel, "Shaft Speed"},
         {"", "Pulse Train,Strobe", kStatusCounterTaskHoldsOneChannel, "Strobe"},
         {"", "Ramp, Ramp", kStatusChannelAlreadyInTask, "Ramp"},
         {"", " , ", kStatusChannelNameListEmpty, "empty"},
         {"", "Scratch", kStatusGlobalChannelNotFound, "Scratch"},
      };
      INSTANTIATE_TEST_SUITE_P(tTaskChannels, tAddChannelTest, testing::ValuesIn(kRefusedAdds));

      // The name given as "sine" comes back as "Sine", the spelling of the store, and a later
      // addition goes to the end.
      TEST_F(tTaskStateTest, listsItsChannelsInTaskOrder)
      {
         tTestTask task("Ramp, sine");
         EXPECT_EQ(task.add("Square"), 0);
         // The list starts with an entry so that the comparison fails if the call appends instead
         // of replacing the contents.
         tStringList channels{wide("left over")};
         tStatus2 status;
         get1273(task.task, channels, status);
         std::vector<std::string> names;
         for (const auto& name : channels) names.push_back(name.toUTF8());
         EXPECT_EQ(names, (std::vector<std::string>{"Ramp", "Sine", "Square"}));
      }

      TEST_F(tTaskStateTest, namesTasksUniquely)
      {
         tTestTask first;
         tTestTask second;
         // Searching backwards from position 0 can match only at the start, so this tests for a
         // prefix.
         EXPECT_EQ(first.name.rfind("_unnamedTask<", 0), 0u) << first.name;
         EXPECT_NE(first.name, second.name);

         // A bare handle without a tTestTask around it, so the test has to destroy it by hand
         // before it counts the live tasks.
         tTask* named = nullptr;
         tCaseInsensitiveBasicString name = wide("Mine");
         tStatus2 status;
         MAPICreateTask(&named, name, tCaseInsensitiveBasicString(), tCaseInsensitiveBasicString(), nullptr,
                        tCaseInsensitiveBasicString(), status);
         ASSERT_EQ(status.getCode(), 0);
         tTask* again = nullptr;
         // Differs from "Mine" in case only and must still count as the same name.
         tCaseInsensitiveBasicString same = wide("MINE");
         MAPICreateTask(&again, same, tCaseInsensitiveBasicString(), tCaseInsensitiveBasicString(), nullptr,
                        tCaseInsensitiveBasicString(), status);
         EXPECT_EQ(status.getCode(), kStatusTaskNameInUse);
         EXPECT_EQ(again, nullptr);
         tStatus2 destroy;
         MAPIDestroyTask(named, nullptr, destroy);
         // The two unnamed tasks remain: the named one is destroyed and the duplicate was never
         // created.
         EXPECT_EQ(nTesting::liveTaskCount(), 2u);
      }

      TEST_F(tTaskStateTest, destroysWhateverTheStatusHoldsAndKnowsStaleHandles)
      {
         tTask* task = nullptr;
         tCaseInsensitiveBasicString name;
         tStatus2 status;
         MAPICreateTask(&task, name, tCaseInsensitiveBasicString(), tCaseInsensitiveBasicString(), nullptr,
                        tCaseInsensitiveBasicString(), status);
         ASSERT_NE(task, nullptr);
         tStatus2 failed;
         // The status carries an error before the call. The destroy must still free the task, or
         // clean-up after a failure would leak it, and must keep the code -1 for the caller.
         failed.setCode(-1, "test", "tTaskStateTest", __LINE__);
         MAPIDestroyTask(task, nullptr, failed);
         EXPECT_EQ(failed.getCode(), -1);
         EXPECT_EQ(nTesting::liveTaskCount(), 0u);

         // The variable still holds the old address after the destroy. A control and a second
         // destroy must both report an invalid task instead of acting on it.
         tStatus2 stale;
         MAPIControl(task, kTaskActionStart, stale);
         EXPECT_EQ(stale.getCode(), kStatusInvalidTask);
         tStatus2 again;
         MAPIDestroyTask(task, nullptr, again);
         EXPECT_EQ(again.getCode(), kStatusInvalidTask);
         // The code is not compared, since the status already holds an error from the call before.
         // This shows that destroying a null handle returns.
         MAPIDestroyTask(nullptr, nullptr, again);
      }
   }
}
