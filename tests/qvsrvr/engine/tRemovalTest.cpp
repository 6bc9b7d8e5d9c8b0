// What a removal promises the host: once RemoveItem has returned, the item's
// callback is not called again, whatever thread was calling it; a slow
// callback or a driver read that waits holds up no other operation; an item
// the registry takes away hears its last word once; every handle of an item
// that went answers -225501; and a removal is all or nothing, however memory
// runs out.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/tTestEnvironment.h"
#include "nEngineJournal.h"
#include "platform/services/iThread.h"
#include "platform/services/nPALMemory.h"
#include "qvsrvr/facade/tItem.h"
#include "qvsrvr/facade/tItemActivity.h"
#include "qvsrvr/projectlink/tProjectURLSocket.h"
#include "qvsrvr/registry/nProcessSettings.h"
#include "qvsrvr/registry/tIOManagerImpl.h"
#include "qvsrvru/tarvex/nTarvexTesting.h"
#include "tEngineFixture.h"

namespace nQVTest
{
   namespace
   {
      using nQVSRVR100::tItemHandle;

      std::string narrow(const char16_t* name)
      {
         return std::string(name, name + std::char_traits<char16_t>::length(name));
      }

      // Waits (in real time, for at most ten seconds) until the condition holds.
      template <class tCondition>
      bool eventually(tCondition condition)
      {
         const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         while (!condition())
         {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            std::this_thread::yield();
         }
         return true;
      }

      // A callback that, at its first call, says so and waits until the test
      // lets it go; it notes whether it had returned when a removal returned.
      class tHeldCallback final : public nQVSRVR100::iItemCallback
      {
      public:
         void valueChanged(nQVSRVR100::tItemDataType, const void*, uint32_t, tStatus2& status) override
         {
            if (calls++ != 0) return;
            lastCode = status.getCode();
            std::unique_lock<std::mutex> lock(mutex);
            entered = true;
            changed.notify_all();
            changed.wait(lock, [this] { return released; });
            returned = true;
         }
         void release()
         {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
            changed.notify_all();
         }
         bool hasEntered()
         {
            std::lock_guard<std::mutex> lock(mutex);
            return entered;
         }

         std::atomic<int> calls{0};
         std::atomic<int32_t> lastCode{0};
         std::atomic<bool> returned{false};

      private:
         std::mutex mutex;
         std::condition_variable changed;
         bool entered = false;
         bool released = false;
      };

      class tRemovalTest : public tEngineFixture
      {
      protected:
         void SetUp() override
         {
            tEngineFixture::SetUp();
            useStore(everyKindStoreJSON());
         }

         nQVSRVR100::tIOManagerImpl* registry() { return nQVSRVR100::tProjectURLSocket::registryOf(*io); }

         // Steps the clock one batch period without waiting for the threads,
         // which a held callback keeps busy.
         void startBatchPeriod()
         {
            settle();
            clock->advanceMilliseconds(nQVSRVR100::nProcessSettings::batchPeriod.load());
         }
      };

      TEST_F(tRemovalTest, aRemovalReturnsOnlyAfterTheCallbackInProgressOnAnotherThread)
      {
         tHeldCallback held;
         tItemHandle ai0 = add(u"Dev1/ai0", &held);
         startBatchPeriod();
         ASSERT_TRUE(eventually([&] { return held.hasEntered(); }));

         std::atomic<bool> removalReturned{false};
         std::atomic<bool> callbackHadReturned{false};
         std::thread remover([&] {
            tStatus2 status;
            io->RemoveItem(ai0, nullptr, status);
            callbackHadReturned = held.returned.load();
            removalReturned = true;
         });
         ASSERT_TRUE(eventually([] { return nQVSRVR100::nItemActivity::waitingRemovers() == 1; }));
         EXPECT_FALSE(removalReturned.load());
         held.release();
         remover.join();
         EXPECT_TRUE(callbackHadReturned.load());
         settle();
      }

      // A callback that takes its time (here: until the test lets it go)
      // holds no lock of the library: other operations go on meanwhile, in
      // its own task and elsewhere.
      TEST_F(tRemovalTest, aSlowCallbackHoldsUpNoOtherOperation)
      {
         tHeldCallback held;
         add(u"Dev1/port0", &held);
         startBatchPeriod();
         ASSERT_TRUE(eventually([&] { return held.hasEntered(); }));

         tItemHandle sameTask = add(u"Dev1/port1");
         tItemHandle elsewhere = add(u"Dev1/ao0");
         writeF64(elsewhere, 1.5);
         int32_t code = 0;
         readF64(sameTask, code);
         EXPECT_EQ(code, 0);
         tStatus2 status;
         io->refreshZEBItemList(status);
         remove(sameTask);
         remove(elsewhere);
         EXPECT_EQ(status.getCode(), 0);
         held.release();
         settle();
      }

      // Two callbacks on two reader threads that remove each other's items
      // while both are running: neither waits for the other for good.
      TEST_F(tRemovalTest, twoCallbacksThatRemoveEachOthersItemsBothGoOn)
      {
         struct tCrossing final : nQVSRVR100::iItemCallback
         {
            void valueChanged(nQVSRVR100::tItemDataType, const void*, uint32_t, tStatus2&) override
            {
               if (calls++ != 0) return;
               // Both are in their callbacks before either removes.
               ++inside;
               while (inside.load() < 2) std::this_thread::yield();
               tStatus2 status;
               io->RemoveItem(*other, nullptr, status);
               code = status.getCode();
            }
            nQVSRVR100::tIOManager* io = nullptr;
            tItemHandle* other = nullptr;
            std::atomic<int>& inside;
            std::atomic<int> calls{0};
            std::atomic<int32_t> code{1};
            explicit tCrossing(std::atomic<int>& counter) : inside(counter) {}
         };
         std::atomic<int> inside{0};
         tCrossing analog(inside), digital(inside);
         tItemHandle ai0, port0;
         analog.io = digital.io = io;
         analog.other = &port0;
         digital.other = &ai0;
         ai0 = add(u"Dev1/ai0", &analog);
         port0 = add(u"Dev1/port0", &digital);
         runBatch();
         EXPECT_EQ(analog.code.load(), 0);
         EXPECT_EQ(digital.code.load(), 0);
         runPoll();
      }

      // A counter input whose reads wait for their time-out (one polling
      // period, here 5 s) holds its manager's lock meanwhile; neither an
      // addition nor the counter's own removal waits for the read.
      TEST_F(tRemovalTest, aCounterReadThatWaitsForItsTimeoutHoldsUpNoAdditionOrRemoval)
      {
         const uint32_t threadsBefore = nPAL::nTesting::livePlatformThreads();
         tItemHandle rate = add(u"Server Polling Rate");
         writeF64(rate, 0.2);
         tItemHandle counter = add(u"Dev1/ctr1");
         runPoll();   // the poll's read now waits on the clock, which does not move
         nEngineJournal::clear();
         tItemHandle other = add(u"Dev1/ao0");
         ASSERT_NE(other.item, nullptr);
         remove(counter);
         EXPECT_EQ(nPAL::nTesting::livePlatformThreads(), threadsBefore) << "the waiting read was cut short";
         int32_t code = 0;
         readF64(counter, code);
         EXPECT_EQ(code, nQVSRVR100::kStatusInvalidItemHandle);
         remove(other);
         remove(rate);
      }

      // Every handle of an item that went answers -225501, and the removal
      // through another handle too; the name can be added again.
      TEST_F(tRemovalTest, everyHandleOfAnItemThatWentAnswersInvalidHandle)
      {
         for (const char16_t* name : {u"Dev1/ai0", u"Dev1/port0", u"Dev1/port2", u"Dev1/ao0", u"Dev1/ctr0", u"Dev1/ctr2",
                                      u"Server Polling Rate"})
         {
            SCOPED_TRACE(narrow(name));
            const nQVSRVR100::tItemDataType type =
               name[5] == 'c' && name[8] == '2' ? nQVSRVR100::kItemDataTypePulseFrequencyF64 : nQVSRVR100::kItemDataTypeF64;
            tItemHandle first = addAs(name, type);
            tItemHandle second = addAs(name, type);
            ASSERT_EQ(first.item, second.item) << "a second addition without a callback shares the item";
            tItemHandle copy = first;
            remove(first);
            tStatus2 status;
            double value = 0.0;
            io->ReadItemF64(second, value, status);
            EXPECT_EQ(status.getCode(), nQVSRVR100::kStatusInvalidItemHandle);
            tStatus2 count;
            second.getNumElements(count);
            EXPECT_EQ(count.getCode(), nQVSRVR100::kStatusInvalidItemHandle);
            tStatus2 again;
            io->RemoveItem(copy, nullptr, again);
            EXPECT_EQ(again.getCode(), nQVSRVR100::kStatusInvalidItemHandle);
            tItemHandle anew = addAs(name, type);
            EXPECT_NE(anew.item, second.item) << "no item is ever made where a tombstone is";
            remove(anew);
         }
      }

      // Every allocation of a removal made to fail in turn: the removal of
      // an item of each kind (beside another item of its task) completes and
      // says so, and the channel can be added again.
      TEST_F(tRemovalTest, aRemovalIsAllOrNothingWhereverMemoryRunsOut)
      {
         struct tKind
         {
            const char16_t* name;
            const char16_t* beside;
            nQVSRVR100::tItemDataType type;
         };
         for (const tKind& kind : {tKind{u"Dev1/ai0", u"Dev1/ai1", nQVSRVR100::kItemDataTypeF64},
                                   tKind{u"Dev1/port0", u"Dev1/port1", nQVSRVR100::kItemDataTypeF64},
                                   tKind{u"Dev1/port2", u"Dev1/port3", nQVSRVR100::kItemDataTypeF64},
                                   tKind{u"Dev1/ctr0", u"Dev1/ai1", nQVSRVR100::kItemDataTypeF64},
                                   tKind{u"Dev1/ctr2", u"Dev1/ai1", nQVSRVR100::kItemDataTypePulseFrequencyF64},
                                   tKind{u"Dev1/ao0", u"Dev1/ao1", nQVSRVR100::kItemDataTypeF64}})
         {
            tItemHandle beside = add(kind.beside);
            for (uint32_t nth = 1;; ++nth)
            {
               SCOPED_TRACE(testing::Message() << narrow(kind.name) << ", allocation " << nth);
               tItemHandle item = addAs(kind.name, kind.type);
               runBatch();
               tStatus2 status;
               nPAL::nTesting::failAllocation(nth);
               io->RemoveItem(item, nullptr, status);
               const bool failed = nPAL::nTesting::allocationFailureHappened();
               nPAL::nTesting::cancelAllocationFailure();
               if (status.isFatal())
               {
                  // Nothing changed: the item works and goes normally.
                  ASSERT_NE(item.item, nullptr);
                  double value = 0.0;
                  tStatus2 read;
                  io->ReadItemF64(item, value, read);
                  EXPECT_NE(read.getCode(), nQVSRVR100::kStatusInvalidItemHandle);
                  remove(item);
               }
               EXPECT_EQ(item.item, nullptr);
               runBatch();
               if (!failed) break;
            }
            remove(beside);
         }
      }
   }
}
