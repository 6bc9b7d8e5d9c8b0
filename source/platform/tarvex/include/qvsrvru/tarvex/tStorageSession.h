// The configuration store: the system store (the devices and global channels
// of the machine) and project stores (channels of a project). Stores are
// files; a session reads one. The broker caches sessions; a session sees the
// file as it was when the session was opened, and a new session after the
// file changed sees the change (with a new change number).
#pragma once

#include <cstdint>
#include <cstring>

#include "qvsrvru/tStatus2.h"
#include "qvsrvru/tarvex/nTarvexTypes.h"
#include "qvsrvru/tarvex/tChannelSpecification.h"
#include "qvsrvru/tarvex/tarvexExport.h"

namespace nTarvex
{
   // Identifier of a storage object: 16 bytes; equal when all 16 are equal.
   struct tSSGUID
   {
      uint8_t bytes[16] = {};

      friend bool operator==(const tSSGUID& a, const tSSGUID& b) noexcept
      {
         return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
      }
      friend bool operator!=(const tSSGUID& a, const tSSGUID& b) noexcept { return !(a == b); }
      bool isZero() const noexcept { return *this == tSSGUID{}; }
   };

   // Where a store is: the default URL is the system store; otherwise a path
   // of a project store file, or a file: URL of one with an empty host or
   // "localhost" (docs/project-link.md has the rules).
   class TARVEX_API tURL
   {
   public:
      tURL() noexcept;
      explicit tURL(const tCaseInsensitiveBasicString& text);
      bool isDefault() const noexcept { return _text.empty(); }
      const tCaseInsensitiveBasicString& getText() const noexcept { return _text; }
      // Whether a session of this URL may be opened: the default URL, or one
      // that names a local file. Otherwise records kStatusStoreURLNotLocal
      // with the reason.
      bool namesLocalStore(tStatus2& status) const noexcept;

   private:
      tCaseInsensitiveBasicString _text;
   };

   class iStorageSession;   // the framework's session object

   class TARVEX_API tStorageSessionBuilderAndBroker
   {
   public:
      // Opens (or takes from the cache) a session of the store the URL names.
      // Records an error and gives null when the store cannot be read.
      static iStorageSession* getSession(const tURL& url, tStatus2& status);
      // Gives a session back; null is allowed.
      static void releaseSession(iStorageSession* session, tStatus2& status);
      // Drops every cached session that nobody holds; returns how many
      // sessions are still held.
      static uint32_t clearCacheAndGetReferenceCount(tStatus2& status);
   };

   // Reads the storage objects of a session, holding the session's lock for
   // its lifetime.
   class TARVEX_API tStorageSessionReaderWithLock
   {
   public:
      tStorageSessionReaderWithLock(iStorageSession* session, tStatus2& status);
      ~tStorageSessionReaderWithLock();
      tStorageSessionReaderWithLock(const tStorageSessionReaderWithLock&) = delete;
      tStorageSessionReaderWithLock& operator=(const tStorageSessionReaderWithLock&) = delete;

      // The object of this storage class with this name; records an error
      // (which the caller may clear) and gives a zero identifier when none.
      tSSGUID getObjectGUIDFromName(uint32_t storageClass, const tCaseInsensitiveBasicString& name,
                                    tStatus2& status);
      // A string attribute of an object; -201266 when the object has no such
      // attribute. Replaces the content of value.
      void getAttributeString(const tSSGUID& object, uint32_t attribute, tCaseInsensitiveBasicString& value,
                              tStatus2& status);
      uint32_t getAttributeU32(const tSSGUID& object, uint32_t attribute, tStatus2& status);
      tSSGUID getParent(const tSSGUID& object, tStatus2& status);
      // Different after any change of the store.
      uint64_t getLastChangeNumber(tStatus2& status);

   private:
      iStorageSession* _session;
      bool _locked;
   };

   // Reads the channel specifications of a session, holding its lock.
   class TARVEX_API tStorageSessionSpecReaderWithLock
   {
   public:
      tStorageSessionSpecReaderWithLock(iStorageSession* session, tStatus2& status);
      ~tStorageSessionSpecReaderWithLock();
      tStorageSessionSpecReaderWithLock(const tStorageSessionSpecReaderWithLock&) = delete;
      tStorageSessionSpecReaderWithLock& operator=(const tStorageSessionSpecReaderWithLock&) = delete;

      // Appends every channel of the store, in store order.
      void appendAllChannelSpecifications(tChannelSpecificationVector& specifications, tStatus2& status);

   private:
      iStorageSession* _session;
      bool _locked;
   };
}
