/*
 * Lists the channels of one session's store as channel specifications, under a session lock held
 * for the reader's lifetime. Each specification takes its own reference to its record.
 */
#include "qvsrvru/tarvex/tStorageSession.h"

#include "platform/tarvex/nTarvexInternal.h"
#include "platform/tarvex/store/tStoreSession.h"

namespace nTarvex
{
   tStorageSessionSpecReaderWithLock::tStorageSessionSpecReaderWithLock(iStorageSession* session, tStatus2& status)
      : _session(session), _locked(iStorageSession::lockForReader(session, status))
   {
   }

   tStorageSessionSpecReaderWithLock::~tStorageSessionSpecReaderWithLock()
   {
      if (_locked) _session->lock()->release();
   }

   void tStorageSessionSpecReaderWithLock::appendAllChannelSpecifications(tChannelSpecificationVector& specifications,
                                                                          tStatus2& status)
   {
      if (status.isFatal()) return;
      if (!_locked) return (void)recordCode(status, kStatusInvalidSession);
      const tStoreContent& content = _session->content();
      guardAllocation(status, [&] {
         // New entries go behind those already in the vector: with 2 present and 3 channels in the
         // store, room for 5 is reserved before the first is added.
         specifications.reserve(specifications.size() + content.channels.size());
         for (const tChannelRecord* record : content.channels) specifications.emplace_back(record);
      });
   }
}
