/*
 * Checks the version handshake between a host and the library, and the error texts handed to a
 * host. compareVersion takes the newest and oldest version a caller works with, compares that
 * range with the library's own, and puts a code into the caller's status if they do not meet. A
 * failure is also traced, with or without the name of the component. The description tests collect
 * texts through an adder and count one per call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/tTestEnvironment.h"
#include "platform/strings/tCaseInsensitiveBasicString.h"
#include "qvsrvru/version.h"

namespace
{
   using namespace nQVSRVR100;
   using nPAL::tSSVersion;

   // The top byte is the major number: 0x13 is 19 and 0x01 is 1, which the trace expected below
   // prints as 19.0.0f0 and 1.0.0f0.
   constexpr uint32_t kCurrent = 0x1300C000;
   constexpr uint32_t kOldest = 0x0100C000;

   struct tRangeCase
   {
      const char* what;
      uint32_t callerCurrent;
      uint32_t callerOldest;
      int32_t statusBefore;
      int32_t statusAfter;
   };

   TEST(version, comparesRangesInclusivelyAndKeepsTheMergeRule)
   {
      // The bounds are tested one step apart: a caller whose newest version is kOldest - 1 is
      // refused, and one at kOldest is accepted. A range whose newest lies below its oldest gives
      // -50000 although both ends are in range. The last three rows start from a status in use: an
      // error replaces the warning 5, but not the earlier error -7.
      const tRangeCase cases[] = {
         {"the library's own range", kCurrent, kOldest, 0, 0},
         {"entirely below", kOldest - 1, 0x00100000, 0, -50253},
         {"entirely above", 0x20000000, kCurrent + 1, 0, -50252},
         {"empty, even though in range", kOldest, kCurrent, 0, -50000},
         {"current meets the oldest", kOldest, 0x00100000, 0, 0},
         {"oldest meets the current", 0x20000000, kCurrent, 0, 0},
         {"a warning stays when compatible", kCurrent, kOldest, 5, 5},
         {"a warning gives way to an error", kOldest - 1, 0, 5, -50253},
         {"an error is left alone", kOldest - 1, 0, -7, -7},
      };
      for (const tRangeCase& c : cases)
      {
         int32_t status = c.statusBefore;
         compareVersion(tSSVersion(c.callerCurrent), tSSVersion(c.callerOldest), status, "host");
         EXPECT_EQ(status, c.statusAfter) << c.what;
      }
   }

   TEST(version, tracesAFailureWithOrWithoutTheComponent)
   {
      nQVTest::tCapturedTrace trace;
      int32_t status = 0;
      compareVersion(tSSVersion(kCurrent), tSSVersion(kOldest), status, "ui");
      EXPECT_TRUE(trace.lines().empty());

      compareVersion(tSSVersion(0x00200000), tSSVersion(0x00100000), status, "ui");
      // Reset, so that the second failure starts from success just as the first one did.
      status = 0;
      compareVersion(tSSVersion(0x00200000), tSSVersion(0x00100000), status, nullptr);
      const std::vector<std::string> lines = trace.lines();
      ASSERT_EQ(lines.size(), 4u);   // a notification and a line for each
      EXPECT_EQ(lines[0], "[qvsrvru version:119] CHECK failed (warning): CHECK(palStatusIsNonfatal(status))");
      EXPECT_EQ(lines[1], "[qvsrvru version:119] version check failed with status = -50253. Component 'ui' desires "
                          "the range 0.1.0x0 - 0.2.0x0 however the installed range is 1.0.0f0 - 19.0.0f0");
      EXPECT_EQ(lines[3], "[qvsrvru version:107] version check failed with status = -50253. The calling component "
                          "desires the range 0.1.0x0 - 0.2.0x0 however the installed range is 1.0.0f0 - 19.0.0f0");
   }

   TEST(version, theConstantsComeWhateverTheStatus)
   {
      // Already failed, to show that both getters return their constants regardless and leave the
      // status as it was.
      int32_t failed = -1;
      EXPECT_EQ(getCurrentVersion(failed).value, kCurrent);
      EXPECT_EQ(getOldestCompatibleVersion(failed).value, kOldest);
      EXPECT_EQ(failed, -1);
   }

   class tTexts : public iTarvexItemAdder<const unsigned short*>
   {
   public:
      void add(const unsigned short* const& value, tStatus2&) override
      {
         // Converted within the call, so the collected text does not depend on how long the
         // caller's buffer lives.
         texts.push_back(nPAL::tCaseInsensitiveBasicString::fromUnsignedShort(value).toUTF8());
      }
      std::vector<std::string> texts;
   };

   TEST(GetTarvexErrorDescription, handsExactlyOneTextPerCall)
   {
      tTexts adder;
      // A clean status gets a text as well, which is why two calls must leave exactly two entries.
      GetTarvexErrorDescription(tStatus2(), adder);
      tStatus2 failed;
      failed.setCode(-225501, "qvsrvru", "tItemHandle", 152);
      GetTarvexErrorDescription(failed, adder);
      ASSERT_EQ(adder.texts.size(), 2u);
      EXPECT_FALSE(adder.texts[1].empty());
      EXPECT_NE(adder.texts[1], adder.texts[0]);
      EXPECT_NE(adder.texts[1].find("tItemHandle"), std::string::npos) << adder.texts[1];
      EXPECT_EQ(failed.getCode(), -225501);
   }
}
