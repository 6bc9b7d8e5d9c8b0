/*
 * Hands out shared, counted sessions on parsed configuration stores and caches one per source key.
 * getSession picks a source, and openLocked either returns the cached session or parses the text
 * and installs a new one. A replaced session that still has holders moves to the detached list and
 * lives until its last release, so holders keep the content they opened. One mutex guards the
 * cache, the detached list, the holder counts and the system store override; the methods ending in
 * Locked, and also systemSource and install, expect it to be held.
 */
#include "platform/tarvex/store/tStoreBroker.h"

#include <algorithm>

#include "platform/tarvex/nFileURL.h"
#include "platform/tarvex/nTarvexInternal.h"
#include "qvsrvru/tarvex/nTarvexSettings.h"
#include "platform/tarvex/store/nDefaultStore.h"
#include "platform/tarvex/store/tStoreParser.h"

namespace nTarvex
{
   namespace
   {
      // Other stores get their number from mixChangeNumber, which does not return 0, so this value
      // marks the embedded store alone.
      constexpr uint64_t kEmbeddedChangeNumber = 0;
   }

   tStoreBroker& tStoreBroker::instance() noexcept
   {
      // Never destroyed: sessions may be released while the process ends.
      static tStoreBroker* broker = new tStoreBroker();
      return *broker;
   }

   // An override wins over the configured path, and the embedded text is used when the path is
   // empty.
   tStoreBroker::tSource tStoreBroker::systemSource()
   {
      tSource source;
      if (_overrideIsText)
      {
         source.key = "text:system";
         // Points at the member rather than a copy, so the source may be used only while the mutex
         // is held.
         source.text = &_overrideText;
         source.salt = _overrideGeneration;
         return source;
      }
      source.path = _overrideIsFile ? _overridePath : nSettings::getSystemStorePath();
      if (source.path.empty())
      {
         source.key = "embedded:system";
         source.embedded = true;
         return source;
      }
      source.key = "file:" + source.path;
      source.salt = _overrideIsFile ? _overrideGeneration : 0;
      return source;
   }

   // The pointer leads into the vector and is good only until an entry is added or erased.
   tStoreBroker::tEntry* tStoreBroker::findLocked(const std::string& key) noexcept
   {
      for (tEntry& entry : _entries)
      {
         if (entry.key == key) return &entry;
      }
      return nullptr;
   }

   // Takes a session that no entry refers to any more. With holders left it may not be deleted,
   // and releaseSession finishes the job later.
   void tStoreBroker::dropLocked(tStoreSession* session) noexcept
   {
      session->cached = false;
      if (session->holders == 0)
      {
         delete session;
         return;
      }
      _detached.push_back(session);   // room was reserved
   }

   void tStoreBroker::installLocked(const std::string& key, tStoreSession* session,
                                    const nStoreFile::tFingerprint& fingerprint)
   {
      // Everything that may throw comes before the cache changes, so that a
      // failed allocation leaves the cache as it was.
      if (tEntry* entry = findLocked(key); entry != nullptr)
      {
         // dropLocked is noexcept, so its push_back must not need to allocate.
         _detached.reserve(_detached.size() + 1);
         tStoreSession* previous = entry->session;
         entry->session = session;
         entry->fingerprint = fingerprint;
         dropLocked(previous);
         return;
      }
      tEntry entry;
      entry.key = key;
      entry.session = session;
      entry.fingerprint = fingerprint;
      // With the room reserved, the push_back only moves the entry in and cannot fail for lack of
      // memory.
      _entries.reserve(_entries.size() + 1);
      _entries.push_back(std::move(entry));
   }

   // Takes ownership of the session and deletes it if the cache cannot grow. Null, the result of a
   // failed parse, passes straight through and leaves an older entry in place.
   tStoreSession* tStoreBroker::install(const std::string& key, tStoreSession* session,
                                        const nStoreFile::tFingerprint& fingerprint)
   {
      if (session == nullptr) return nullptr;
      try
      {
         installLocked(key, session, fingerprint);
      }
      catch (...)
      {
         delete session;
         throw;
      }
      return session;
   }

   // Builds content, lock and session in turn. Until the session exists this method owns the first
   // two, so each failure path frees what was made so far.
   tStoreSession* tStoreBroker::parse(std::string_view text, uint64_t changeNumber, const std::string& origin,
                                      tStatus2& status)
   {
      tStoreContent* content = nPAL::newObject<tStoreContent>(status);
      if (content == nullptr) return nullptr;
      std::string error;
      bool parsed = false;
      if (!guardAllocation(status, [&] { parsed = tStoreParser::parse(text, *content, error); }))
      {
         delete content;
         return nullptr;
      }
      if (!parsed)
      {
         TARVEX_RECORDF(status, kStatusStoreInvalid, "The configuration store %s is not valid: %s", origin.c_str(),
                        error.c_str());
         delete content;
         return nullptr;
      }
      nPAL::iSync* lock = nPAL::syncOpen(nPAL::tSyncParameters{}, status);
      if (lock == nullptr)
      {
         delete content;
         return nullptr;
      }
      tStoreSession* session = nPAL::newObject<tStoreSession>(status, content, changeNumber, lock);
      if (session == nullptr)
      {
         // Closing reports into a separate status so that it cannot disturb the error already
         // recorded in the caller's.
         tStatus2 local;
         nPAL::syncClose(lock, local);
         delete content;
      }
      return session;
   }

   tStoreSession* tStoreBroker::openLocked(const tSource& source, tStatus2& status)
   {
      tEntry* entry = findLocked(source.key);
      if (source.embedded || source.text != nullptr)
      {
         const std::string_view text = source.embedded ? nDefaultStore::text() : std::string_view(*source.text);
         nStoreFile::tFingerprint fingerprint;
         fingerprint.exists = true;
         fingerprint.size = text.size();
         // For texts this field carries the override generation, not a hash. Replacing a text of
         // 500 bytes by another of 500 bytes is thus still seen as a change.
         fingerprint.contentHash = source.salt;
         if (entry != nullptr && entry->fingerprint.contentHash == fingerprint.contentHash &&
             entry->fingerprint.size == fingerprint.size)
         {
            return entry->session;
         }
         const uint64_t number = source.embedded ? kEmbeddedChangeNumber
                                                 : nStoreFile::mixChangeNumber(fingerprint, 0x7465787473746f72ull);
         return install(source.key, parse(text, number, source.embedded ? "(embedded)" : "(text)", status), fingerprint);
      }

      nStoreFile::tFingerprint fingerprint = nStoreFile::stat(source.path);
      if (!fingerprint.exists)
      {
         TARVEX_RECORDF(status, kStatusStoreNotReadable, "The configuration store file %s cannot be read.",
                        source.path.c_str());
         return nullptr;
      }
      // Matching size and time are trusted only when the time stamp is old enough. A file changed
      // in the last 3 seconds is read and hashed again, as a second write could have left both the
      // same.
      if (entry != nullptr && entry->fingerprint.sameStat(fingerprint) && !nStoreFile::isRecent(fingerprint.modified))
      {
         return entry->session;
      }
      std::string text;
      if (!nStoreFile::readAll(source.path, text))
      {
         TARVEX_RECORDF(status, kStatusStoreNotReadable, "The configuration store file %s cannot be read.",
                        source.path.c_str());
         return nullptr;
      }
      // The size comes from the bytes read, since the file may have grown or shrunk after stat.
      fingerprint.size = text.size();
      fingerprint.contentHash = nStoreFile::hashBytes(text.data(), text.size());
      // The time still has to match here, so a file that was rewritten with the same content gets
      // a new session.
      if (entry != nullptr && entry->fingerprint.sameStat(fingerprint) &&
          entry->fingerprint.contentHash == fingerprint.contentHash)
      {
         return entry->session;
      }
      // If the new content does not parse, the caller gets null, not the former session. The old
      // fingerprint also stays, so the next call tries the file again.
      return install(source.key, parse(text, nStoreFile::mixChangeNumber(fingerprint, source.salt), source.path, status),
                     fingerprint);
   }

   // A session returned from here has one more holder and must be given back through
   // releaseSession.
   iStorageSession* tStoreBroker::getSession(const tURL& url, tStatus2& status)
   {
      if (status.isFatal()) return nullptr;
      tStoreSession* session = nullptr;
      guardAllocation(status, [&] {
         // The lock spans the choice of source, the lookup and the holder count, so clearCache
         // cannot delete the session before it is counted.
         std::lock_guard<std::mutex> lock(_mutex);
         tSource source;
         if (url.isDefault())
         {
            source = systemSource();
         }
         else
         {
            std::string problem;
            if (!nFileURL::localPath(url.getText(), source.path, problem))
            {
               TARVEX_RECORDF(status, kStatusStoreURLNotLocal, "The store URL '%s' %s.",
                              tShortUTF8(url.getText().units()).c_str(), problem.c_str());
               return;
            }
            // The key has the same form as in systemSource, so a URL and the system store that
            // name the same path share one session.
            source.key = "file:" + source.path;
         }
         session = openLocked(source, status);
         if (session != nullptr) ++session->holders;
      });
      return status.isFatal() ? nullptr : session;
   }

   void tStoreBroker::releaseSession(iStorageSession* session) noexcept
   {
      if (session == nullptr) return;
      std::lock_guard<std::mutex> lock(_mutex);
      auto* own = static_cast<tStoreSession*>(session);
      if (own->holders > 0) --own->holders;
      // A cached session stays without holders, ready for the next getSession; only a detached one
      // goes with its last holder.
      if (own->holders != 0 || own->cached) return;
      _detached.erase(std::remove(_detached.begin(), _detached.end(), own), _detached.end());
      delete own;
   }

   // Deletes the cached sessions nobody holds and returns the holders that remain, detached
   // sessions included. With cached sessions of 0 and 2 holders and a detached one with 1, the
   // first is deleted and the result is 3.
   uint32_t tStoreBroker::clearCache() noexcept
   {
      std::lock_guard<std::mutex> lock(_mutex);
      uint32_t held = 0;
      auto kept = _entries.begin();
      for (auto entry = _entries.begin(); entry != _entries.end(); ++entry)
      {
         if (entry->session->holders == 0)
         {
            delete entry->session;
            continue;
         }
         held += entry->session->holders;
         // Kept entries move down over deleted ones; the test avoids moving an entry onto itself.
         if (kept != entry) *kept = std::move(*entry);
         ++kept;
      }
      _entries.erase(kept, _entries.end());
      for (const tStoreSession* session : _detached) held += session->holders;
      return held;
   }

   void tStoreBroker::replaceSystemStoreText(const std::string& text)
   {
      std::lock_guard<std::mutex> lock(_mutex);
      // The copy may throw, so it comes before the flags and the generation, which then still
      // describe the former state.
      _overrideText = text;
      _overrideIsText = true;
      _overrideIsFile = false;
      // Sessions already handed out are not touched; the next getSession for the default URL sees
      // the new generation and parses the new text.
      ++_overrideGeneration;
   }

   void tStoreBroker::replaceSystemStoreFile(const std::string& path)
   {
      std::lock_guard<std::mutex> lock(_mutex);
      _overridePath = path;
      _overrideIsFile = true;
      _overrideIsText = false;
      // The generation becomes the salt of the change number, so a file parsed under a new
      // override gets a number of its own.
      ++_overrideGeneration;
   }

   void tStoreBroker::restoreSystemStore() noexcept
   {
      std::lock_guard<std::mutex> lock(_mutex);
      _overrideIsText = false;
      _overrideIsFile = false;
      _overrideText.clear();
      _overridePath.clear();
      // The generation moves on here too instead of restarting, so a later override does not reuse
      // the number of an earlier one.
      ++_overrideGeneration;
   }
}
