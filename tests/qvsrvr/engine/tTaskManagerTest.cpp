// The task manager base on its own: moving a task into a project, project
// mismatches, unknown names, the sticky shutting-down state, and additions
// that run out of memory at every step.
#include "nEngineJournal.h"
#include "qvsrvr/nQVSRVRTypes.h"
#include "platform/services/iSync.h"
#include "platform/services/nPALMemory.h"
#include "qvsrvr/analog/tAnalogItem.h"
#include "qvsrvr/engine/tDigitizer.h"
#include "tEngineFixture.h"
#include "qvsrvr/engine/tTaskManager.h"

namespace nQVTest
{
   namespace
   {
      using nQVSRVR100::tCaseInsensitiveBasicString;
      using tOp = nEngineJournal::tOperation;

      // The smallest kind: analog output items, synchronous membership, and
      // access to the state for the test.
      class tProbeManager final : public nQVSRVR100::tTaskManager
      {
      public:
         using tTaskManager::tTaskManager;

         // The requested data type is left unnamed and ignored: whatever the caller asks for, the
         // item made is an analog output item.
         void createItem(const tCaseInsensitiveBasicString& itemName, const tCaseInsensitiveBasicString& itemProjectURL,
                         nQVSRVR100::tDigitizer* owningDigitizer, nQVSRVR100::tItemDataType, nQVSRVR100::tItemHandle& handle,
                         tStatus2& status) override
         {
            // A status that is already fatal stops everything here: nothing is allocated and the
            // handle stays as the caller left it.
            if (status.isFatal()) return;
            // The new item goes straight to adoptNewItem with no check in between. Both calls
            // share one status, so a failed allocation reaches adoptNewItem through it.
            adoptNewItem(nPAL::newObject<nQVSRVR100::tAnalogItem>(status, itemName, itemProjectURL,
                                                                   nTarvex::kChannelTypeAnalogOutput, this,
                                                                   owningDigitizer),
                         itemProjectURL, handle, status);
         }
         void shutDown() { beginShutdown(); }
         // Asks for a state change directly, without adding or removing an item, so that a test
         // can try to leave a state that should hold.
         void forceState(int32_t newState) { setManagerState(newState); }
      };

      tCaseInsensitiveBasicString wide(const std::string& text)
      {
         return tCaseInsensitiveBasicString::fromUTF8(text);
      }

      // The channel name is pasted into the JSON unescaped, so it must not contain quotes or
      // backslashes. "A/ao0" gives a store with one analog output of that name on Dev1.
      std::string projectStoreJSON(const std::string& channel)
      {
         return R"({ "channels": [ { "name": ")" + channel + R"(", "type": "analogOutput", "device": "Dev1" } ] })";
      }

      class tTaskManagerTest : public tEngineFixture
      {
      protected:
         // Each call starts with its own status, so an error left over in the test's status cannot
         // block the addition. A wrong code is reported but does not end the test, and the handle
         // is returned either way.
         nQVSRVR100::tItemHandle create(tProbeManager& manager, const std::string& name, const std::string& project,
                                        int32_t expectedCode = 0)
         {
            tStatus2 status;
            nQVSRVR100::tItemHandle handle;
            manager.createItem(wide(name), wide(project), nullptr, nQVSRVR100::kItemDataTypeF64, handle, status);
            EXPECT_EQ(status.getCode(), expectedCode) << status.toString();
            return handle;
         }
         // Returns the names in the order in which copyItemsInTask delivers the items. Callers
         // compare whole vectors, so a changed order fails as well as a missing name.
         std::vector<std::string> namesInTask(tProbeManager& manager)
         {
            tStatus2 status;
            nPAL::tVector<nQVSRVR100::tItem*> items;
            manager.copyItemsInTask(items, status);
            std::vector<std::string> names;
            for (nQVSRVR100::tItem* item : items) names.push_back(item->name.toUTF8());
            return names;
         }
      };

      TEST_F(tTaskManagerTest, FirstProjectChannelMovesTheTaskIntoTheProjectAndMismatchesAreRefused)
      {
         // Both files are declared before the manager and are therefore destroyed after it; the
         // stores exist for as long as the manager does.
         const nQVTest::tScratchFile fileA("qvengine-a", ".json", projectStoreJSON("A/ao0"));
         const nQVTest::tScratchFile fileB("qvengine-b", ".json", projectStoreJSON("B/ao0"));
         const std::string& projectA = fileA.path();
         const std::string& projectB = fileB.path();
         tStatus2 status;
         tProbeManager manager(tCaseInsensitiveBasicString(), status);
         ASSERT_EQ(status.getCode(), 0) << status.toString();
         create(manager, "Dev1/ao0", "");
         // Forgets the work done for Dev1/ao0, so that the counts and channel names below belong
         // to the addition of A/ao0 alone.
         nEngineJournal::clear();

         create(manager, "A/ao0", projectA);
         EXPECT_EQ(manager.getProjectURL(status).toUTF8(), projectA);
         // Entering the project replaces the task: one clear and one create, however many channels
         // have to be added again.
         EXPECT_EQ(nEngineJournal::count(tOp::kClearTask), 1u);
         EXPECT_EQ(nEngineJournal::count(tOp::kCreateTask), 1u);
         // The channel already there is added again first, in its place.
         EXPECT_EQ(nEngineJournal::addedChannels(), (std::vector<std::string>{"Dev1/ao0", "A/ao0"}));
         EXPECT_EQ(manager.getState(), nQVSRVR100::kManagerStateRunning);

         // A store channel joins a project's task; another project's does not,
         // and the refused item is freed (the sanitizers watch).
         create(manager, "Dev1/ao1", "");
         // Cleared once more after Dev1/ao1 has joined, so the stop count at the end covers
         // nothing but the refused addition.
         nEngineJournal::clear();
         tStatus2 mismatch;
         nQVSRVR100::tItemHandle refused;
         // Called directly instead of through create, because the checks below need the status
         // itself and not just its code.
         manager.createItem(wide("B/ao0"), wide(projectB), nullptr, nQVSRVR100::kItemDataTypeF64, refused, mismatch);
         EXPECT_EQ(mismatch.getCode(), nQVSRVR100::kStatusProjectMismatch);
         EXPECT_STREQ(mismatch.getSourceFile(), "tTaskManager");
         EXPECT_EQ(mismatch.getLine(), 228);
         EXPECT_EQ(refused.item, nullptr);
         // The three are Dev1/ao0, A/ao0 and Dev1/ao1; B/ao0 must not be counted.
         EXPECT_EQ(manager.getItemCount(), 3u);
         EXPECT_EQ(namesInTask(manager), (std::vector<std::string>{"Dev1/ao0", "A/ao0", "Dev1/ao1"}));
         EXPECT_EQ(nEngineJournal::count(tOp::kStop), 0u) << "a refused item leaves the task alone";
      }

      TEST_F(tTaskManagerTest, RemovingAnUnknownNameChangesNothing)
      {
         tStatus2 status;
         tProbeManager manager(tCaseInsensitiveBasicString(), status);
         create(manager, "Dev1/ao0", "");
         nEngineJournal::clear();
         manager.removeItem(wide("Dev1/ao1"), status);
         // Together with the stop count of zero below, this requires the name to be looked up
         // before the running task is touched.
         EXPECT_EQ(status.getCode(), nQVSRVR100::kStatusItemNotInTaskManager);
         EXPECT_EQ(status.getLine(), 291);
         EXPECT_EQ(manager.getItemCount(), 1u);
         EXPECT_EQ(nEngineJournal::count(tOp::kStop), 0u);
      }

      TEST_F(tTaskManagerTest, RemovingTheLastSynchronousItemLeavesAnEmptyIdleTask)
      {
         tStatus2 status;
         tProbeManager manager(tCaseInsensitiveBasicString(), status);
         tRecordingCallback heard;
         nQVSRVR100::tItemHandle ao0 = create(manager, "Dev1/ao0", "");
         // Attached only after the addition has finished, so anything the item reported while
         // joining is not among the notes, and the single one expected comes from the removal.
         ao0.item->callback.store(&heard);
         manager.removeItem(wide("Dev1/ao0"), status);
         ASSERT_EQ(status.getCode(), 0) << status.toString();
         EXPECT_EQ(manager.getItemCount(), 0u);
         EXPECT_EQ(manager.getState(), nQVSRVR100::kManagerStateIdle);
         const std::vector<tNotification> notes = heard.take();
         // Has to be an ASSERT: the lines below index notes[0], which does not exist in an empty
         // vector.
         ASSERT_EQ(notes.size(), 1u) << "the item hears that its channel left the task";
         EXPECT_EQ(notes[0].dataType, nQVSRVR100::kItemDataTypeStatusOnly);
         EXPECT_EQ(notes[0].code, nQVSRVR100::kStatusChannelNotInTask);
         EXPECT_EQ(notes[0].line, 775);
      }

      TEST_F(tTaskManagerTest, ShuttingDownSticks)
      {
         tStatus2 status;
         tProbeManager manager(tCaseInsensitiveBasicString(), status);
         create(manager, "Dev1/ao0", "");
         EXPECT_EQ(manager.getState(), nQVSRVR100::kManagerStateRunning);
         manager.shutDown();
         // Three things try to move the state on after the shutdown began: this direct request, an
         // addition and a removal. The addition is still expected to return code 0; only the state
         // must not change.
         manager.forceState(nQVSRVR100::kManagerStateIdle);
         create(manager, "Dev1/ao1", "");
         manager.removeItem(wide("Dev1/ao0"), status);
         EXPECT_EQ(manager.getState(), nQVSRVR100::kManagerStateShuttingDown);
      }

      // An analog input addition of the system store takes no lock of its
      // manager (a batch may hold it for long): with the manager's next lock
      // acquisition refused, it still queues its item, which joins the task
      // at the next batch; an output addition, which joins at once, fails.
      TEST_F(tTaskManagerTest, AnalogInputAdditionTakesNoManagerLock)
      {
         struct tCase
         {
            // Added first, with no refusal armed, so that the channel under test meets a manager
            // that already exists.
            const char* beside;
            const char* channel;
            nQVSRVR100::tChannelType type;
            int32_t code;
         };
         for (const tCase& test : {tCase{"Dev1/ai1", "Dev1/ai0", nTarvex::kChannelTypeAnalogInput, 0},
                                   tCase{"Dev1/ao1", "Dev1/ao0", nTarvex::kChannelTypeAnalogOutput,
                                         nPAL::kStatusSyncNotAcquired}})
         {
            SCOPED_TRACE(test.channel);
            nQVSRVR100::tDigitizer digitizer(wide("Dev1"));
            // The manager exists before the refusal is armed.
            tStatus2 status;
            nQVSRVR100::tItemHandle beside, handle;
            digitizer.addItem(wide(test.beside), {}, test.type, nQVSRVR100::kItemDataTypeF64, beside, status);
            ASSERT_EQ(status.getCode(), 0) << status.toString();
            // Armed right before the one call under test and disarmed right after it. The analog
            // input case is expected to leave the refusal unused, and it would otherwise hit a
            // later lock, such as one taken in runBatch.
            nPAL::nTesting::failSyncAcquisitions(1);
            digitizer.addItem(wide(test.channel), {}, test.type, nQVSRVR100::kItemDataTypeF64, handle, status);
            nPAL::nTesting::failSyncAcquisitions(0);
            EXPECT_EQ(status.getCode(), test.code) << status.toString();
            if (test.code == 0)
            {
               ASSERT_NE(handle.item, nullptr);
               EXPECT_EQ(itemState(handle), nQVSRVR100::kItemStatePending);
               runBatch();
               EXPECT_EQ(itemState(handle), nQVSRVR100::kItemStateInTask);
               tStatus2 removal;
               // The item beside is still present here, so no manager is due back yet; deleting a
               // null pointer does nothing.
               delete digitizer.removeItem(wide(test.channel), {}, test.type, removal);
               EXPECT_EQ(removal.getCode(), 0) << removal.toString();
            }
            else
            {
               EXPECT_EQ(handle.item, nullptr);
            }
            // A fresh status is needed, since in the output case the earlier one still carries the
            // refused acquisition.
            tStatus2 removal;
            delete digitizer.removeItem(wide(test.beside), {}, test.type, removal);
            EXPECT_EQ(removal.getCode(), 0) << removal.toString();
            EXPECT_TRUE(digitizer.isEmpty());
         }
      }

      // Every allocation of a digitizer's addition, made to fail in turn: the
      // addition either succeeds or fails and leaves nothing behind (no item,
      // no manager), and the channel can be added and removed normally
      // afterwards. The sanitizers watch for leaks and double frees.
      TEST_F(tTaskManagerTest, AdditionThatRunsOutOfMemoryAnywhereLeavesNoTrace)
      {
         struct tCase
         {
            const char* channel;
            nQVSRVR100::tChannelType type;
         };
         for (const tCase& test : {tCase{"Dev1/ai0", nTarvex::kChannelTypeAnalogInput},
                                   tCase{"Dev1/ao0", nTarvex::kChannelTypeAnalogOutput}})
         {
            // Converted before any failure is armed, so the allocations of the name itself are not
            // among those made to fail.
            const tCaseInsensitiveBasicString name = wide(test.channel);
            nQVSRVR100::tDigitizer digitizer(wide("Dev1"));
            // There is no upper limit because the number of allocations is not known. If an
            // addition made 12, passes 1 to 12 would each lose one, and pass 13 would see no
            // failure and leave the loop.
            for (uint32_t nth = 1;; ++nth)
            {
               SCOPED_TRACE(testing::Message() << test.channel << ", allocation " << nth);
               tStatus2 status;
               nQVSRVR100::tItemHandle handle;
               nPAL::nTesting::failAllocation(nth);
               digitizer.addItem(name, {}, test.type, nQVSRVR100::kItemDataTypeF64, handle, status);
               // Read before the cancel, and kept apart from the status: an addition may survive a
               // failed allocation, and then the loop still has to go on to the next one.
               const bool failed = nPAL::nTesting::allocationFailureHappened();
               nPAL::nTesting::cancelAllocationFailure();
               if (status.isFatal())
               {
                  EXPECT_EQ(handle.item, nullptr);
                  EXPECT_TRUE(digitizer.isEmpty());
                  tStatus2 again;
                  // Tried again with a new status on the same digitizer, which shows that the
                  // failure left it usable. The retry fills the same handle, so the steps below
                  // serve both outcomes.
                  digitizer.addItem(name, {}, test.type, nQVSRVR100::kItemDataTypeF64, handle, again);
                  ASSERT_EQ(again.getCode(), 0) << again.toString();
               }
               ASSERT_NE(handle.item, nullptr);
               // The analog input becomes part of the task only in a batch. The output has joined
               // already, and the same check holds for it.
               runBatch();
               EXPECT_EQ(itemState(handle), nQVSRVR100::kItemStateInTask);
               tStatus2 removal;
               // The manager of the last item comes back, to be deleted here.
               delete digitizer.removeItem(name, {}, test.type, removal);
               EXPECT_EQ(removal.getCode(), 0) << removal.toString();
               // The digitizer is shared by all passes, so it must be empty again here for the
               // next pass to go through the creation of the manager as well.
               EXPECT_TRUE(digitizer.isEmpty());
               if (!failed) break;
            }
         }
      }
   }
}
