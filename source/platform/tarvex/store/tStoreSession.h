// A session of a configuration store: one parsed snapshot of the store with
// its change number and the lock that readers hold. The broker hands sessions
// out and counts who holds them.
#pragma once

#include <cstdint>

#include "platform/services/iSync.h"
#include "platform/tarvex/store/tStoreContent.h"

namespace nTarvex
{
   class iStorageSession
   {
   public:
      virtual ~iStorageSession() = default;
      virtual const tStoreContent& content() const noexcept = 0;
      virtual uint64_t changeNumber() const noexcept = 0;
      // The lock that readers of this session hold for their lifetime.
      virtual nPAL::iSync* lock() noexcept = 0;

      // What a reader does when it is made: takes the session's lock, or
      // records why it cannot. Returns whether the lock is held.
      static bool lockForReader(iStorageSession* session, tStatus2& status);
   };

   class tStoreSession final : public iStorageSession, public nPAL::tPlatformObject
   {
   public:
      // Takes ownership of content and lock.
      tStoreSession(tStoreContent* content, uint64_t changeNumber, nPAL::iSync* lock) noexcept
         : _content(content), _changeNumber(changeNumber), _lock(lock)
      {
      }
      ~tStoreSession() override;

      const tStoreContent& content() const noexcept override { return *_content; }
      uint64_t changeNumber() const noexcept override { return _changeNumber; }
      nPAL::iSync* lock() noexcept override { return _lock; }

      uint32_t holders = 0;   // guarded by the broker's mutex
      bool cached = true;     // guarded by the broker's mutex; false once replaced or dropped

   private:
      tStoreContent* _content;
      uint64_t _changeNumber;
      nPAL::iSync* _lock;
   };
}
