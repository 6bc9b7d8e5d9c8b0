/*
 * Checks the platform lock between threads and through its guard: re-entry, time limits, refused
 * acquisition and the handling of a status that has already failed. A tOpenSync owns the lock for
 * the length of a test, while separate status objects receive the results of the acquisitions.
 * Helper threads are joined before their result is read.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/tTestEnvironment.h"
#include "platform/services/iSync.h"

namespace
{
   struct tOpenSync
   {
      tOpenSync() { sync = nPAL::syncOpen(nPAL::tSyncParameters{}, status); }
      ~tOpenSync() { nPAL::syncClose(sync, status); }
      tStatus2 status;
      nPAL::iSync* sync = nullptr;
   };

   TEST(iSync, isReentrantAndExcludesOtherThreads)
   {
      tOpenSync lock;
      ASSERT_NE(lock.sync, nullptr);
      tStatus2 status;
      lock.sync->acquire(nPAL::kSyncNoTimeLimit, status);
      lock.sync->acquire(nPAL::kSyncNoTimeLimit, status);
      ASSERT_EQ(status.getCode(), 0);

      std::atomic<int32_t> otherCode{1};
      std::thread other([&] {
         tStatus2 otherStatus;
         lock.sync->acquire(0, otherStatus);   // no waiting: the lock is held
         otherCode = otherStatus.getCode();
      });
      other.join();
      EXPECT_EQ(otherCode.load(), nPAL::kStatusSyncTimeout);

      // Two acquisitions need two releases; after only one, this thread would still hold the lock.
      lock.sync->release();
      lock.sync->release();
      std::thread after([&] {
         tStatus2 afterStatus;
         nPAL::tSyncGuard guard(lock.sync, afterStatus);
         // The variable still holds the timeout code here, so 0 proves that the new thread owned
         // the lock.
         otherCode = guard.owns() ? 0 : -1;
      });
      after.join();
      EXPECT_EQ(otherCode.load(), 0);
   }

   TEST(iSync, aRefusedAcquisitionLeavesTheLockFree)
   {
      nQVTest::tFaultGuard faults;
      tOpenSync lock;
      nPAL::nTesting::failSyncAcquisitions(1);
      tStatus2 status;
      {
         nPAL::tSyncGuard guard(lock.sync, status);
         EXPECT_FALSE(guard.owns());
      }
      EXPECT_EQ(status.getCode(), nPAL::kStatusSyncNotAcquired);
      // A fresh status is needed, since the refusal left a code in the old one and a guard does
      // nothing for a failed status.
      tStatus2 next;
      nPAL::tSyncGuard guard(lock.sync, next);
      EXPECT_TRUE(guard.owns());
   }

   TEST(iSync, aGuardOfALockThatCouldNotBeMadeRefusesToRun)
   {
      tStatus2 status;
      nPAL::tSyncGuard guard(nullptr, status);
      EXPECT_FALSE(guard.owns());
      EXPECT_EQ(status.getCode(), nPAL::kStatusOutOfMemory);
   }

   TEST(iSync, doesNothingForAFailedStatus)
   {
      tOpenSync lock;
      tStatus2 failed;
      failed.setCode(-7, "test", "test", 0);
      nPAL::tSyncGuard guard(lock.sync, failed);
      EXPECT_FALSE(guard.owns());
      // With a good status a null lock reports out of memory; here the earlier -7 must survive.
      nPAL::tSyncGuard withoutLock(nullptr, failed);
      EXPECT_FALSE(withoutLock.owns());
      EXPECT_EQ(failed.getCode(), -7);
      EXPECT_EQ(nPAL::syncOpen(nPAL::tSyncParameters{}, failed), nullptr);
   }
}
