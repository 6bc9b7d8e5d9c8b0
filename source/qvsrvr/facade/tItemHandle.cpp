/*
 * Gives a host the element count of the item behind its handle, entering the item as an access for
 * the length of the call.
 */
#include "qvsrvru/tIOManager.h"

#include "qvsrvr/facade/tItem.h"
#include "qvsrvr/nStatusOrigins.h"

namespace nQVSRVR100
{
   tItemHandle::tItemHandle() : item(nullptr) {}

   tItemHandle::~tItemHandle() = default;

   uint32_t tItemHandle::getNumElements(tStatus2& status)
   {
      // An earlier error stays as it is; the count is 1 here, not 0.
      if (status.isFatal()) return 1;
      // An item the registry retired counts as no item at all.
      tItemAccess access(item);
      if (!access)
      {
         recordStatus(status, kStatusInvalidItemHandle, nOrigin::kElementCountOfNoItem);
         return 1;
      }
      return item->getNumElements(status);
   }

   iItemCallback::~iItemCallback() = default;
}
