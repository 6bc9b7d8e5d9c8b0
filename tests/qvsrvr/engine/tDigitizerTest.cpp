// Grouping of a device's channels into task managers, and managers that go
// with their last item.
#include "nEngineJournal.h"
#include "qvsrvr/nQVSRVRTypes.h"
#include "platform/services/iThread.h"
#include "tEngineFixture.h"
#include "qvsrvr/facade/tItem.h"

namespace nQVTest
{
   namespace
   {
      using tOp = nEngineJournal::tOperation;
      // The refusal test injects this code into the framework and expects the same code back from
      // the add, so it has to reach the host unchanged.
      constexpr int32_t kRefused = -200170;

      class tDigitizerTest : public tEngineFixture
      {
      };

      TEST_F(tDigitizerTest, InputsShareOneManagerThatGoesWithTheLastItem)
      {
         // Taken after SetUp has created the instance, so the differences below count just the
         // threads that the adds start and the removals end.
         const uint32_t before = nPAL::nTesting::livePlatformThreads();
         nQVSRVR100::tItemHandle ai0 = add(u"Dev1/ai0");
         nQVSRVR100::tItemHandle ai1 = add(u"Dev1/ai1");
         EXPECT_EQ(ai0.item->taskManager, ai1.item->taskManager);
         EXPECT_EQ(nPAL::nTesting::livePlatformThreads(), before + 2) << "one reader and one batch thread";
         EXPECT_EQ(nEngineJournal::count(tOp::kCreateTask), 1u);
         runBatch();

         remove(ai0);
         EXPECT_EQ(nPAL::nTesting::livePlatformThreads(), before + 2);
         // Narrows the journal to the last removal, so the single kClearTask counted below belongs
         // to it.
         nEngineJournal::clear();
         // The removal still queued is never applied: the manager goes at once.
         remove(ai1);
         EXPECT_EQ(nPAL::nTesting::livePlatformThreads(), before);
         EXPECT_EQ(nEngineJournal::count(tOp::kClearTask), 1u);

         nQVSRVR100::tItemHandle again = add(u"Dev1/ai0");
         EXPECT_EQ(nPAL::nTesting::livePlatformThreads(), before + 2);
         runBatch();
         EXPECT_EQ(itemState(again), nQVSRVR100::kItemStateInTask);
      }

      TEST_F(tDigitizerTest, RefusedFirstOutputLeavesNeitherItemNorManager)
      {
         // Set before the add and followed by no batch, so the refusal has to come out of the add
         // itself.
         nEngineJournal::refuseChannelAtAdd("Dev1/ao0", kRefused);
         nQVSRVR100::tItemHandle ao0 = add(u"Dev1/ao0", nullptr, kRefused);
         EXPECT_EQ(ao0.item, nullptr);
         // Comparing the two counts leaves open how many tasks the attempt makes.
         EXPECT_EQ(nEngineJournal::count(tOp::kCreateTask), nEngineJournal::count(tOp::kClearTask))
            << "every task made for it is cleared again";
      }

      TEST_F(tDigitizerTest, ChannelTypeWithoutAManagerIsRefused)
      {
         nQVSRVR100::tItemHandle weird = add(u"Dev1/weird", nullptr, nQVSRVR100::kStatusUnsupportedChannelType);
         EXPECT_EQ(weird.item, nullptr);
         EXPECT_EQ(nEngineJournal::count(tOp::kCreateTask), 0u);
      }

      // Two registered names that differ only in letter case share a channel
      // and a manager; removing one never takes the other's item.
      TEST_F(tDigitizerTest, RemovalTakesTheItemOfTheExactName)
      {
         tRecordingCallback heard;
         nQVSRVR100::tItemHandle exact = add(u"Dev1/ai0", &heard);
         nQVSRVR100::tItemHandle other = add(u"dev1/AI0");
         ASSERT_NE(other.item, exact.item);
         runBatch();
         remove(other);
         // Applies the queued removal; the poll after it reads the task again, so losing the wrong
         // item would show in the state or the value below.
         runBatch();
         runPoll();
         EXPECT_EQ(itemState(exact), nQVSRVR100::kItemStateInTask);
         int32_t code = 0;
         // 1.25 is the constant the store gives Dev1/ai0; readF64 starts from -1.0, so a read that
         // delivers nothing cannot match.
         EXPECT_EQ(readF64(exact, code), 1.25);
         EXPECT_EQ(code, 0);
         // The callback is a local that dies before TearDown releases the instance, so its item
         // has to go first.
         remove(exact);
      }
   }
}
