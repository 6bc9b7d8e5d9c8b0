/*
 * Drives a module attachment through process and thread attach and detach and compares what it did
 * with the expected order. The six hooks append their index to a shared list, and one of them can
 * be told to fail through two globals. The fixture clears that list and notes the package event
 * count before each test, so that the comparisons cover the current test alone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/tTestEnvironment.h"
#include "platform/services/tModuleAttachment.h"

namespace
{
   std::vector<int> gHooksRun;
   int32_t gFailingHook = -1;
   // SetUp does not reset this value; it has no effect while gFailingHook is -1, as no hook index
   // matches that.
   int32_t gHookResult = 0;

   template <int kIndex>
   int32_t hook() noexcept
   {
      gHooksRun.push_back(kIndex);
      return kIndex == gFailingHook ? gHookResult : 0;
   }

   // Even indexes attach and odd ones detach in reverse, so a full run gives 0, 2, 4, then 5, 3,
   // 1.
   constexpr nPAL::tModuleHook kHooks[nPAL::kModuleHookCount] = {hook<0>, hook<1>, hook<2>, hook<3>, hook<4>, hook<5>};

   // The package events reported since the test began.
   std::vector<uint32_t> eventsSince(uint32_t first)
   {
      std::vector<uint32_t> events;
      nPAL::tPackageEvent event;
      for (uint32_t i = first; nPAL::nTesting::packageEvent(i, event); ++i) events.push_back(event.event);
      return events;
   }

   class tModuleAttachmentTest : public testing::Test
   {
   protected:
      void SetUp() override
      {
         gHooksRun.clear();
         gFailingHook = -1;
         // Events pile up over the whole process, so each test reads from this index onwards.
         first = nPAL::nTesting::packageEventCount();
      }
      nPAL::tModuleBuildRecord record{nPAL::tSSVersion(0x1300C000), "Dec 22 2026", "12:00:00", "example", "Debug"};
      uint32_t first = 0;
   };

   TEST_F(tModuleAttachmentTest, runsTheProtocolInOrder)
   {
      nPAL::tModuleAttachment module(record, "example.dll", kHooks);
      ASSERT_TRUE(module.processAttach());
      ASSERT_TRUE(module.threadAttach());
      module.threadDetach();
      module.processDetach();
      EXPECT_EQ(gHooksRun, (std::vector<int>{0, 2, 4, 5, 3, 1}));
      EXPECT_EQ(eventsSince(first), (std::vector<uint32_t>{0, 2, 3, 1}));
      nPAL::tPackageEvent event;
      ASSERT_TRUE(nPAL::nTesting::packageEvent(first, event));
      EXPECT_STREQ(event.fileName, "example.dll");
      EXPECT_EQ(event.record.version.value, 0x1300C000u);
   }

   TEST_F(tModuleAttachmentTest, aFailingHookFailsTheAttachAndDetachesOnlyWhatAttached)
   {
      nQVTest::tCapturedEventLog eventLog;
      gFailingHook = 2;
      gHookResult = -50352;
      nPAL::tModuleAttachment module(record, "example.dll", kHooks);
      EXPECT_FALSE(module.processAttach());
      module.processDetach();
      // Hook 2 failed, so its partner 3 must not run; hook 0 succeeded and is undone by hook 1.
      EXPECT_EQ(gHooksRun, (std::vector<int>{0, 2, 1}));
      EXPECT_EQ(eventsSince(first), (std::vector<uint32_t>{0, 2, 1}));
      ASSERT_EQ(eventLog.messages().size(), 1u);
      EXPECT_EQ(eventLog.messages()[0], "DllMain(DLL_PROCESS_ATTACH) of example.dll failed with status -50352\n");
   }

   TEST_F(tModuleAttachmentTest, namesAnUnknownModuleAndReportsThreadAttachFailures)
   {
      nQVTest::tCapturedEventLog eventLog;
      gFailingHook = 4;
      gHookResult = -1;
      nPAL::tModuleAttachment module(record, nullptr, kHooks);
      EXPECT_FALSE(module.threadAttach());
      ASSERT_EQ(eventLog.messages().size(), 1u);
      EXPECT_EQ(eventLog.messages()[0], "DllMain(DLL_THREAD_ATTACH) of Unknown failed with status -1\n");
   }
}
