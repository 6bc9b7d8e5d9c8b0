// When the reader threads poll: on a fixed schedule (each poll one period
// after the previous one was due), with slots that a late poll missed
// dropped, and at a new polling rate from the moment it is written.
#include "nEngineJournal.h"
#include "tEngineFixture.h"

namespace nQVTest
{
   namespace
   {
      using tOp = nEngineJournal::tOperation;

      class tScheduleTest : public tEngineFixture
      {
      protected:
         void SetUp() override
         {
            tEngineFixture::SetUp();
            rate = add(u"Server Polling Rate");
         }

         // Advances the clock and counts the polls (driver reads) meanwhile.
         uint32_t pollsWithin(uint64_t milliseconds)
         {
            settle();
            nEngineJournal::clear();
            EXPECT_TRUE(clock->advanceAndSettle(milliseconds));
            return nEngineJournal::count(tOp::kRead);
         }

         nQVSRVR100::tItemHandle rate;
      };

      TEST_F(tScheduleTest, aNewPollingRateTakesEffectAtOnce)
      {
         writeF64(rate, 0.2);   // a poll every 5 s
         add(u"Dev1/ai0");
         EXPECT_EQ(pollsWithin(1000), 0u) << "the batch takes the channel in";
         EXPECT_EQ(pollsWithin(4000), 1u);
         // From 0.2 Hz to 10 Hz: the next poll is due 100 ms after the last
         // one was due, not after the old pause of 5 s.
         writeF64(rate, 10.0);
         EXPECT_EQ(pollsWithin(100), 1u);
         EXPECT_EQ(pollsWithin(100), 1u);
         // And back: the next poll comes 5 s after the last one.
         writeF64(rate, 0.2);
         EXPECT_EQ(pollsWithin(4900), 0u);
         EXPECT_EQ(pollsWithin(100), 1u);
      }

      TEST_F(tScheduleTest, pollsKeepAFixedScheduleAndDropTheSlotsALatePollMissed)
      {
         writeF64(rate, 10.0);
         add(u"Dev1/ai0");
         runBatch();
         EXPECT_EQ(pollsWithin(50), 0u);
         // The clock jumps 80 ms past the next slot: that poll runs late, and
         // the one after it is still due one period after it was due, 20 ms on.
         EXPECT_EQ(pollsWithin(130), 1u);
         EXPECT_EQ(pollsWithin(20), 1u);
         // A jump over three slots polls once, not three times, and the
         // schedule goes on from the last slot passed.
         EXPECT_EQ(pollsWithin(350), 1u);
         EXPECT_EQ(pollsWithin(50), 1u);
      }
   }
}
