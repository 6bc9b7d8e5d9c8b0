// The bounded queue between the items' callbacks and the publisher.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tSampleQueue.h"

namespace nQVGateway
{
   namespace
   {
      // Checks from a single thread what tSampleQueue keeps when it is full, in which order it
      // hands entries out and what it counts as dropped. valueOf() and control() build the
      // entries, and takeAll() empties the queue into short strings, so that order and content are
      // compared together. Values that find the queue full wait in one pending place per channel,
      // where a newer value overwrites the older, and come out after the queued entries. Control
      // entries join the queue even when it is full.
      tSample valueOf(uint32_t slot, double value)
      {
         return tSample::value(slot, nQVSRVR100::kItemDataTypeF64, &value, 1, tStatus2());
      }

      tSample control(tSample::tKind kind, uint32_t slot)
      {
         tSample sample;
         sample.kind = kind;
         sample.slot = slot;
         return sample;
      }

      // slot:value for values, "open"/"clear" for the gateway's own entries.
      std::vector<std::string> takeAll(tSampleQueue& queue)
      {
         std::vector<tSample> taken;
         queue.take(taken, std::chrono::milliseconds(0));
         std::vector<std::string> shown;
         for (const tSample& sample : taken)
         {
            double value = 0;
            // Copies the bytes instead of casting the pointer, because the buffer is not declared
            // as a double. It runs for control entries too, whose value is not shown.
            std::memcpy(&value, sample.data, sizeof value);
            shown.push_back(sample.kind == tSample::tKind::kValue ? std::to_string(sample.slot) + ":" +
                                                                       std::to_string(static_cast<int>(value))
                            : sample.kind == tSample::tKind::kClear ? "clear" + std::to_string(sample.slot)
                                                                    : "control" + std::to_string(sample.slot));
         }
         return shown;
      }

      TEST(tSampleQueueTest, AFullQueueKeepsEachChannelsLatestValueAndCountsWhatItReplaces)
      {
         tSampleQueue queue(2);
         queue.push(valueOf(1, 10));
         queue.push(valueOf(2, 20));
         queue.push(valueOf(1, 11));   // full: pending for 1
         queue.push(valueOf(1, 12));   // replaces 11
         queue.push(valueOf(2, 21));   // pending for 2
         // Only 11 is lost, overwritten by 12; the pending 12 and 21 are still delivered.
         EXPECT_EQ(queue.dropped(), 1u);
         std::vector<std::string> taken = takeAll(queue);
         ASSERT_EQ(taken.size(), 4u);
         EXPECT_EQ(taken[0], "1:10");
         EXPECT_EQ(taken[1], "2:20");
         // The pending values follow the queue, in any order of channels.
         std::sort(taken.begin() + 2, taken.end());
         EXPECT_EQ(taken[2], "1:12");
         EXPECT_EQ(taken[3], "2:21");
         // Taking empties both, and the queue has room again.
         queue.push(valueOf(3, 30));
         EXPECT_EQ(takeAll(queue), std::vector<std::string>{"3:30"});
      }

      TEST(tSampleQueueTest, TheGatewaysOwnEntriesAreKeptWhateverTheFill)
      {
         tSampleQueue queue(1);
         queue.push(valueOf(1, 10));
         queue.pushControl(control(tSample::tKind::kOpen, 2));
         queue.push(valueOf(2, 20));   // pending
         queue.push(valueOf(1, 11));   // pending
         // Clearing a channel drops the value still pending for it: it must
         // not bring the retained message back.
         queue.pushControl(control(tSample::tKind::kClear, 2));
         // The one dropped value is 20, removed when channel 2 was cleared. The 11 of channel 1 is
         // untouched and comes out last.
         EXPECT_EQ(queue.dropped(), 1u);
         EXPECT_EQ(takeAll(queue), (std::vector<std::string>{"1:10", "control2", "clear2", "1:11"}));
      }

      TEST(tSampleQueueTest, TakeReturnsWhenWokenWithNothingQueued)
      {
         tSampleQueue queue(4);
         // The wake comes before the take, so the queue has to remember it; otherwise take() would
         // wait out its full hour.
         queue.wake();
         std::vector<tSample> taken;
         queue.take(taken, std::chrono::hours(1));
         EXPECT_TRUE(taken.empty());
      }

      TEST(tSampleQueueTest, AValueKeepsWhatFitsOfItsElements)
      {
         uint8_t lines[80];
         for (uint8_t i = 0; i < 80; ++i) lines[i] = i;
         const tSample sample = tSample::value(1, nQVSRVR100::kItemDataType1DU8, lines, 80, tStatus2());
         // Of the 80 elements offered the first 64 stay, so the last one kept is number 63.
         EXPECT_EQ(sample.count, 64u);
         EXPECT_EQ(sample.data[63], 63);
         const tSample none = tSample::value(1, nQVSRVR100::kItemDataTypeStatusOnly, nullptr, 0, tStatus2());
         EXPECT_EQ(none.count, 0u);
      }
   }
}
