/*
 * Destroys the lock and the content that a session owns, and takes a session's lock for the
 * readers built on it.
 */
#include "platform/tarvex/store/tStoreSession.h"

#include "platform/tarvex/nTarvexInternal.h"

namespace nTarvex
{
   tStoreSession::~tStoreSession()
   {
      // A destructor has no caller's status to fill, so the outcome of closing the lock is
      // dropped.
      tStatus2 local;
      nPAL::syncClose(_lock, local);
      delete _content;
   }

   bool iStorageSession::lockForReader(iStorageSession* session, tStatus2& status)
   {
      if (status.isFatal()) return false;
      if (session == nullptr)
      {
         recordCode(status, kStatusInvalidSession, "The reader was given no session.");
         return false;
      }
      session->lock()->acquire(nPAL::kSyncNoTimeLimit, status);
      return status.isNotFatal();
   }
}
