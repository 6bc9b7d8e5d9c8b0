/*
 * Checks a status record that stores its code, component and source file itself and follows the
 * same merge rule as the status object. The tests cover the rule, the cutting of names that are
 * too long, and the way from a status object into a record and back.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/status/tStatusRecord.h"

namespace
{
   TEST(tStatusRecord, takesCodesByTheMergeRule)
   {
      nPAL::tStatusRecord record;
      record.fill(0, "ignored", "ignored", 1);
      EXPECT_EQ(record.code, 0);
      record.fill(5, "first", "first", 2);
      record.fill(7, "second", "second", 3);
      EXPECT_EQ(record.code, 5);
      EXPECT_EQ(record.line, 2);
      record.fill(-5, "third", "third", 4);
      record.fill(-7, "fourth", "fourth", 5);
      EXPECT_EQ(record.code, -5);
      EXPECT_STREQ(record.sourceFile, "third");
      EXPECT_EQ(record.line, 4);
   }

   TEST(tStatusRecord, cutsLongNames)
   {
      const std::string head(49, 'h');
      const std::string middle(22, 'm');
      const std::string tail(49, 't');
      nPAL::tStatusRecord record;
      // The source name has 49 + 22 + 49 = 120 characters; its middle gives way to two dots, which
      // leaves 100. The component just loses its end after nine.
      record.fill(-1, "componentTooLong", (head + middle + tail).c_str(), 9);
      EXPECT_STREQ(record.component, "component");
      EXPECT_EQ(std::string(record.sourceFile), head + ".." + tail);

      nPAL::tStatusRecord exact;
      // Exactly 100 characters fit uncut.
      const std::string hundred(100, 'x');
      exact.fill(-1, "c", hundred.c_str(), 1);
      EXPECT_EQ(std::string(exact.sourceFile), hundred);
   }

   TEST(tStatusRecord, movesToAndFromStatusObjects)
   {
      tStatus2 status;
      status.setCode(4, "qvsrvru", "tItem", 10);
      nPAL::tStatusRecord record = nPAL::tStatusRecord::fromStatus(status);
      EXPECT_EQ(record.code, 4);
      record.fill(-200810, "qvsrvru", "nString", 0);
      EXPECT_EQ(record.code, -200810);
      // The status still holds warning 4, so the record's error replaces it.
      record.mergeInto(status);
      EXPECT_EQ(status.getCode(), -200810);
      EXPECT_STREQ(status.getSourceFile(), "nString");
   }
}
