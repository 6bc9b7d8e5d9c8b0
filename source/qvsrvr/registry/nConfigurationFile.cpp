#include "qvsrvr/registry/nConfigurationFile.h"

#include <cstring>
#include <string_view>

#include "qvsrvr/registry/nProcessSettings.h"
#include "qvsrvr/nStatusOrigins.h"
#include "platform/services/nOSServices.h"
#include "support/nString.h"

namespace nQVSRVR100
{
   void readConfigurationFile(tStatus2& status) noexcept
   {
      if (status.isFatal()) return;
      nConfigurationFile::tConfigurationPath path;
      if (!nConfigurationFile::findConfigurationFile(nConfigurationFile::kDriverModuleFileName, path)) return;
      nConfigurationFile::readConfigurationFileAt(path.text, status);
   }
}

namespace nQVSRVR100::nConfigurationFile
{
   namespace
   {
      // Status records of the reader carry the registry's source name: the
      // registry reads the file as part of its construction.
      constexpr const char* kSourceName = "tIOManagerImpl";

      constexpr std::u16string_view kDefaultServerPollingRateKey = u"DefaultServerPollingRate";
      constexpr std::u16string_view kBatchManagementLoopRateKey = u"BatchManagementLoopRate";

      // A path of 9 characters or fewer names no configuration file.
      constexpr size_t kShortestPath = 10;

      bool fileNameHasExtension(const char* path) noexcept
      {
         const char* slash = std::strrchr(path, '/');
         const char* fileName = slash != nullptr ? slash + 1 : path;
         return std::strchr(fileName, '.') != nullptr;
      }

      // False, and -50352 at the origin, when the part cannot be allocated.
      bool assignPart(tCaseInsensitiveBasicString& target, std::u16string_view part, const tStatusOrigin& origin,
                      tStatus2& status) noexcept
      {
         return allocateOrRecord(status, origin, [&] { target.storage().assign(part.data(), part.size()); });
      }

      // Applies one entry; keys and values are trimmed.
      void applyEntry(const tCaseInsensitiveBasicString& key, const tCaseInsensitiveBasicString& value) noexcept
      {
         if (value.empty()) return;
         const bool isPollingRate = nString::compareIgnoringCase(key.units(), kDefaultServerPollingRateKey) == 0;
         const bool isBatchRate =
            !isPollingRate && nString::compareIgnoringCase(key.units(), kBatchManagementLoopRateKey) == 0;
         if (!isPollingRate && !isBatchRate) return;

         // Parsing stops at the first character that does not belong to a
         // number (5Hz is 5); no number at all gives 0, which is refused.
         const double rate = nPAL::nOS::wideToDouble(value.c_str());
         if (!nProcessSettings::isAcceptedRate(rate)) return;
         if (isPollingRate)
         {
            nProcessSettings::defaultServerPollingRate.store(rate);
            nProcessSettings::readerPeriod.store(nProcessSettings::periodOfRate(rate));
         }
         else
         {
            nProcessSettings::batchPeriod.store(nProcessSettings::periodOfRate(rate));
         }
      }

      // Reads the lines worth keeping: not comments, not empty after trimming.
      void readLines(nPAL::nOS::tTextFile& file, nPAL::tList<tCaseInsensitiveBasicString>& lines,
                     tStatus2& status) noexcept
      {
         char16_t buffer[kLineBufferSize];
         while (!file.atEnd())
         {
            if (!file.readLine(buffer, kLineBufferSize)) break;
            // Only a "#" in the very first position makes a comment.
            if (buffer[0] == u'#') continue;
            const std::u16string_view line = nString::trimmedView(buffer);
            if (line.empty()) continue;
            // A line that cannot be kept is lost; the caller hears of it, and
            // the rest of the file is still read.
            allocateOrRecord(status, {kSourceName, __LINE__}, [&] { lines.emplace_back(line); });
         }
      }
   }

   bool findConfigurationFile(const char* moduleFileName, tConfigurationPath& path) noexcept
   {
      char modulePath[kModulePathCapacity] = {};
      const bool moduleLoaded = nPAL::nOS::isModuleLoaded(moduleFileName);
      // Without the module, the file sits beside the host's executable.
      nPAL::nOS::getModuleFileName(moduleLoaded ? moduleFileName : nullptr, modulePath, kModulePathCapacity);
      return configurationPathFor(modulePath, !moduleLoaded, path);
   }

   bool configurationPathFor(const char* modulePath, bool isExecutable, tConfigurationPath& path) noexcept
   {
      const size_t length = modulePath != nullptr ? std::strlen(modulePath) : 0;
      if (length < kShortestPath || length >= kModulePathCapacity) return false;
      std::memcpy(path.text, modulePath, length + 1);

      // Executables on Linux have no extension to replace: hostdemo reads
      // hostdemo.ini rather than a file named like "hostdini".
      if (isExecutable && !fileNameHasExtension(modulePath))
      {
         std::memcpy(path.text + length, ".ini", 5);
         return true;
      }
      std::memcpy(path.text + length - 3, "ini", 3);
      return true;
   }

   void readConfigurationFileAt(const char* path, tStatus2& status) noexcept
   {
      if (status.isFatal() || path == nullptr) return;

      nPAL::tList<tCaseInsensitiveBasicString> lines;
      {
         nPAL::nOS::tTextFile file;
         if (!file.open(path)) return;
         readLines(file, lines, status);
         file.close();
      }

      for (const tCaseInsensitiveBasicString& line : lines)
      {
         // Each line on a status of its own: a line that cannot be split is
         // ignored and the others still apply.
         tStatus2 lineStatus;
         tCaseInsensitiveBasicString key;
         tCaseInsensitiveBasicString value;
         splitKeyValue(line, key, value, lineStatus);
         nString::trimWhitespace(key, lineStatus);
         nString::trimWhitespace(value, lineStatus);
         if (lineStatus.isNotFatal()) applyEntry(key, value);
      }
   }

   void splitKeyValue(const tCaseInsensitiveBasicString& line, tCaseInsensitiveBasicString& key,
                      tCaseInsensitiveBasicString& value, tStatus2& status) noexcept
   {
      if (status.isFatal()) return;
      const std::u16string_view units = line.units();
      const size_t start = !units.empty() && units[0] == u'=' ? 1 : 0;
      const size_t separator = start < units.size() ? units.find(u'=', start) : std::u16string_view::npos;

      if (separator != std::u16string_view::npos)
      {
         if (!assignPart(key, units.substr(start, separator - start), nOrigin::kSettingKeyNotCopied, status)) return;
         assignPart(value, units.substr(separator + 1), nOrigin::kSettingValueNotCopied, status);
         return;
      }

      // No "=" to split at: no key, so the line matches no entry.
      key.clear();
      assignPart(value, units.substr(start), nOrigin::kSettingLineNotCopied, status);
   }
}
