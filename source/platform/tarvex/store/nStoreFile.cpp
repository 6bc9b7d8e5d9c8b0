/*
 * Reads files named by UTF-8 paths and computes the values by which a change in them is noticed.
 * stat gives the cheap part of a fingerprint; the caller adds the content hash after readAll, and
 * mixChangeNumber condenses the whole into one number.
 */
#include "platform/tarvex/store/nStoreFile.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace nTarvex::nStoreFile
{
   namespace
   {
      std::filesystem::path toPath(const std::string& utf8Path)
      {
         // Going through char8_t makes the path decode as UTF-8 on platforms where plain char
         // would mean the native code page.
         return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8Path.data()), utf8Path.size()));
      }

      // Changes closer than this to "now" may hide behind an unchanged time stamp.
      constexpr auto kRacyWindow = std::chrono::seconds(3);
   }

   tFingerprint stat(const std::string& utf8Path) noexcept
   {
      tFingerprint result;
      try
      {
         std::error_code error;
         const std::filesystem::path path = toPath(utf8Path);
         const auto size = std::filesystem::file_size(path, error);
         // A failure here or below returns the default fingerprint, with exists still false.
         if (error) return result;
         const auto modified = std::filesystem::last_write_time(path, error);
         if (error) return result;
         result.exists = true;
         result.size = static_cast<uint64_t>(size);
         result.modified = static_cast<int64_t>(modified.time_since_epoch().count());
      }
      catch (...)
      {
         result = tFingerprint{};
      }
      return result;
   }

   bool readAll(const std::string& utf8Path, std::string& content)
   {
      // Binary mode keeps line ends as they are, so the hash covers the file's actual bytes.
      std::ifstream file(toPath(utf8Path), std::ios::binary);
      if (!file) return false;
      content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
      return !file.bad();
   }

   bool isRecent(int64_t modified) noexcept
   {
      using tClock = std::filesystem::file_time_type::clock;
      const auto now = tClock::now().time_since_epoch();
      const auto stamp = std::filesystem::file_time_type::duration(modified);
      // A time stamp in the future gives a negative age and so counts as recent too.
      return now - stamp < std::chrono::duration_cast<std::filesystem::file_time_type::duration>(kRacyWindow);
   }

   uint64_t hashBytes(const void* data, size_t size, uint64_t seed) noexcept
   {
      const auto* bytes = static_cast<const unsigned char*>(data);
      uint64_t hash = seed;
      for (size_t i = 0; i < size; ++i)
      {
         hash ^= bytes[i];
         hash *= 0x100000001b3ull;
      }
      return hash;
   }

   uint64_t mixChangeNumber(const tFingerprint& fingerprint, uint64_t salt) noexcept
   {
      const uint64_t values[4] = {fingerprint.size, static_cast<uint64_t>(fingerprint.modified),
                                  fingerprint.contentHash, salt};
      // The four values are all 64 bits wide, so no padding bytes enter the hash.
      const uint64_t hash = hashBytes(values, sizeof values);
      // 0 stays reserved; the store broker gives it to the embedded store.
      return hash == 0 ? 1 : hash;
   }
}
