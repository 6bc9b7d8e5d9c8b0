// Change callbacks of the library's reader threads that call into the
// registry: removing their own item (the manager's last), removing another
// item of their task after a failed read, adding and removing an item of
// another manager.
#include "tCInterfaceFixture.h"
#include "engine/nEngineJournal.h"

namespace nQVTest
{
   class tCReentrancyTest : public tCInterfaceFixture
   {
   };

   TEST_F(tCReentrancyTest, aCallbackMayRemoveItsOwnItemDuringAPoll)
   {
      tCRemoving removing;
      removing.target = addC("Level", QVSRVRU_F64, &tCRemoving::removeTarget, &removing);
      joinTasks();
      runPoll();
      EXPECT_EQ(removing.removed, 0);
      runBatch();
      runPoll();
      EXPECT_EQ(removing.calls, 1);
      double value = 0.0;
      EXPECT_EQ(qvsrvru_read_item_f64(removing.target, &value, nullptr), QVSRVRU_INVALID_ITEM_HANDLE);
   }

   TEST_F(tCReentrancyTest, anErrorCallbackMayRemoveAnotherItemOfItsTask)
   {
      // Removes the other item when it hears of the failed read.
      const auto onFailure = +[](void* user, qvsrvru_item item, qvsrvru_data_type dataType, const void* data,
                                 uint32_t count, const qvsrvru_status* status) {
         if (status->code < 0) tCRemoving::removeTarget(user, item, dataType, data, count, status);
      };
      tCRemoving removing;
      addC("Lines", QVSRVRU_1D_BOOL, onFailure, &removing);
      removing.target = addC("Keys", QVSRVRU_1D_BOOL);
      joinTasks();
      runPoll();
      nEngineJournal::failReads("Lines", 1, -200474);
      runPoll();
      EXPECT_EQ(removing.calls, 1);
      EXPECT_EQ(removing.removed, 0);
      runPoll();
      uint8_t lines[2] = {};
      uint32_t count = 2;
      EXPECT_EQ(qvsrvru_read_item_1d_bool(removing.target, lines, &count, nullptr), QVSRVRU_INVALID_ITEM_HANDLE);
   }

   TEST_F(tCReentrancyTest, aCallbackDuringAPollMayAddAndRemoveOtherItems)
   {
      struct tContext
      {
         int32_t added = 1;
         int32_t written = 1;
         int32_t removed = 1;
      } context;
      const auto onLevel = +[](void* user, qvsrvru_item, int32_t, const void*, uint32_t, const qvsrvru_status*) {
         auto* self = static_cast<tContext*>(user);
         if (self->added != 1) return;
         qvsrvru_item lamp = 0;
         self->added = qvsrvru_add_item("Lamp", QVSRVRU_BOOL, nullptr, nullptr, &lamp, nullptr);
         self->written = qvsrvru_write_item_bool(lamp, 1, nullptr);
         self->removed = qvsrvru_remove_item(lamp, nullptr);
      };
      addC("Level", QVSRVRU_F64, onLevel, &context);
      joinTasks();
      runPoll();
      EXPECT_EQ(context.added, 0);
      EXPECT_EQ(context.written, 0);
      EXPECT_EQ(context.removed, 0);
   }
}
