#include <gtest/gtest.h>

#include "facade/tFacadeFixture.h"
#include "qvsrvr/facade/tItem.h"
#include "qvsrvr/facade/tItemActivity.h"
#include "qvsrvr/facade/tNotificationScope.h"

namespace
{
   using namespace nQVSRVR100;
   using nQVTest::tRecordingCallback;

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
      EXPECT_EQ(clean.getCode(), 0);

      const auto calls = callback.heard();
      ASSERT_EQ(calls.size(), 2u);
      EXPECT_EQ(calls[0].dataType, kItemDataTypeStatusOnly);
      EXPECT_EQ(calls[0].count, 0u);
      EXPECT_EQ(calls[0].code, -225512);
      EXPECT_EQ(calls[1].code, -200486);
      tItem::dispose(item);
   }

   // An item handed to a host stays, as a tombstone, after its owner let it
   // go: new accesses are refused at once, and what it holds goes when the
   // last access left.
   TEST(tItem, aPublishedItemThatWentIsKeptAndFreesWhatItHoldsAfterTheLastAccess)
   {
      tItem* item = makeItem();
      ASSERT_NE(item, nullptr);
      item->publish();
      {
         const tItemActivity access(item, tItemActivity::tKind::kAccess);
         EXPECT_TRUE(static_cast<bool>(access));
         tItem::dispose(item);
         EXPECT_FALSE(static_cast<bool>(tItemActivity(item, tItemActivity::tKind::kAccess)));
         EXPECT_EQ(item->name.toUTF8(), "Dev1/ai0") << "the access in progress still uses it";
      }
      EXPECT_TRUE(item->isGone());
      EXPECT_TRUE(item->name.empty());
      delete item;   // the registry's part
   }

   // Notifications raised inside a scope reach the callback when the
   // outermost scope closes; a silenced item hears nothing more, not even a
   // last word already queued.
   TEST(tItem, notificationsOfAScopeArriveWhenItClosesAndSilenceCancelsThem)
   {
      tItem* item = makeItem();
      ASSERT_NE(item, nullptr);
      tRecordingCallback callback;
      item->attach(&callback);
      tStatus2 cause;
      cause.setCode(-200486, "qvsrvru", "tTaskManager", 775);
      {
         const tNotificationScope outer;
         {
            const tNotificationScope inner;
            item->setState(kItemStateFailed, cause);
         }
         EXPECT_TRUE(callback.heard().empty()) << "not while a scope is open";
      }
      EXPECT_EQ(callback.heard().size(), 1u);
      {
         const tNotificationScope scope;
         item->leaveWithLastWord(cause);
         item->silence();
      }
      EXPECT_EQ(callback.heard().size(), 1u);
      tItem::dispose(item);
   }
}
