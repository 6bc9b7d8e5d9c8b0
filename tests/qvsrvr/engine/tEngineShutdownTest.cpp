// Releasing the library while its threads poll and apply batches, callbacks
// fire and host threads read and write right up to the release: every thread
// ends, every item and task goes, and nothing is touched afterwards (the
// sanitizers watch).
#include <atomic>
#include <thread>
#include <vector>

#include "nEngineJournal.h"
#include "qvsrvr/registry/nProcessSettings.h"
#include "platform/services/iThread.h"
#include "tEngineFixture.h"

namespace nQVTest
{
   namespace
   {
      class tEngineShutdownTest : public tEngineFixture
      {
      };

      TEST_F(tEngineShutdownTest, ReleaseUnderLoadEndsEverything)
      {
         const uint32_t before = nPAL::nTesting::livePlatformThreads();
         nQVSRVR100::nProcessSettings::readerPeriod.store(2);
         nQVSRVR100::nProcessSettings::batchPeriod.store(3);

         tRecordingCallback heard[4];
         std::vector<nQVSRVR100::tItemHandle> inputs = {add(u"Dev1/ai0", &heard[0]), add(u"Dev1/ai1", &heard[1]),
                                                        add(u"Dev1/ai3", &heard[2])};
         nQVSRVR100::tItemHandle ao0 = add(u"Dev1/ao0", &heard[3]);

         // The clock moves on its own thread, so reader and batch run freely.
         std::atomic<bool> clockRuns{true};
         std::thread ticker([&] {
            while (clockRuns.load()) clock->advanceMilliseconds(1);
         });

         std::atomic<bool> hostRuns{true};
         std::atomic<uint64_t> hostCalls{0};
         std::vector<std::thread> hosts;
         for (int h = 0; h < 3; ++h)
         {
            hosts.emplace_back([&, h] {
               double value = 0.0;
               while (hostRuns.load())
               {
                  tStatus2 status;
                  // Within the output's range, and a new value every time.
                  if (h == 0) io->WriteItemF64(ao0, value = value >= 5.0 ? 0.25 : value + 0.25, status);
                  else io->ReadItemF64(inputs[static_cast<size_t>(h - 1)], value, status);
                  hostCalls.fetch_add(1);
                  // The lock is not fair; a host that never pauses could
                  // starve the reader of it.
                  std::this_thread::yield();
               }
            });
         }
         // Items come and go meanwhile, so batches keep running.
         for (int round = 0; round < 20; ++round)
         {
            nQVSRVR100::tItemHandle extra = add(u"Dev1/ai2");
            std::this_thread::yield();
            remove(extra);
         }
         while (heard[2].count() < 10 || hostCalls.load() < 200) std::this_thread::yield();

         hostRuns.store(false);
         for (std::thread& host : hosts) host.join();
         tStatus2 status;
         nQVSRVR100::tIOManager::releaseInstance(status);
         io = nullptr;
         EXPECT_EQ(status.getCode(), 0) << status.toString();
         EXPECT_EQ(nPAL::nTesting::livePlatformThreads(), before) << "every reader and batch thread ended";

         const size_t heardAtRelease = heard[0].count() + heard[1].count() + heard[2].count();
         for (int i = 0; i < 1000; ++i) clock->advanceMilliseconds(1);
         EXPECT_EQ(heard[0].count() + heard[1].count() + heard[2].count(), heardAtRelease);
         clockRuns.store(false);
         ticker.join();
      }
   }
}
