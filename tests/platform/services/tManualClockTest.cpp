#include <gtest/gtest.h>

#include <atomic>

#include "common/tTestEnvironment.h"
#include "platform/services/iClock.h"
#include "platform/services/iThread.h"

namespace
{
   // A loop like the reader threads': work, then pause 100 ms.
   class tPeriodicWorker : public nPAL::iThread
   {
   public:
      int32_t run(int32_t) override
      {
         while (!stop)
         {
            ++cycles;
            nPAL::tThreadUtility::sleep(100);
         }
         return 0;
      }
      std::atomic<bool> stop{false};
      std::atomic<int> cycles{0};
   };

   TEST(tManualClock, stepsPeriodicThreadsOnePauseAtATime)
   {
      nQVTest::tScopedManualClock clock;
      const uint64_t start = nPAL::getClock().nowMicroseconds();
      tPeriodicWorker worker;
      tStatus2 status;
      nPAL::tThreadParameters parameters;
      parameters.thread = &worker;
      nPAL::iThreadController* controller = nPAL::tThreadControllerFactory::create(parameters, status);
      ASSERT_NE(controller, nullptr);

      ASSERT_TRUE(clock->waitUntilIdle());
      EXPECT_EQ(worker.cycles.load(), 1);
      ASSERT_TRUE(clock->advanceAndSettle(99));
      EXPECT_EQ(worker.cycles.load(), 1);   // the pause has not ended yet
      ASSERT_TRUE(clock->advanceAndSettle(1));
      EXPECT_EQ(worker.cycles.load(), 2);
      ASSERT_TRUE(clock->advanceAndSettle(100));
      EXPECT_EQ(worker.cycles.load(), 3);
      EXPECT_EQ(nPAL::getClock().nowMicroseconds() - start, 200'000u);

      // Ending the thread needs no advance of time.
      worker.stop = true;
      nPAL::tThreadControllerFactory::destroy(controller);
      EXPECT_EQ(worker.cycles.load(), 3);
      EXPECT_EQ(clock->sleepingThreads(), 0u);
   }
}
