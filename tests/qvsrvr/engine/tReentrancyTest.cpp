// Host callbacks that call the facade: from the reader threads of every input
// kind, every operation (removing the item itself, another item of its task,
// the last item of its manager; adding elsewhere; reading, writing,
// refreshing, listing; a getInstance and releaseInstance pair). None of them
// may crash, deadlock or reach freed memory (the sanitizers watch), and an
// item removed in a callback hears nothing afterwards.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "nEngineJournal.h"
#include "platform/services/iThread.h"
#include "qvsrvr/facade/tItem.h"
#include "qvsrvr/facade/tItemActivity.h"
#include "qvsrvr/projectlink/tProjectURLSocket.h"
#include "qvsrvr/registry/nProcessSettings.h"
#include "qvsrvr/registry/tIOManagerImpl.h"
#include "tEngineFixture.h"

namespace nQVTest
{
   namespace
   {
      using nQVSRVR100::tItemHandle;

      // Runs its action the first time it hears anything, and counts what it
      // hears once its item was removed.
      class tActingCallback final : public nQVSRVR100::iItemCallback
      {
      public:
         void valueChanged(nQVSRVR100::tItemDataType, const void*, uint32_t, tStatus2&) override
         {
            if (removed.load()) ++heardAfterRemoval;
            if (calls++ == 0 && action) action();
         }

         std::function<void()> action;
         std::atomic<int> calls{0};
         std::atomic<bool> removed{false};
         std::atomic<int> heardAfterRemoval{0};
      };

      // Counts what an adder is given.
      template <class T>
      class tCountingAdder final : public nQVSRVR100::iTarvexItemAdder<T>
      {
      public:
         void add(const T&, tStatus2&) override { ++added; }
         uint32_t added = 0;
      };

      enum class tAction
      {
         kRemoveOwn,
         kRemoveAnotherOfItsTask,
         kRemoveOwnAsTheManagersLast,
         kAddAndRemoveElsewhere,
         kReadOwn,
         kWriteAnOutput,
         kRefresh,
         kListItems,
         kInstancePair,
      };

      struct tTrigger
      {
         const char* kind;
         const char16_t* name;
         const char16_t* another;   // another item of its task, or any other for per-channel kinds
      };

      constexpr tTrigger kTriggers[] = {
         {"AnalogInput", u"Dev1/ai0", u"Dev1/ai1"},
         {"DigitalInput", u"Dev1/port0", u"Dev1/port1"},
         {"CounterInput", u"Dev1/ctr0", u"Dev1/ai1"},
      };

      struct tCase
      {
         tTrigger trigger;
         tAction action;
      };

      std::string caseName(const testing::TestParamInfo<tCase>& info)
      {
         static const char* const actions[] = {"RemovesItself", "RemovesAnotherOfItsTask", "RemovesTheLastOfItsManager",
                                               "AddsAndRemovesElsewhere", "ReadsItself", "WritesAnOutput",
                                               "Refreshes", "ListsItems", "TakesAndGivesBackTheInstance"};
         return std::string(info.param.trigger.kind) + actions[static_cast<int>(info.param.action)];
      }

      std::vector<tCase> allCases()
      {
         std::vector<tCase> cases;
         for (const tTrigger& trigger : kTriggers)
         {
            for (int action = 0; action <= static_cast<int>(tAction::kInstancePair); ++action)
            {
               cases.push_back(tCase{trigger, static_cast<tAction>(action)});
            }
         }
         return cases;
      }

      class tReentrancyTest : public tEngineFixture, public testing::WithParamInterface<tCase>
      {
      protected:
         void SetUp() override
         {
            tEngineFixture::SetUp();
            useStore(everyKindStoreJSON());
         }

         // What the callback does; its status's code.
         int32_t perform(tAction action, tItemHandle& own, tItemHandle& another, tActingCallback& acting)
         {
            tStatus2 status;
            switch (action)
            {
            case tAction::kRemoveOwn:
            case tAction::kRemoveOwnAsTheManagersLast:
               io->RemoveItem(own, nullptr, status);
               acting.removed = true;
               break;
            case tAction::kRemoveAnotherOfItsTask: io->RemoveItem(another, nullptr, status); break;
            case tAction::kAddAndRemoveElsewhere:
            {
               tItemHandle elsewhere;
               io->AddItem(reinterpret_cast<const unsigned short*>(u"Dev2/ai0"), nQVSRVR100::kItemDataTypeF64,
                           elsewhere, nullptr, status);
               io->RemoveItem(elsewhere, nullptr, status);
               break;
            }
            case tAction::kReadOwn:
            {
               double value = 0.0;
               io->ReadItemF64(own, value, status);
               break;
            }
            case tAction::kWriteAnOutput: io->WriteItemF64(output, 0.5, status); break;
            case tAction::kRefresh: io->refreshZEBItemList(status); break;
            case tAction::kListItems:
            {
               tCountingAdder<const unsigned short*> names;
               tCountingAdder<nQVSRVR100::tChannelType> types;
               tCountingAdder<nQVSRVR100::tItemDataType> dataTypes;
               io->GetZEBItems(names, types, dataTypes, status);
               if (names.added == 0) status.setCode(-1, "test", "tReentrancyTest", __LINE__);
               break;
            }
            case tAction::kInstancePair:
               nQVSRVR100::tIOManager::getInstance(status);
               nQVSRVR100::tIOManager::releaseInstance(status);
               break;
            }
            return status.getCode();
         }

         tItemHandle output;
      };

      TEST_P(tReentrancyTest, aCallbackOfAReaderThreadMayCallTheFacade)
      {
         const tCase test = GetParam();
         const uint32_t threadsBefore = nPAL::nTesting::livePlatformThreads();
         output = add(u"Dev1/ao1");
         tItemHandle another;
         if (test.action != tAction::kRemoveOwnAsTheManagersLast) another = add(test.trigger.another);
         tActingCallback acting;
         std::atomic<int32_t> code{1};
         tItemHandle own;
         acting.action = [&] { code = perform(test.action, own, another, acting); };
         own = add(test.trigger.name, &acting);

         // The batch takes analog inputs in; every kind's reader polls at the
         // same instant and reports the first value.
         runBatch();
         ASSERT_GE(acting.calls.load(), 1);
         EXPECT_EQ(code.load(), 0);
         runBatch();
         runPoll();

         int32_t readCode = 0;
         switch (test.action)
         {
         case tAction::kRemoveOwn:
         case tAction::kRemoveOwnAsTheManagersLast:
            readF64(own, readCode);
            EXPECT_EQ(readCode, nQVSRVR100::kStatusInvalidItemHandle);
            EXPECT_EQ(acting.heardAfterRemoval.load(), 0);
            break;
         case tAction::kRemoveAnotherOfItsTask:
            readF64(another, readCode);
            EXPECT_EQ(readCode, nQVSRVR100::kStatusInvalidItemHandle);
            readF64(own, readCode);
            EXPECT_EQ(readCode, 0) << "the item that removed another goes on";
            break;
         default: break;
         }
         if (test.action == tAction::kRemoveOwnAsTheManagersLast)
         {
            // The manager was deleted from a thread that may wait for its
            // threads; only the output's manager (no threads) is left.
            EXPECT_EQ(nPAL::nTesting::livePlatformThreads(), threadsBefore);
         }
      }

      INSTANTIATE_TEST_SUITE_P(EveryReaderAndOperation, tReentrancyTest, testing::ValuesIn(allCases()), caseName);

      // A latch for a test and one library thread: each side waits for the other's step.
      class tLatch
      {
      public:
         void open()
         {
            std::lock_guard<std::mutex> lock(mutex);
            opened = true;
            changed.notify_all();
         }
         void wait()
         {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] { return opened; });
         }

      private:
         std::mutex mutex;
         std::condition_variable changed;
         bool opened = false;
      };

      class tInstanceTest : public tEngineFixture
      {
      };

      // The host gives back its reference while a callback holds one; the
      // callback's release is then the last, on a reader thread that the
      // destruction of the instance must wait for: a thread of the library's
      // own destroys it once the callback returned.
      TEST_F(tInstanceTest, theLastReleaseInsideACallbackLeavesTheDestructionToAThreadOfItsOwn)
      {
         const uint32_t threadsBefore = nPAL::nTesting::livePlatformThreads();
         tLatch held, released;
         tActingCallback acting;
         acting.action = [&] {
            tStatus2 status;
            nQVSRVR100::tIOManager::getInstance(status);
            held.open();
            released.wait();
            nQVSRVR100::tIOManager::releaseInstance(status);
         };
         add(u"Dev1/ai0", &acting);
         settle();
         clock->advanceMilliseconds(nQVSRVR100::nProcessSettings::batchPeriod.load());
         held.wait();
         tStatus2 status;
         nQVSRVR100::tIOManager::releaseInstance(status);
         io = nullptr;
         released.open();
         settle();
         EXPECT_EQ(nPAL::nTesting::livePlatformThreads(), threadsBefore) << "every thread of the instance ended";
         // A new instance starts with an empty registry.
         nQVSRVR100::tIOManager* fresh = nQVSRVR100::tIOManager::getInstance(status);
         ASSERT_NE(fresh, nullptr);
         EXPECT_EQ(nQVSRVR100::tProjectURLSocket::registryOf(*fresh)->itemCount(), 0u);
         nQVSRVR100::tIOManager::releaseInstance(status);
         EXPECT_EQ(status.getCode(), 0);
      }

      // The last release waits for the callbacks in progress without its
      // lock; a getInstance meanwhile (here by such a callback) keeps the
      // instance, and its items go on being heard.
      TEST_F(tInstanceTest, aGetInstanceDuringTheLastReleaseKeepsTheInstance)
      {
         tLatch inside, go;
         tActingCallback acting;
         std::atomic<nQVSRVR100::tIOManager*> kept{nullptr};
         acting.action = [&] {
            inside.open();
            go.wait();
            tStatus2 status;
            kept = nQVSRVR100::tIOManager::getInstance(status);
         };
         tRecordingCallback looped;
         add(u"Dev1/ai3", &looped);
         tItemHandle ao0 = add(u"Dev1/ao0");
         add(u"Dev1/ai0", &acting);
         settle();
         clock->advanceMilliseconds(nQVSRVR100::nProcessSettings::batchPeriod.load());
         inside.wait();
         std::thread lastRelease([] {
            tStatus2 status;
            nQVSRVR100::tIOManager::releaseInstance(status);
         });
         // The release, under way, waits for the callback, which takes a reference.
         const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         while (!nQVSRVR100::nItemActivity::callsAreSuspended() && std::chrono::steady_clock::now() < giveUp)
         {
            std::this_thread::yield();
         }
         const bool underWay = nQVSRVR100::nItemActivity::callsAreSuspended();
         go.open();
         lastRelease.join();
         ASSERT_TRUE(underWay);
         ASSERT_EQ(kept.load(), io);
         settle();
         looped.take();
         writeF64(ao0, 2.0);
         runPoll();
         EXPECT_EQ(looped.take().size(), 1u) << "callbacks are heard again";
         // The fixture gives back the reference the callback took.
      }
   }
}
