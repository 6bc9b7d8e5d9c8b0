/*
 * Turns the text of an ini-style settings file into fields of tRPCServerSettings. apply cuts the
 * text into lines and splits each at its first '='; applyEntry then picks the field by key and
 * hands the value to copyText or parseNumber. Both write only after the value has passed their
 * checks, so a rejected line leaves the field as it was and ends up in the ignored list. Of
 * repeated keys, the last usable one counts.
 */
#include "platform/rpc/nRPCSettingsFile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/services/nSettingsFiles.h"

namespace nPAL::nRPCSettingsFile
{
   namespace
   {
      std::string trimmed(const std::string& text)
      {
         size_t begin = 0;
         size_t end = text.size();
         while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])) != 0) ++begin;
         while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])) != 0) --end;
         return text.substr(begin, end - begin);
      }

      bool sameKey(const std::string& a, const char* b)
      {
         const size_t length = std::strlen(b);
         if (a.size() != length) return false;
         for (size_t i = 0; i < length; ++i)
         {
            if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            {
               return false;
            }
         }
         return true;
      }

      bool copyText(const std::string& value, char* field, size_t capacity)
      {
         // The value must leave room for a terminating zero: a 16-byte field takes at most 15
         // characters. An empty value passes and clears the text.
         if (value.size() >= capacity) return false;
         std::memset(field, 0, capacity);
         std::memcpy(field, value.data(), value.size());
         return true;
      }

      bool parseNumber(const std::string& value, uint32_t& number)
      {
         // strtoull itself would skip leading blanks and take a sign, turning "-1" into a huge
         // number, so the first character must be a digit.
         if (value.empty() || std::isdigit(static_cast<unsigned char>(value[0])) == 0) return false;
         char* stop = nullptr;
         const unsigned long long parsed = std::strtoull(value.c_str(), &stop, 10);
         // Anything left after the digits rejects the value, so "8 # note" fails. A number too
         // large for strtoull comes back as its maximum, which the range check rejects too.
         if (*stop != '\0' || parsed > UINT32_MAX) return false;
         number = static_cast<uint32_t>(parsed);
         return true;
      }

      // Whether the entry could be used.
      bool applyEntry(const std::string& key, const std::string& value, tRPCServerSettings& settings)
      {
         if (sameKey(key, "ListenAddress")) return copyText(value, settings.listenAddress, sizeof settings.listenAddress);
         if (sameKey(key, "AllowedPeers")) return copyText(value, settings.allowedPeers, sizeof settings.allowedPeers);
         if (sameKey(key, "MaxConnections")) return parseNumber(value, settings.maxConnections);
         if (sameKey(key, "MaxFrameBytes")) return parseNumber(value, settings.maxFrameBytes);
         if (sameKey(key, "WorkerThreads")) return parseNumber(value, settings.workerThreads);
         if (sameKey(key, "FrameTimeLimitMs")) return parseNumber(value, settings.frameTimeLimitMs);
         if (sameKey(key, "IdleTimeoutMs")) return parseNumber(value, settings.idleTimeoutMs);
         if (sameKey(key, "EphemeralPorts")) return parseNumber(value, settings.ephemeralPorts);
         return false;
      }
   }

   void apply(const std::string& text, tRPCServerSettings& settings, std::vector<std::string>& ignored)
   {
      size_t position = 0;
      uint32_t lineNumber = 0;
      while (position < text.size())
      {
         size_t end = text.find('\n', position);
         if (end == std::string::npos) end = text.size();
         const std::string line = trimmed(text.substr(position, end - position));
         position = end + 1;
         // Counted before comments and empty lines are skipped, so the reported number is the
         // line's place in the whole text.
         ++lineNumber;
         if (line.empty() || line[0] == '#' || line[0] == ';') continue;

         const size_t equals = line.find('=');
         const bool used = equals != std::string::npos &&
                           applyEntry(trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1)), settings);
         if (!used) ignored.push_back("line " + std::to_string(lineNumber) + ": " + line);
      }
   }

   std::string pathInSettingsFolder()
   {
      char folder[1024] = {};
      const uint32_t length =
         nSettingsFiles::getFolder(reinterpret_cast<const void*>(&pathInSettingsFolder), folder, sizeof folder);
      if (length == 0) return std::string();
      // No separator is added here, so the folder must come with its trailing one.
      return std::string(folder, length) + kFileName;
   }
}
