/*
 * Makes chosen allocations fail and checks how the failure comes back: as a null pointer with a
 * code, in a status object, or as false from attempt. A test first creates a tFaultGuard, then
 * arms the failure by number, counted from the moment of arming, and then allocates. Later
 * allocations succeed again, which the tests use to show that one failure leaves the allocator and
 * its containers usable.
 */
#include <gtest/gtest.h>

#include <thread>

#include "common/tTestEnvironment.h"
#include "platform/services/nPALContainers.h"
#include "platform/services/nPALMemory.h"

namespace
{
   struct tNeedsMemory : nPAL::tPlatformObject
   {
      // This resize allocates after the object's own block, so arming allocation 1 fails the block
      // and arming allocation 2 fails the constructor halfway.
      explicit tNeedsMemory(size_t count) { values.resize(count); }
      nPAL::tVector<int> values;
   };

   TEST(nPALMemory, failsExactlyTheArmedAllocation)
   {
      nQVTest::tFaultGuard faults;
      nPAL::nTesting::failAllocation(3);
      void* first = nPAL::_memNewUsingCRT(8, 0, nullptr);
      void* second = nPAL::_memNewUsingCRT(8, 0, nullptr);
      int32_t code = 0;
      void* third = nPAL::_memNewUsingCRT(8, 0, &code);
      void* fourth = nPAL::_memNewUsingCRT(8, 0, nullptr);
      EXPECT_NE(first, nullptr);
      EXPECT_NE(second, nullptr);
      EXPECT_EQ(third, nullptr);
      EXPECT_EQ(code, -50352);
      EXPECT_NE(fourth, nullptr);
      EXPECT_TRUE(nPAL::nTesting::allocationFailureHappened());
      nPAL::_memDelete(first);
      nPAL::_memDelete(second);
      nPAL::_memDelete(fourth);
   }

   TEST(nPALMemory, aThreadScopedFailureIgnoresOtherThreads)
   {
      nQVTest::tFaultGuard faults;
      nPAL::nTesting::failAllocation(1, nPAL::nTesting::tFailureScope::kThisThread);
      void* elsewhere = nullptr;
      std::thread other([&] { elsewhere = nPAL::_memNewUsingCRT(8, 0, nullptr); });
      other.join();
      EXPECT_NE(elsewhere, nullptr);
      // The other thread's allocation did not use up the armed failure, so it still meets this
      // thread's first one.
      EXPECT_EQ(nPAL::_memNewUsingCRT(8, 0, nullptr), nullptr);
      nPAL::_memDelete(elsewhere);
   }

   TEST(nPALMemory, newObjectRecordsOutOfMemoryForTheBlockAndForItsContents)
   {
      nQVTest::tFaultGuard faults;
      for (uint32_t nth : {1u, 2u})
      {
         tStatus2 status;
         nPAL::nTesting::failAllocation(nth);
         tNeedsMemory* object = nPAL::newObject<tNeedsMemory>(status, size_t{16});
         EXPECT_EQ(object, nullptr) << "allocation " << nth;
         EXPECT_EQ(status.getCode(), -50352);
      }
      tStatus2 failed;
      // A status that already failed keeps its first code: newObject returns null and leaves -1 in
      // place.
      failed.setCode(-1, "test", "test", 0);
      EXPECT_EQ(nPAL::newObject<tNeedsMemory>(failed, size_t{1}), nullptr);
      EXPECT_EQ(failed.getCode(), -1);

      tStatus2 status;
      tNeedsMemory* object = nPAL::newObject<tNeedsMemory>(status, size_t{4});
      ASSERT_NE(object, nullptr);
      EXPECT_EQ(object->values.size(), 4u);
      delete object;
   }

   TEST(nPALMemory, containersReportFailuresThroughAttempt)
   {
      nQVTest::tFaultGuard faults;
      nPAL::tVector<int> values;
      nPAL::nTesting::failAllocation(1);
      EXPECT_FALSE(nPAL::attempt([&] { values.push_back(1); }));
      EXPECT_TRUE(values.empty());
      EXPECT_TRUE(nPAL::attempt([&] { values.push_back(2); }));
      EXPECT_EQ(values.size(), 1u);
   }
}
