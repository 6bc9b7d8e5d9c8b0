// Change callbacks that call the C interface (reading and writing items,
// removing their own during a write, removing each other's), and removes
// and closes that meet a callback in progress on another thread: once they
// return, nothing of the item is running or called any more.
#include <atomic>
#include <thread>

#include "tCInterfaceFixture.h"
#include "qvsrvr/capi/tCItems.h"

namespace nQVTest
{
   namespace
   {
      // A callback that stays in its first call until a remove (or close)
      // waits for it, or has returned without waiting, and notes which.
      struct tHeldCallback
      {
         std::atomic<qvsrvru_item> item{0};
         std::atomic<bool> entered{false};
         std::atomic<bool> removeReturned{false};
         std::atomic<bool> returnedWhileHeld{false};
         std::atomic<bool> refusedWhileHeld{false};
         std::atomic<int> calls{0};

         static void QVSRVRU_CALL hold(void* user, qvsrvru_item item, int32_t, const void*, uint32_t,
                                       const qvsrvru_status*)
         {
            auto* self = static_cast<tHeldCallback*>(user);
            if (self->calls++ != 0) return;
            self->entered = true;
            while (nQVSRVR100::tCItems::instance().waitingRemovers() == 0 && !self->removeReturned)
            {
               std::this_thread::yield();
            }
            self->returnedWhileHeld = self->removeReturned.load();
            // The item is refused from the moment its remove began.
            double value = 0.0;
            self->refusedWhileHeld = qvsrvru_read_item_f64(item, &value, nullptr) == QVSRVRU_INVALID_ITEM_HANDLE;
         }

         void waitUntilEntered() const
         {
            while (!entered) std::this_thread::yield();
         }
      };
   }

   class tCCallbackTest : public tCInterfaceFixture
   {
   };

   TEST_F(tCCallbackTest, callbacksMayReadAndWriteThroughTheCInterface)
   {
      struct tContext
      {
         qvsrvru_item lamp = 0;
         int32_t readCode = -1;
         int32_t writeCode = -1;
         double read = 0.0;
      } context;
      const auto onChange = +[](void* user, qvsrvru_item item, int32_t, const void*, uint32_t, const qvsrvru_status*) {
         auto* self = static_cast<tContext*>(user);
         self->readCode = qvsrvru_read_item_f64(item, &self->read, nullptr);
         self->writeCode = qvsrvru_write_item_bool(self->lamp, 1, nullptr);
      };
      context.lamp = addC("Lamp", QVSRVRU_BOOL);

      // On the host's thread, during a write.
      const qvsrvru_item setpoint = addC("Setpoint", QVSRVRU_F64, onChange, &context);
      ASSERT_EQ(qvsrvru_write_item_f64(setpoint, 2.0, nullptr), 0);
      EXPECT_EQ(context.readCode, 0);
      EXPECT_EQ(context.read, 2.0);
      EXPECT_EQ(context.writeCode, 0);

      // On a reader thread, during a poll.
      context = tContext{context.lamp};
      addC("Level", QVSRVRU_F64, onChange, &context);
      joinTasks();
      runPoll();
      EXPECT_EQ(context.readCode, 0);
      EXPECT_EQ(context.read, 1.25);
      EXPECT_EQ(context.writeCode, 0);
      uint8_t lamp = 0;
      EXPECT_EQ(qvsrvru_read_item_bool(context.lamp, &lamp, nullptr), 0);
      EXPECT_EQ(lamp, 1);
   }

   // The callbacks are held during writes on a thread of their own: the
   // facade calls them without a lock of its own held, so only the C
   // interface can make the remove wait.
   TEST_F(tCCallbackTest, aRemoveWaitsForTheCallbackInProgressOnAnotherThread)
   {
      tHeldCallback held;
      const qvsrvru_item setpoint = addC("Setpoint", QVSRVRU_F64, &tHeldCallback::hold, &held);
      int32_t written = -1;
      std::thread writer([&] { written = qvsrvru_write_item_f64(setpoint, 2.0, nullptr); });
      held.waitUntilEntered();

      int32_t code = -1;
      std::thread remover([&] {
         code = qvsrvru_remove_item(setpoint, nullptr);
         held.removeReturned = true;
      });
      remover.join();
      writer.join();
      EXPECT_EQ(code, 0);
      EXPECT_EQ(written, 0);
      EXPECT_FALSE(held.returnedWhileHeld);
      EXPECT_TRUE(held.refusedWhileHeld);
      EXPECT_EQ(held.calls, 1);
   }

   TEST_F(tCCallbackTest, theLastCloseWaitsForCallbacksInProgressAndRemovesEveryItem)
   {
      tHeldCallback held;
      const qvsrvru_item setpoint = addC("Setpoint", QVSRVRU_F64, &tHeldCallback::hold, &held);
      const qvsrvru_item level = addC("Level", QVSRVRU_F64);
      std::thread writer([&] { qvsrvru_write_item_f64(setpoint, 2.0, nullptr); });
      held.waitUntilEntered();

      int32_t code = -1;
      std::thread closer([&] {
         code = qvsrvru_close(nullptr);
         held.removeReturned = true;
      });
      closer.join();
      writer.join();
      open = false;
      EXPECT_EQ(code, 0);
      EXPECT_FALSE(held.returnedWhileHeld);
      double value = 0.0;
      EXPECT_EQ(qvsrvru_read_item_f64(level, &value, nullptr), QVSRVRU_INVALID_ITEM_HANDLE);
      // The facade's items went too: the names can be added with callbacks again.
      ASSERT_EQ(qvsrvru_open(nullptr), 0);
      open = true;
      tCRecorder recorder;
      addC("Setpoint", QVSRVRU_F64, &tCRecorder::record, &recorder);
      addC("Level", QVSRVRU_F64, &tCRecorder::record, &recorder);
   }

   TEST_F(tCCallbackTest, aCallbackMayRemoveItsOwnItemDuringAWrite)
   {
      tCRemoving removing;
      removing.target = addC("Setpoint", QVSRVRU_F64, &tCRemoving::removeTarget, &removing);
      EXPECT_EQ(qvsrvru_write_item_f64(removing.target, 1.0, nullptr), 0);
      EXPECT_EQ(removing.removed, 0);
      EXPECT_EQ(qvsrvru_write_item_f64(removing.target, 2.0, nullptr), QVSRVRU_INVALID_ITEM_HANDLE);
      EXPECT_EQ(removing.calls, 1);
      addC("Setpoint", QVSRVRU_F64, &tCRemoving::removeTarget, &removing);
   }

   // Each callback waits until the other runs, then removes the other's
   // item: neither remove may wait for the other's callback to end.
   TEST_F(tCCallbackTest, twoCallbacksRemovingEachOthersItemsBothReturn)
   {
      struct tCrossing
      {
         std::atomic<int> entered{0};
         tCRemoving first;
         tCRemoving second;
      } crossing;
      const auto meetThenRemove = +[](void* user, qvsrvru_item item, int32_t dataType, const void* data,
                                      uint32_t count, const qvsrvru_status* status) {
         auto* self = static_cast<tCrossing*>(user);
         tCRemoving& mine = item == self->second.target ? self->first : self->second;
         if (mine.calls != 0) return;
         ++self->entered;
         while (self->entered < 2) std::this_thread::yield();
         tCRemoving::removeTarget(&mine, item, dataType, data, count, status);
      };
      // Each removes the other's item.
      crossing.second.target = addC("Setpoint", QVSRVRU_F64, meetThenRemove, &crossing);
      crossing.first.target = addC("Lamp", QVSRVRU_BOOL, meetThenRemove, &crossing);
      std::atomic<int32_t> setpointWritten{1};
      std::atomic<int32_t> lampWritten{1};
      std::thread setpointWriter(
         [&] { setpointWritten = qvsrvru_write_item_f64(crossing.second.target, 1.0, nullptr); });
      std::thread lampWriter([&] { lampWritten = qvsrvru_write_item_bool(crossing.first.target, 1, nullptr); });
      setpointWriter.join();
      lampWriter.join();
      EXPECT_EQ(setpointWritten, 0);
      EXPECT_EQ(lampWritten, 0);
      EXPECT_EQ(crossing.first.removed, 0);
      EXPECT_EQ(crossing.second.removed, 0);
   }
}
