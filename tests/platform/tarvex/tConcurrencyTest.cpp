// Tasks used from several threads at once, store sessions from others, and
// reservations that many threads compete for.
#include <atomic>
#include <thread>

#include "tTarvexTestSupport.h"

namespace nTarvexTest
{
   namespace
   {
      using tConcurrencyTest = tTarvexTest;

      // Eight threads each own a task on a different channel, while a ninth uses the store and the
      // test queries. The threads share nothing of the test's own but the failure counter, so a
      // failure points to state shared inside the platform.
      TEST_F(tConcurrencyTest, tasksOfDifferentThreadsWorkAtOnce)
      {
         const char* const channels[] = {"Sine", "Ramp", "Square", "Noise", "Setpoint", "Relays", "Pulse Train", "Flow Pulses"};
         std::atomic<int> failures{0};
         std::vector<std::thread> threads;
         for (const char* channel : channels)
         {
            // The channel is captured by value because the loop variable changes with each round.
            // The counter may be captured by reference as the threads are joined before it goes
            // away.
            threads.emplace_back([&failures, channel] {
               tTestTask task(channel);
               if (task.control(kTaskActionStart) != 0) ++failures;
               for (int i = 0; i < 200; ++i)
               {
                  tStatus2 status;
                  // A digital output task has a reader too, for its lines, so "Relays" must be
                  // kept out of this branch or it would be read as analog and not written.
                  if (task.task->getReader() != nullptr && std::string(channel) != "Relays")
                  {
                     readF64(task.task, 1, status,
                             std::string(channel) == "Flow Pulses" ? kTransferKindCounter : kTransferKindAnalog);
                  }
                  else if (std::string(channel) == "Setpoint")
                  {
                     writeF64(task.task, {i * 0.01}, status);
                  }
                  else if (std::string(channel) == "Relays")
                  {
                     // The lowest bit of i switches all eight lines between 0 and 1 from one round
                     // to the next.
                     writeLines(task.task, {"Relays"}, {std::vector<uint8_t>(8, static_cast<uint8_t>(i & 1))}, status);
                  }
                  if (status.isFatal()) ++failures;
               }
            });
         }
         threads.emplace_back([&failures] {
            for (int i = 0; i < 200; ++i)
            {
               tStatus2 status;
               iStorageSession* session = tStorageSessionBuilderAndBroker::getSession(tURL(), status);
               {
                  // The inner scope destroys the locking reader before its session is released
                  // below.
                  tStorageSessionReaderWithLock reader(session, status);
                  reader.getLastChangeNumber(status);
               }
               tStorageSessionBuilderAndBroker::releaseSession(session, status);
               nTesting::taskOfChannel("Sine");
               nTesting::countJournal("read");
               if (status.isFatal()) ++failures;
            }
         });
         for (std::thread& thread : threads) thread.join();
         EXPECT_EQ(failures.load(), 0);
      }

      TEST_F(tConcurrencyTest, aPhysicalChannelIsReservedByOneTaskAtATime)
      {
         std::atomic<int> holders{0};
         std::atomic<int> overlaps{0};
         std::atomic<int> reservations{0};
         std::vector<std::thread> threads;
         for (int t = 0; t < 6; ++t)
         {
            threads.emplace_back([&] {
               tTestTask task("Setpoint");
               for (int i = 0; i < 300; ++i)
               {
                  // Being refused is the expected outcome while another thread holds the channel,
                  // so it is not counted as a failure.
                  if (task.control(kTaskActionReserve) != 0) continue;
                  // fetch_add returns the count before the addition. A first holder sees 0; a
                  // second one between reserve and unreserve would see 1 and count an overlap.
                  if (holders.fetch_add(1) != 0) ++overlaps;
                  ++reservations;
                  // The count has to drop before the channel is given back. The other way round,
                  // the next owner could still see 1 and report an overlap that did not happen.
                  holders.fetch_sub(1);
                  task.control(kTaskActionUnreserve);
               }
            });
         }
         for (std::thread& thread : threads) thread.join();
         EXPECT_EQ(overlaps.load(), 0);
         // Without this, a run in which each attempt was refused would pass with no overlaps.
         EXPECT_GT(reservations.load(), 0);
         EXPECT_EQ(nTesting::reservationOwner("Dev1/ao0"), "");
      }
   }
}
