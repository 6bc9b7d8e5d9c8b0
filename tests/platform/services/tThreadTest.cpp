/*
 * Starts platform threads through the factory and checks that they end promptly, and that a
 * refused start gives null and a status code. The worker talks to the test through atomic flags,
 * since both threads use them at the same time. The worker object must outlive its controller,
 * which is why it is declared first and the controller is destroyed within the test.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "common/tTestEnvironment.h"
#include "platform/services/iThread.h"
#include "platform/status/nPALStatusCodes.h"

namespace
{
   // Sleeps for an hour per cycle until told to stop; only an interrupted
   // sleep lets the test end in time.
   class tSleeper : public nPAL::iThread
   {
   public:
      int32_t run(int32_t) override
      {
         started = true;
         while (!stop)
         {
            nPAL::tThreadUtility::sleep(3'600'000);
            ++cycles;
         }
         return 0;
      }
      std::atomic<bool> started{false};
      std::atomic<bool> stop{false};
      std::atomic<int> cycles{0};
   };

   TEST(tThreadControllerFactory, runsTheThreadAndEndsItPromptly)
   {
      tSleeper sleeper;
      tStatus2 status;
      nPAL::tThreadParameters parameters;
      parameters.thread = &sleeper;
      nPAL::iThreadController* controller = nPAL::tThreadControllerFactory::create(parameters, status);
      ASSERT_NE(controller, nullptr);
      ASSERT_EQ(status.getCode(), 0);
      while (!sleeper.started) nPAL::tThreadUtility::sleep(1);
      EXPECT_GE(nPAL::nTesting::livePlatformThreads(), 1u);

      // The flag must be set before the wait interrupts the sleep; otherwise the worker would find
      // it false and sleep for another hour.
      sleeper.stop = true;
      controller->wait(0);   // interrupts the hour-long sleep
      EXPECT_TRUE(controller->hasEnded());
      nPAL::tThreadControllerFactory::destroy(controller);
      EXPECT_EQ(nPAL::nTesting::livePlatformThreads(), 0u);
   }

   TEST(tThreadControllerFactory, reportsRefusedThreads)
   {
      nQVTest::tFaultGuard faults;
      tSleeper sleeper;
      nPAL::tThreadParameters parameters;
      parameters.thread = &sleeper;
      nPAL::nTesting::failThreadCreations(1);
      tStatus2 status;
      EXPECT_EQ(nPAL::tThreadControllerFactory::create(parameters, status), nullptr);
      EXPECT_EQ(status.getCode(), nPAL::kStatusThreadNotCreated);

      tStatus2 noThread;
      EXPECT_EQ(nPAL::tThreadControllerFactory::create(nPAL::tThreadParameters{}, noThread), nullptr);
      EXPECT_EQ(noThread.getCode(), nPAL::kStatusInvalidArgument);
      // Neither refused creation may have entered run, which would have set this flag at once.
      EXPECT_FALSE(sleeper.started);
   }
}
