/*
 * Checks how a status object takes codes, combines them with later ones and carries the
 * description that goes with them. A table of code pairs is run through both setCode and merge,
 * which must come to the same result. The other tests follow the description object: copies share
 * it by reference count, clear() lets it go, a failed allocation leaves the code without it, and
 * report items are read back from it.
 */
#include <gtest/gtest.h>

#include <string>

#include "qvsrvru/tStatus2.h"
#include "common/tTestEnvironment.h"
#include "platform/services/nPALMemory.h"
#include "platform/status/tStatus2Description.h"

namespace
{
   struct tMergeCase
   {
      int32_t current;
      int32_t incoming;
      int32_t expected;
   };

   // The merge rule: 0 changes nothing, an error replaces success or a
   // warning, a warning replaces only success, nothing replaces an error.
   class tStatusMergeRule : public testing::TestWithParam<tMergeCase>
   {
   };

   // Takes each pair along two paths: both codes recorded in one object, then each in its own
   // object and merged.
   TEST_P(tStatusMergeRule, setCodeAndMergeAgree)
   {
      const tMergeCase c = GetParam();
      tStatus2 recorded;
      recorded.setCode(c.current, "test", "first", 1);
      recorded.setCode(c.incoming, "test", "second", 2);
      EXPECT_EQ(recorded.getCode(), c.expected);

      tStatus2 merged;
      merged.setCode(c.current, "test", "first", 1);
      tStatus2 other;
      other.setCode(c.incoming, "test", "second", 2);
      merged.merge(other);
      EXPECT_EQ(merged.getCode(), c.expected);
      // The source file is checked only where the incoming code won, as with 0 then 5; for 5 then
      // 7 the first one stays.
      if (c.expected != c.current)
      {
         EXPECT_STREQ(merged.getSourceFile(), "second");
      }
   }

   // Zero, a warning and an error each meet all three kinds. Two codes of one kind differ in size,
   // so 5 then 7 shows which was kept.
   INSTANTIATE_TEST_SUITE_P(table, tStatusMergeRule,
                            testing::Values(tMergeCase{0, 0, 0}, tMergeCase{0, 5, 5}, tMergeCase{0, -5, -5},
                                            tMergeCase{5, 0, 5}, tMergeCase{5, 7, 5}, tMergeCase{5, -5, -5},
                                            tMergeCase{-5, 0, -5}, tMergeCase{-5, 7, -5}, tMergeCase{-5, -7, -5}),
                            [](const testing::TestParamInfo<tMergeCase>& param) {
                               // Test names may hold only letters, digits and underscores, so -5
                               // then 7 becomes minus5_then_7.
                               auto name = [](int32_t code) {
                                  return code < 0 ? "minus" + std::to_string(-code) : std::to_string(code);
                               };
                               return name(param.param.current) + "_then_" + name(param.param.incoming);
                            });

   TEST(tStatus2, copiesShareTheDescriptionAndReleaseIt)
   {
      tStatus2 original;
      original.setCode(-225501, "qvsrvru", "/somewhere/source/tItemHandle.cpp", 152, "no item");
      // This plain pointer holds no reference; it stays valid only while a status object still
      // does.
      const auto* description = static_cast<const nPAL::tStatus2Description*>(original.getDescriptionObject());
      {
         tStatus2 copy(original);
         tStatus2 assigned;
         assigned = copy;
         // The original, the copy and the assigned object hold one reference each.
         EXPECT_EQ(description->referenceCount(), 3u);
         EXPECT_EQ(assigned.getDescriptionObject(), description);
         EXPECT_STREQ(assigned.getComponent(), "qvsrvru");
         // The directory and the extension are dropped from the path given to setCode.
         EXPECT_STREQ(assigned.getSourceFile(), "tItemHandle");
         EXPECT_EQ(assigned.getLine(), 152);
         EXPECT_STREQ(assigned.getDescription(), "no item");
      }
      // The end of the block destroyed two of the three holders.
      EXPECT_EQ(description->referenceCount(), 1u);
      EXPECT_EQ(original.toString(), "code -225501 (qvsrvru, tItemHandle, line 152): no item");
      original.clear();
      EXPECT_EQ(original.getCode(), 0);
      EXPECT_EQ(original.getDescriptionObject(), nullptr);
      EXPECT_EQ(original.toString(), "code 0");
   }

   TEST(tStatus2, keepsTheCodeWhenTheDescriptionCannotBeAllocated)
   {
      nQVTest::tFaultGuard faults;
      tStatus2 status;
      // Armed right before setCode, so that the description's allocation is the one that fails.
      nPAL::nTesting::failAllocation(1);
      status.setCode(-50352, "pal", "nPALMemory", 0);
      EXPECT_TRUE(nPAL::nTesting::allocationFailureHappened());
      EXPECT_EQ(status.getCode(), -50352);
      // Without a description the component reads as an empty string, not as null.
      EXPECT_STREQ(status.getComponent(), "");
   }

   TEST(tStatus2, carriesReportItems)
   {
      tStatus2 status;
      status.setCode(-200658, "tarvex", "nMiniDAQ", 0);
      status.addReportItem(kStatusReportItemPropertyID, 0x2178);
      ASSERT_EQ(status.getDescriptionObject()->getReportItemCount(), 1u);
      uint32_t kind = 0;
      uint32_t value = 0;
      ASSERT_TRUE(status.getDescriptionObject()->getReportItem(0, kind, value));
      EXPECT_EQ(kind, kStatusReportItemPropertyID);
      EXPECT_EQ(value, 0x2178u);
      // Index 1 is one past the only item, and the call reports that by returning false.
      EXPECT_FALSE(status.getDescriptionObject()->getReportItem(1, kind, value));
   }
}
