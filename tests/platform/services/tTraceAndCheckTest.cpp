/*
 * Checks trace output, failed-check reporting and version formatting by comparing exact text. A
 * tCapturedTrace collects the lines the code writes, and the check test also compares a running
 * failure count with its value at the start, since that count is not reset.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "common/tTestEnvironment.h"
#include "platform/services/nCheck.h"
#include "qvsrvru/tSSVersion.h"
#include "platform/services/tTrace.h"

namespace
{
   TEST(tTrace, handsWholeLinesToTheSink)
   {
      nQVTest::tCapturedTrace trace;
      std::vector<std::thread> writers;
      for (int t = 0; t < 4; ++t)
      {
         writers.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
            {
               nPAL::tTrace::getInstance().putPrefix("qvsrvru", "version", 107).putf("thread %d line %d", t, i).endl();
            }
         });
      }
      for (std::thread& writer : writers) writer.join();
      const std::vector<std::string> lines = trace.lines();
      // Four threads write 50 lines each; a line torn or mixed with another would break this count
      // or the prefix test below.
      ASSERT_EQ(lines.size(), 200u);
      for (const std::string& line : lines)
      {
         EXPECT_EQ(line.rfind("[qvsrvru version:107] thread ", 0), 0u) << line;
      }
   }

   TEST(nCheck, notifiesOnlyActiveChecks)
   {
      nQVTest::tCapturedTrace trace;
      const uint32_t before = nPAL::nTesting::failedCheckCount();
      ASSERT_TRUE(nPAL::evalCheck(nPAL::tCheckSeverity::kWarning, "qvsrvru", "version", 119, "CHECK(x)"));
      nPAL::notificationAction(nPAL::tCheckSeverity::kWarning, "qvsrvru", "version", 119, "CHECK(x)");
      nPAL::continuationAction(nPAL::tCheckSeverity::kWarning);
      ASSERT_EQ(trace.lines().size(), 1u);
      EXPECT_EQ(trace.lines()[0], "[qvsrvru version:119] CHECK failed (warning): CHECK(x)");

      nPAL::nTesting::setChecksActive(nPAL::tCheckSeverity::kWarning, false);
      EXPECT_FALSE(nPAL::evalCheck(nPAL::tCheckSeverity::kWarning, "qvsrvru", "version", 107, "CHECK(y)"));
      // The setting outlives this test, so it is put back.
      nPAL::nTesting::setChecksActive(nPAL::tCheckSeverity::kWarning, true);
      // The inactive check counts as failed too: it was evaluated, but returned false and so asks
      // for no notification.
      EXPECT_EQ(nPAL::nTesting::failedCheckCount() - before, 2u);
   }

   TEST(tSSVersion, ordersAsUnsignedAndPrintsShortly)
   {
      char text[16];
      nPAL::tSSVersion(0x1300C000).toString(text, sizeof text);
      // The top byte holds the major version: 0x13 is 19.
      EXPECT_STREQ(text, "19.0.0f0");
      nPAL::tSSVersion(0x0100C000).toString(text, sizeof text);
      EXPECT_STREQ(text, "1.0.0f0");
      nPAL::tSSVersion(0xFFFFFFFF).toString(text, sizeof text);
      EXPECT_LE(std::string(text).size(), 15u);
      EXPECT_TRUE(nPAL::tSSVersion(0x0100C000) < nPAL::tSSVersion(0x1300C000));
      // As signed numbers 0x80000000 would be negative and sort first.
      EXPECT_TRUE(nPAL::tSSVersion(0x7FFFFFFF) < nPAL::tSSVersion(0x80000000));
   }
}
