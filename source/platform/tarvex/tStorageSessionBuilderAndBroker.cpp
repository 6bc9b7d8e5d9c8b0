/*
 * Forwards session requests to the single store broker, so its callers share one cache. Only
 * getSession passes the status on; the other two leave theirs untouched.
 */
#include "qvsrvru/tarvex/tStorageSession.h"

#include "platform/tarvex/store/tStoreBroker.h"

namespace nTarvex
{
   iStorageSession* tStorageSessionBuilderAndBroker::getSession(const tURL& url, tStatus2& status)
   {
      return tStoreBroker::instance().getSession(url, status);
   }

   void tStorageSessionBuilderAndBroker::releaseSession(iStorageSession* session, tStatus2&)
   {
      tStoreBroker::instance().releaseSession(session);
   }

   uint32_t tStorageSessionBuilderAndBroker::clearCacheAndGetReferenceCount(tStatus2&)
   {
      return tStoreBroker::instance().clearCache();
   }
}
