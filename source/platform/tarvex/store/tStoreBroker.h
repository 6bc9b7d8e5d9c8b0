// tStoreBroker: the process's cache of store sessions. It works out which
// file (or embedded text) a URL names, opens a session of it, and keeps the
// session while the file stays as it was; a changed file gets a new session
// with a new change number, while holders of the old one keep their snapshot.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "qvsrvru/tStatus2.h"
#include "platform/services/nPALContainers.h"
#include "platform/tarvex/store/nStoreFile.h"
#include "platform/tarvex/store/tStoreSession.h"
#include "qvsrvru/tarvex/tStorageSession.h"

namespace nTarvex
{
   class tStoreBroker
   {
   public:
      static tStoreBroker& instance() noexcept;

      iStorageSession* getSession(const tURL& url, tStatus2& status);
      void releaseSession(iStorageSession* session) noexcept;
      uint32_t clearCache() noexcept;

      // Test control of the system store.
      void replaceSystemStoreText(const std::string& text);
      void replaceSystemStoreFile(const std::string& path);
      void restoreSystemStore() noexcept;

   private:
      struct tSource
      {
         std::string key;
         std::string path;        // file sources
         const std::string* text = nullptr;   // text sources
         bool embedded = false;
         uint64_t salt = 0;
      };

      struct tEntry
      {
         std::string key;
         tStoreSession* session = nullptr;
         nStoreFile::tFingerprint fingerprint;
      };

      tSource systemSource();   // called with _mutex held
      tStoreSession* openLocked(const tSource& source, tStatus2& status);
      tStoreSession* parse(std::string_view text, uint64_t changeNumber, const std::string& origin, tStatus2& status);
      tEntry* findLocked(const std::string& key) noexcept;
      void installLocked(const std::string& key, tStoreSession* session, const nStoreFile::tFingerprint& fingerprint);
      // Enters a new session into the cache, or deletes it when that fails.
      tStoreSession* install(const std::string& key, tStoreSession* session, const nStoreFile::tFingerprint& fingerprint);
      void dropLocked(tStoreSession* session) noexcept;

      std::mutex _mutex;
      nPAL::tVector<tEntry> _entries;                // guarded by _mutex
      nPAL::tVector<tStoreSession*> _detached;       // guarded by _mutex; replaced sessions still held
      bool _overrideIsText = false;                  // guarded by _mutex
      bool _overrideIsFile = false;                  // guarded by _mutex
      std::string _overrideText;                     // guarded by _mutex
      std::string _overridePath;                     // guarded by _mutex
      uint64_t _overrideGeneration = 0;              // guarded by _mutex
   };
}
