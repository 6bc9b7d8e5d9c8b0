/*
 * Tests tItem on its own, without a manager or registry. State changes made by setState reach an
 * attached callback, except for the in-task state, and a retired item turns down new accesses.
 * Each test gets its item from makeItem and gives it up through dispose.
 */
#include <gtest/gtest.h>

#include "facade/tFacadeFixture.h"
#include "qvsrvr/facade/tItem.h"

namespace
{
   using namespace nQVSRVR100;
   using nQVTest::tRecordingCallback;

   // The caller owns the item. The local status is dropped, so a failed allocation shows as a null
   // result alone.
   tItem* makeItem()
   {
      tStatus2 status;
      return nPAL::newObject<tItem>(status, tCaseInsensitiveBasicString(u"Dev1/ai0"), tCaseInsensitiveBasicString(),
                                    10100, nullptr, nullptr);
   }

   TEST(tItem, notifiesEveryStateButInTask)
   {
      tItem* item = makeItem();
      ASSERT_NE(item, nullptr);
      tStatus2 clean;
      item->setState(kItemStatePending, clean);   // no callback yet: only stored
      EXPECT_EQ(item->state.load(), kItemStatePending);

      tRecordingCallback callback;
      item->callback.store(&callback);
      item->setState(kItemStateInTask, clean);
      item->setState(kItemStateFailed, clean);
      tStatus2 cause;
      cause.setCode(-200486, "qvsrvru", "tTaskManager", 775);
      item->setState(kItemStateNotInTask, cause);
      // The -225512 that the callback hears for the failed state is not written back into the
      // caller's status.
      EXPECT_EQ(clean.getCode(), 0);

      const auto calls = callback.heard();
      ASSERT_EQ(calls.size(), 2u);
      EXPECT_EQ(calls[0].dataType, kItemDataTypeStatusOnly);
      EXPECT_EQ(calls[0].count, 0u);
      EXPECT_EQ(calls[0].code, -225512);
      EXPECT_EQ(calls[1].code, -200486);
      tItem::dispose(item);
   }

   TEST(tItem, aRetiredItemRefusesAccessAndIsKeptUntilFreed)
   {
      tItem* item = makeItem();
      ASSERT_NE(item, nullptr);
      {
         tItemAccess access(item);
         EXPECT_TRUE(static_cast<bool>(access));
      }
      const uint32_t before = tItem::retiredItemCount();
      item->retire();
      EXPECT_FALSE(static_cast<bool>(tItemAccess(item)));
      tItem::dispose(item);   // kept, not freed
      EXPECT_EQ(tItem::retiredItemCount(), before + 1);
      // The item may still be read after dispose because it was retired first. freeRetiredItems()
      // ends its life, and the pointer must not be used after that.
      EXPECT_TRUE(item->isRetired());
      tItem::freeRetiredItems();
      EXPECT_EQ(tItem::retiredItemCount(), 0u);
   }
}
