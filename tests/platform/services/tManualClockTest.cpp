#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/tTestEnvironment.h"
#include "platform/services/iClock.h"
#include "platform/services/iThread.h"

namespace
{
   // Runs the worker on a platform thread; null when it could not start.
   nPAL::iThreadController* startThread(nPAL::iThread& worker)
   {
      tStatus2 status;
      nPAL::tThreadParameters parameters;
      parameters.thread = &worker;
      return nPAL::tThreadControllerFactory::create(parameters, status);
   }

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
      nPAL::iThreadController* controller = startThread(worker);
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

   // A loop that keeps a fixed schedule: each pause ends one period after the
   // previous one was due, and a wake makes it look at its period again.
   class tScheduledWorker : public nPAL::iThread
   {
   public:
      int32_t run(int32_t) override
      {
         nPAL::iClock& clock = nPAL::getClock();
         uint64_t due = clock.nowMicroseconds();
         while (!stop)
         {
            const uint64_t wakes = nPAL::wakeCount();
            const uint64_t next = due + period.load() * 1000;
            if (clock.nowMicroseconds() < next)
            {
               clock.sleepUntilMicroseconds(next, wakes);
               continue;
            }
            due = next;
            ++cycles;
         }
         return 0;
      }
      std::atomic<bool> stop{false};
      std::atomic<uint64_t> period{1000};   // milliseconds
      std::atomic<int> cycles{0};
   };

   TEST(tManualClock, sleepsUntilADeadlineAndWakesWhenAskedTo)
   {
      nQVTest::tScopedManualClock clock;
      tScheduledWorker worker;
      nPAL::iThreadController* controller = startThread(worker);
      ASSERT_NE(controller, nullptr);

      ASSERT_TRUE(clock->waitUntilIdle());
      ASSERT_TRUE(clock->advanceAndSettle(1000));
      EXPECT_EQ(worker.cycles.load(), 1);
      ASSERT_TRUE(clock->advanceAndSettle(600));
      EXPECT_EQ(worker.cycles.load(), 1);
      // A shorter period counts from the last cycle's due time: 600 ms have
      // passed since, so the next cycle is due at once, and one more 500 ms
      // after that one was due.
      worker.period = 500;
      nPAL::wakeSleepers();
      ASSERT_TRUE(clock->waitUntilIdle());
      EXPECT_EQ(worker.cycles.load(), 2);
      ASSERT_TRUE(clock->advanceAndSettle(400));
      EXPECT_EQ(worker.cycles.load(), 3);
      // A pause whose deadline has passed, and a wake count already stale,
      // return at once.
      clock->sleepUntilMicroseconds(0, nPAL::wakeCount());
      clock->sleepUntilMicroseconds(nPAL::getClock().nowMicroseconds() + 1'000'000, nPAL::wakeCount() - 1);

      worker.stop = true;
      nPAL::tThreadControllerFactory::destroy(controller);
      EXPECT_EQ(clock->sleepingThreads(), 0u);
   }

   TEST(tSystemClock, aWakeEndsAPauseUntilADistantDeadline)
   {
      nPAL::iClock& clock = nPAL::getClock();
      std::atomic<bool> returned{false};
      const uint64_t wakes = nPAL::wakeCount();
      std::thread sleeper([&] {
         clock.sleepUntilMicroseconds(clock.nowMicroseconds() + 3'600'000'000ull, wakes);
         returned = true;
      });
      nPAL::wakeSleepers();
      sleeper.join();
      EXPECT_TRUE(returned.load());
   }
}
