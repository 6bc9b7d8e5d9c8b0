// The journal of driver operations and the faults a test can arm.
#include "common/tTestEnvironment.h"
#include "platform/services/nPALMemory.h"
#include "tTarvexTestSupport.h"

namespace nTarvexTest
{
   namespace
   {
      using tFaultJournalTest = tTarvexTest;
      using nTesting::countJournal;

      // The task lives in an inner block so that its destruction is in the journal before the
      // lines are read.
      TEST_F(tFaultJournalTest, journalsEveryOperationInOrder)
      {
         {
            tTestTask task("Sine");
            // Stopping and unreserving a task that was not started succeeds and is recorded like
            // any other control.
            task.control(kTaskActionStop);
            task.control(kTaskActionUnreserve);
            task.add("Ramp");
            task.control(kTaskActionVerify);
            task.control(kTaskActionStart);
            tStatus2 status;
            readF64(task.task, 2, status);
            // The name is unknown, yet the code in the journal is the one for a running task: that
            // check comes before the name is looked up. Failed operations are recorded with their
            // code too.
            task.add("Nowhere");
         }
         const std::string prefix = "_unnamedTask<";
         std::vector<std::string> lines = nTesting::journalLines();
         for (std::string& line : lines)
         {
            // The task's number depends on the tests that ran before.
            const size_t start = line.find(prefix);
            // Turns the generated name into a fixed one: "task=_unnamedTask<12> code=0" becomes
            // "task=T code=0". Without this the comparison would depend on which tests ran
            // earlier.
            if (start != std::string::npos) line = line.substr(0, start) + "T" + line.substr(line.find('>', start) + 1);
         }
         // Comparing the whole list also rules out extra lines. The start adds just one, although
         // it reserves the task on its way.
         EXPECT_EQ(lines, (std::vector<std::string>{
                             "createTask task=T code=0",
                             "addChannels task=T channels=Sine code=0",
                             "control task=T action=stop code=0",
                             "control task=T action=unreserve code=0",
                             "addChannels task=T channels=Ramp code=0",
                             "control task=T action=verify code=0",
                             "control task=T action=start code=0",
                             "read task=T channels=Sine,Ramp code=0",
                             "addChannels task=T channels=Nowhere code=" + std::to_string(kStatusTaskRunning),
                             "destroyTask task=T code=0",
                          }));
      }

      TEST_F(tFaultJournalTest, recordsWhatWasWrittenAndCanBeCountedPerTask)
      {
         tTestTask first("Setpoint");
         tTestTask second("Valve Position");
         tStatus2 status;
         writeF64(first.task, {1.5}, status);
         writeF64(first.task, {1.5}, status);
         writeF64(second.task, {2.0}, status);
         const std::vector<nTesting::tJournalEntry> entries = nTesting::journal();
         // An empty list must end the test here, since front() and back() are undefined on it.
         ASSERT_FALSE(entries.empty());
         EXPECT_EQ(entries.back().operation, "write");
         EXPECT_EQ(entries.back().values, "2");
         EXPECT_EQ(entries.back().channels, "Valve Position");
         // The null leaves the detail open, and the last argument limits the count to one task:
         // two writes here, three over both tasks.
         EXPECT_EQ(countJournal("write", nullptr, first.name.c_str()), 2u);
         EXPECT_EQ(countJournal("write"), 3u);
         EXPECT_LT(entries.front().sequence, entries.back().sequence);

         nTesting::clearJournal();
         // Clearing removes the three earlier writes, and switching off keeps the next one out.
         // The count of 0 therefore needs both to work.
         nTesting::setJournalEnabled(false);
         writeF64(first.task, {1.0}, status);
         EXPECT_EQ(countJournal("write"), 0u);
      }

      TEST_F(tFaultJournalTest, keepsTheNewestLinesWhenFull)
      {
         tTestTask task("Setpoint");
         // Creating the task and adding its channel make two more entries, 5002 in all, so the
         // oldest 906 must give way to keep 4096.
         for (int i = 0; i < 5000; ++i) task.control(kTaskActionStop);
         const std::vector<nTesting::tJournalEntry> entries = nTesting::journal();
         ASSERT_EQ(entries.size(), 4096u);
         // A difference of 4095 between 4096 entries means that the numbers have no gap: entries
         // are dropped from the old end only.
         EXPECT_EQ(entries.back().sequence - entries.front().sequence, 4095u);
      }

      // Pairs the point where a fault is armed with the first control that runs into it.
      struct tRefusalCase
      {
         nTesting::tFaultPoint point;
         uint32_t refusedAction;   // the control that meets the fault
      };

      TEST_F(tFaultJournalTest, refusesAChannelAtAddVerifyOrReserve)
      {
         {
            // The last argument arms the fault for one refusal. The second add succeeds on the
            // same task, so a refused add leaves the task usable.
            nTesting::refuseChannel("Sine", nTesting::tFaultPoint::kAdd, -7001, 1);
            tTestTask task;
            EXPECT_EQ(task.add("Sine"), -7001);
            EXPECT_EQ(task.add("Sine"), 0) << "the fault was armed once";
         }
         const tRefusalCase cases[] = {{nTesting::tFaultPoint::kVerify, kTaskActionVerify},
                                       {nTesting::tFaultPoint::kReserve, kTaskActionReserve}};
         for (const tRefusalCase& c : cases)
         {
            nTesting::clearFaults();
            // No count is given, so the fault stays. It concerns one of the two channels in the
            // task, yet the control fails as a whole.
            nTesting::refuseChannel("dev1/ai1", c.point, -7002);   // by its physical name
            tTestTask task("Sine, Ramp");
            EXPECT_EQ(task.control(c.refusedAction), -7002);
            // A start passes through verification and reservation, so it meets a fault armed at
            // either point.
            EXPECT_EQ(task.control(kTaskActionStart), -7002) << "armed until cleared";
            nTesting::clearFaults();
            EXPECT_EQ(task.control(kTaskActionStart), 0);
         }
      }

      TEST_F(tFaultJournalTest, failsTheNextReadsAndWritesOfTheTaskHoldingAChannel)
      {
         tTestTask inputs("Sine, Ramp");
         tTestTask other("Square");
         tTestTask output("Setpoint");
         nTesting::failReads("Ramp", 2, -7003);
         nTesting::failWrites("Setpoint", 1, -7004);
         // The first two reads use up the two armed failures and the third succeeds. The fault
         // names only "Ramp" but fails the read of the whole task that holds it.
         for (int32_t expected : {-7003, -7003, 0})
         {
            tStatus2 status;
            readF64(inputs.task, 2, status);
            EXPECT_EQ(status.getCode(), expected);
            tStatus2 unaffected;
            // This read happens between the failing ones. It must succeed and must not use up one
            // of the failures meant for the other task.
            readF64(other.task, 1, unaffected);
            EXPECT_EQ(unaffected.getCode(), 0);
         }
         tStatus2 write;
         writeF64(output.task, {1.0}, write);
         EXPECT_EQ(write.getCode(), -7004);
         // A failed write must not reach the output, which still has its initial value.
         EXPECT_EQ(nTesting::analogOutputValue("Dev1/ao0"), 0.0);
      }

      TEST_F(tFaultJournalTest, failsTheNextStartOfAnyTask)
      {
         tTestTask first("Sine");
         tTestTask second("Setpoint");
         // Null matches a task on any channel. The first start uses the fault up, so the second
         // task and then the first one start normally.
         nTesting::failNextStart(nullptr, -7005);
         EXPECT_EQ(first.control(kTaskActionStart), -7005);
         EXPECT_EQ(second.control(kTaskActionStart), 0);
         EXPECT_EQ(first.control(kTaskActionStart), 0);
      }

      TEST_F(tFaultJournalTest, takesAReaderOrWriterAway)
      {
         tTestTask inputs("Sine");
         tTestTask outputs("Relays");
         nTesting::makeTaskLackReader("Sine");
         nTesting::makeTaskLackWriter("Relays");
         // Both tasks were created before the reader and writer were taken away, so the change
         // also applies to existing tasks.
         EXPECT_EQ(inputs.task->getReader(), nullptr);
         EXPECT_EQ(outputs.task->getWriter(), nullptr);
         EXPECT_NE(outputs.task->getReader(), nullptr) << "a digital output task reads its lines back";
         nTesting::makeTaskLackReader("Sine", false);
         EXPECT_NE(inputs.task->getReader(), nullptr);
         // Giving the reader back to one channel leaves the other channel's writer missing: the
         // two settings are independent.
         EXPECT_EQ(outputs.task->getWriter(), nullptr);
      }

      // Every allocation of a task's life, made to fail in turn, ends in
      // -50352 (or in success, where the framework needs no memory) and
      // never in a crash or a leak.
      TEST_F(tFaultJournalTest, everyFailedAllocationBecomesOutOfMemory)
      {
         nQVTest::tFaultGuard guard;
         // The test's own texts are made before any allocation is made to fail.
         const tCaseInsensitiveBasicString inputs = wide("Sine, Ramp");
         const tCaseInsensitiveBasicString more = wide("Square");
         const tStringVector toRead{wide("Ramp")};
         const tCaseInsensitiveBasicString none;
         std::vector<int32_t> codes;
         // Space is set aside now so that push_back allocates nothing while a failure is armed.
         // Otherwise the test's own vector could meet it. Clearing the vector in each round keeps
         // the space.
         codes.reserve(8);
         // Round 1 fails the first allocation, round 2 the second, and so on. The number of
         // allocations need not be known, as the loop ends with the first round in which none
         // failed.
         for (uint32_t nth = 1;; ++nth)
         {
            codes.clear();
            nPAL::nTesting::failAllocation(nth);
            tTask* task = nullptr;
            tCaseInsensitiveBasicString name;
            tStatus2 created;
            MAPICreateTask(&task, name, none, none, nullptr, none, created);
            codes.push_back(created.getCode());
            tStatus2 added;
            // These calls are made even when the creation failed and the task is null, so they
            // cover that path as well. Both adds share one status and yield one code.
            MAPIAddChannelsToTask(task, inputs, added);
            MAPIAddChannelsToTask(task, more, added);
            codes.push_back(added.getCode());
            tStatus2 status;
            MAPIControl(task, kTaskActionStart, status);
            tAttribute<tStringVector>* read =
               asTypedAttribute<tStringVector>(getReadAttributePtr(task, kAttributeReadChannelsToRead, status));
            // The lookup gives null when the task or its reader attribute could not be had.
            if (read != nullptr) read->store(toRead, toRead, status);
            double value = 0.0;
            tInterleavedStrategy strategy(kScaledFormatF64, &value, 8);
            uint32_t samples = 0;
            // The status guards the dereference: after a failure the task may be null or have no
            // reader.
            if (status.isNotFatal()) task->getReader()->read(kTransferKindAnalog, 1, strategy, samples, 0, status);
            codes.push_back(status.getCode());
            tStatus2 destroyed;
            // The task is destroyed in each round, whatever failed before, or the count of live
            // tasks at the end would not be 0.
            MAPIDestroyTask(task, nullptr, destroyed);
            const bool failed = nPAL::nTesting::allocationFailureHappened();
            // The failure is disarmed before the checks below, because their messages allocate
            // memory themselves.
            nPAL::nTesting::cancelAllocationFailure();
            for (int32_t code : codes)
            {
               // A task whose channels did not make it is empty (-209010); one
               // that was not made is no task (-209001).
               EXPECT_TRUE(code == 0 || code == nPAL::kStatusOutOfMemory || code == kStatusInvalidTask ||
                           code == kStatusTaskHasNoChannels)
                  << "allocation " << nth << " gave " << code;
            }
            if (!failed)
            {
               EXPECT_EQ(samples, 1u) << "the last round, without a failure, ran through";
               break;
            }
         }
         // Checked once after all the rounds, so a task left behind by any one of them shows up
         // here.
         EXPECT_EQ(nTesting::liveTaskCount(), 0u);
      }

      TEST_F(tFaultJournalTest, aResetPutsEverythingBack)
      {
         nTesting::replaceSystemStore(R"({ "channels": [] })");
         // The five failures are not used up by any start before the reset, so they would hit the
         // start further down if the reset left them armed.
         nTesting::failNextStart(nullptr, -7006, 5);
         nTesting::setJournalEnabled(false);
         {
            // With the store replaced, the channel is unknown. The block ends the task before the
            // reset, so it does not outlive the store it was made with.
            tTestTask output("Setpoint");
            EXPECT_EQ(output.add("Setpoint"), kStatusGlobalChannelNotFound);
         }
         nTesting::resetAll();
         EXPECT_TRUE(nTesting::isJournalEnabled());
         tTestTask task("Setpoint");
         // This start succeeds only if the channel is back in the store and the armed failures are
         // gone.
         EXPECT_EQ(task.control(kTaskActionStart), 0);
         EXPECT_EQ(countJournal("control", "start", task.name.c_str()), 1u);
         // The task is found by the physical channel behind "Setpoint", written in lower case.
         EXPECT_EQ(nTesting::taskOfChannel("dev1/ao0"), task.name);
      }
   }
}
