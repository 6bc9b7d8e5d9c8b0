// Reading store and settings files, and what tells a changed file apart: its
// size, its modification time and a hash of its content.
#pragma once

#include <cstdint>
#include <string>

namespace nTarvex::nStoreFile
{
   struct tFingerprint
   {
      bool exists = false;
      uint64_t size = 0;
      int64_t modified = 0;        // modification time, in the file system's ticks
      uint64_t contentHash = 0;    // FNV-1a of the content; 0 until the content was read

      bool sameStat(const tFingerprint& other) const noexcept
      {
         return exists == other.exists && size == other.size && modified == other.modified;
      }
   };

   // Size and modification time only (no content).
   tFingerprint stat(const std::string& utf8Path) noexcept;

   // The whole file; false when it cannot be read.
   bool readAll(const std::string& utf8Path, std::string& content);

   // Whether a modification time is so recent that another change within the
   // same time stamp could go unnoticed by the size and time alone.
   bool isRecent(int64_t modified) noexcept;

   uint64_t hashBytes(const void* data, size_t size, uint64_t seed = 0xcbf29ce484222325ull) noexcept;

   // Mixes values into a change number that is never 0.
   uint64_t mixChangeNumber(const tFingerprint& fingerprint, uint64_t salt) noexcept;
}
