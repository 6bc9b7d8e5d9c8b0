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
#include "platform/services/iSync.h"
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

      // A path as the registry takes it.
      struct tCaseInsensitiveBasicStringHolder
      {
         explicit tCaseInsensitiveBasicStringHolder(const std::string& text)
            : value(nQVSRVR100::tCaseInsensitiveBasicString::fromUTF8(text))
         {
         }
         const nQVSRVR100::tCaseInsensitiveBasicString value;
      };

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
            ++calls;
            if (holdOnlyErrors && status.isNotFatal()) return;
            if (held.exchange(true)) return;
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
         // Calls that report no error pass; the first one with an error is held.
         std::atomic<bool> holdOnlyErrors{false};

      private:
         std::atomic<bool> held{false};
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

      // Host writes on another thread while the last item of each output kind
      // goes, so that the manager goes with it: a write already inside the
      // manager (finding its item in the task under the lock) is not raced by
      // the manager letting go of its lists, and later writes answer -225501.
      // The ThreadSanitizer run sees a race here; the others see the result.
      TEST_F(tRemovalTest, writesInProgressWhenTheLastItemOfAManagerGoesMeetNoRace)
      {
         const struct
         {
            const char16_t* name;
            nQVSRVR100::tItemDataType type;
         } outputs[] = {{u"Dev1/ao0", nQVSRVR100::kItemDataTypeF64},
                        {u"Dev1/port2", nQVSRVR100::kItemDataTypeF64},
                        {u"Dev1/ctr2", nQVSRVR100::kItemDataTypePulseFrequencyF64}};
         for (const auto& output : outputs)
         {
            SCOPED_TRACE(narrow(output.name));
            for (int round = 0; round < 40; ++round)
            {
               tItemHandle handle = addAs(output.name, output.type);
               std::atomic<bool> started{false};
               std::atomic<int32_t> lastCode{0};
               std::thread writer([&, shared = handle]() mutable {
                  for (int write = 0; write < 100'000; ++write)
                  {
                     tStatus2 status;
                     if (output.type == nQVSRVR100::kItemDataTypeF64)
                     {
                        io->WriteItemF64(shared, static_cast<double>(write % 2), status);
                     }
                     else
                     {
                        const double pulse[2] = {100.0, 0.5};
                        io->WriteItem1DF64(shared, pulse, 2, status);
                     }
                     started.store(true);
                     if (status.getCode() == nQVSRVR100::kStatusInvalidItemHandle)
                     {
                        lastCode.store(status.getCode());
                        return;
                     }
                  }
               });
               ASSERT_TRUE(eventually([&] { return started.load(); }));
               remove(handle);
               writer.join();
               EXPECT_EQ(lastCode.load(), nQVSRVR100::kStatusInvalidItemHandle) << "writes after the removal";
            }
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
            {
               // A refused lock: the removal fails and leaves the item and its
               // handle as they were.
               SCOPED_TRACE(narrow(kind.name));
               tItemHandle item = addAs(kind.name, kind.type);
               tStatus2 status;
               nPAL::nTesting::failSyncAcquisitions(1);
               io->RemoveItem(item, nullptr, status);
               EXPECT_EQ(status.getCode(), nPAL::kStatusSyncNotAcquired);
               ASSERT_NE(item.item, nullptr);
               tStatus2 count;
               EXPECT_NE(item.getNumElements(count), 0u);
               EXPECT_EQ(count.getCode(), 0);
               remove(item);
               runBatch();
            }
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

      // The registry takes an item away when its channel leaves the store:
      // the last analog input of its device hears its last word, once, and
      // nothing after it (its manager goes at once).
      TEST_F(tRemovalTest, theLastItemOfAManagerTakenAwayHearsItsLastWordOnce)
      {
         const uint32_t threadsBefore = nPAL::nTesting::livePlatformThreads();
         tRecordingCallback heard;
         tItemHandle ai0 = add(u"Dev1/ai0", &heard);
         runBatch();
         ASSERT_EQ(heard.take().size(), 1u);

         std::string store = everyKindStoreJSON();
         const std::string line =
            R"(    { "name": "Dev1/ai0", "type": "analogInput", "device": "Dev1", "signal": { "model": "constant", "value": 1.25 } },)"
            "\n";
         store.erase(store.find(line), line.size());
         nEngineJournal::replaceSystemStore(store);
         tStatus2 status;
         EXPECT_EQ(io->refreshZEBItemList(status), 1u);
         EXPECT_EQ(status.getCode(), 0) << status.toString();
         const std::vector<tNotification> last = heard.take();
         ASSERT_EQ(last.size(), 1u);
         EXPECT_EQ(last[0].dataType, nQVSRVR100::kItemDataTypeStatusOnly);
         EXPECT_EQ(last[0].code, nQVSRVR100::kStatusChannelNotInTask);
         EXPECT_EQ(nPAL::nTesting::livePlatformThreads(), threadsBefore);

         tStatus2 removal;
         io->RemoveItem(ai0, nullptr, removal);
         EXPECT_EQ(removal.getCode(), nQVSRVR100::kStatusInvalidItemHandle);
         runBatch();
         runPoll();
         EXPECT_TRUE(heard.take().empty());
      }

      // A project's item on a device that another item keeps alive: when the
      // peer withdraws the project, the item's last word may be on its way
      // on the withdrawing thread while the host removes the item. The
      // removal answers -225501 and returns only once that call has ended;
      // nothing is heard after it, not even when the batch takes the channel
      // out later.
      TEST_F(tRemovalTest, noCallbackComesAfterTheRemovalOfAnItemTakenAwayMeanwhile)
      {
         const tScratchFile project(
            "qvremoval-project", ".json",
            R"({ "channels": [ { "name": "Proj/level", "type": "analogInput", "device": "Dev1", "physicalChannel": "Dev1/ai0" } ] })");
         const tCaseInsensitiveBasicStringHolder url(project.path());
         tItemHandle keeper = add(u"Dev1/ai1");
         tStatus2 status;
         registry()->queueProjectURL(url.value, status);
         ASSERT_EQ(status.getCode(), 0) << status.toString();
         tHeldCallback held;
         held.holdOnlyErrors = true;
         tItemHandle level = add(u"Proj/level");
         runBatch();
         // The next thing it hears is its last word.
         tStatus2 attach;
         tItemHandle same;
         io->AddItem(reinterpret_cast<const unsigned short*>(u"Proj/level"), nQVSRVR100::kItemDataTypeF64, same, &held,
                     attach);
         ASSERT_EQ(attach.getCode(), 0) << attach.toString();
         runPoll();
         ASSERT_EQ(held.calls.load(), 1) << "its value, reported once the callback was attached";
         held.calls = 0;

         std::thread withdrawal([&] {
            tStatus2 unload;
            registry()->unloadProject(url.value, unload);
         });
         ASSERT_TRUE(eventually([&] { return held.hasEntered(); }));
         EXPECT_EQ(held.lastCode.load(), nQVSRVR100::kStatusChannelNotInTask);
         std::atomic<bool> callbackHadReturned{false};
         std::thread remover([&] {
            tStatus2 removal;
            io->RemoveItem(level, nullptr, removal);
            callbackHadReturned = held.returned.load();
            EXPECT_EQ(removal.getCode(), nQVSRVR100::kStatusInvalidItemHandle);
         });
         ASSERT_TRUE(eventually([] { return nQVSRVR100::nItemActivity::waitingRemovers() == 1; }));
         held.release();
         remover.join();
         withdrawal.join();
         EXPECT_TRUE(callbackHadReturned.load());
         runBatch();
         runPoll();
         EXPECT_EQ(held.calls.load(), 1);
         remove(keeper);
      }
   }
}
