// Settings of the framework: the system store file and the capture switch,
// from tarvex.json in the settings folder (beside tarvex.mnd unless
// QVSRVRU_SETTINGS_DIR names another), changeable at run time.
#include "qvsrvru/tarvex/nTarvexSettings.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>

#include "platform/services/nSettingsFiles.h"
#include "platform/services/tTrace.h"
#include "platform/tarvex/nTarvexSettingsInternal.h"
#include "qvsrvru/tarvex/nTarvexStatusCodes.h"

namespace nTarvex::nSettings
{
   namespace
   {
      constexpr const char* kSettingsFileName = "tarvex.json";
      constexpr const char* kCaptureLogFileName = "tarvex-capture.jsonl";

      struct tValues
      {
         std::string systemStorePath;
         bool captureEnabled = false;
         std::string captureLogPath;   // empty: the default beside the module
      };

      struct tSettings
      {
         std::mutex mutex;
         bool loaded = false;             // guarded by mutex
         std::string folder;              // guarded by mutex; the settings folder
         tValues current;                 // guarded by mutex
         tValues atLoad;                  // guarded by mutex
      };

      // Constant-initialised, so it is usable from the loader's hook before
      // the module's other static objects are constructed.
      std::atomic<bool> gCaptureEnabled{false};
      std::atomic<uint64_t> gStoreGeneration{1};

      // Never destroyed: threads may ask for settings while the process ends.
      tSettings& settings()
      {
         static tSettings* instance = new tSettings();
         return *instance;
      }

      void anchor() noexcept {}

      std::string findSettingsFolder()
      {
         char folder[1024] = {};
         const uint32_t length =
            nPAL::nSettingsFiles::getFolder(reinterpret_cast<const void*>(&anchor), folder, sizeof folder);
         return std::string(folder, length);
      }

      bool isAbsolute(const std::string& path)
      {
         if (path.empty()) return false;
         if (path[0] == '/' || path[0] == '\\') return true;
         return path.size() >= 2 && path[1] == ':';
      }

      // A problem with the settings file, in the trace: the file's path, what
      // is wrong and what happens instead.
      void report(int32_t line, const std::string& path, const std::string& problem) noexcept
      {
         nPAL::tTrace::getInstance()
            .putPrefix(kComponent, "nTarvexSettings", line)
            .putf("%s: %s", path.c_str(), problem.c_str())
            .endl();
      }

      // A string value of the file; reports any other type.
      bool takeString(const nlohmann::json& value, const std::string& path, const char* key, std::string& out)
      {
         if (value.is_string())
         {
            out = value.get<std::string>();
            return true;
         }
         report(__LINE__, path, std::string("\"") + key + "\" must be a string; the setting is ignored");
         return false;
      }

      // Reads the capture object into parsed; reports what it cannot use.
      void parseCapture(const nlohmann::json& capture, const std::string& path, const std::string& folder,
                        tValues& parsed)
      {
         if (!capture.is_object())
         {
            report(__LINE__, path, "\"capture\" must be an object; the setting is ignored");
            return;
         }
         for (auto entry = capture.begin(); entry != capture.end(); ++entry)
         {
            std::string logFile;
            if (entry.key() == "enabled" && entry->is_boolean())
            {
               parsed.captureEnabled = entry->get<bool>();
            }
            else if (entry.key() == "enabled")
            {
               report(__LINE__, path, "\"capture.enabled\" must be true or false; capture stays off");
            }
            else if (entry.key() == "logFile")
            {
               if (takeString(*entry, path, "capture.logFile", logFile)) parsed.captureLogPath = resolvePath(folder, logFile);
            }
            else
            {
               report(__LINE__, path, "unknown setting \"capture." + entry.key() + "\" is ignored");
            }
         }
      }

      // Parses a settings file; false (and values untouched) when it is
      // missing, unreadable or no JSON object. Every problem but a missing
      // file is reported.
      bool parseFile(const std::string& path, tValues& values)
      {
         std::string text;
         std::string reason;
         const auto read = nPAL::nSettingsFiles::readText(path, text, reason);
         if (read == nPAL::nSettingsFiles::tReadResult::kMissing) return false;
         if (read == nPAL::nSettingsFiles::tReadResult::kUnreadable)
         {
            report(__LINE__, path, "cannot be read (" + reason + "); the defaults apply");
            return false;
         }
         nlohmann::json document;
         try
         {
            document = nlohmann::json::parse(text, nullptr, true, true);
         }
         catch (const nlohmann::json::parse_error& error)
         {
            report(__LINE__, path, std::string("is not valid JSON (") + error.what() + "); the defaults apply");
            return false;
         }
         if (!document.is_object())
         {
            report(__LINE__, path, "must hold a JSON object; the defaults apply");
            return false;
         }

         const size_t separator = path.find_last_of("/\\");
         const std::string folder = separator == std::string::npos ? std::string() : path.substr(0, separator + 1);

         tValues parsed;
         for (auto entry = document.begin(); entry != document.end(); ++entry)
         {
            std::string store;
            if (entry.key() == "systemStore")
            {
               if (takeString(*entry, path, "systemStore", store)) parsed.systemStorePath = resolvePath(folder, store);
            }
            else if (entry.key() == "capture")
            {
               parseCapture(*entry, path, folder, parsed);
            }
            else
            {
               report(__LINE__, path, "unknown setting \"" + entry.key() + "\" is ignored");
            }
         }
         values = std::move(parsed);
         return true;
      }

      void ensureLoaded(tSettings& s)
      {
         if (s.loaded) return;
         s.loaded = true;
         s.folder = findSettingsFolder();
         tValues values;
         if (!s.folder.empty()) parseFile(s.folder + kSettingsFileName, values);
         s.current = values;
         s.atLoad = values;
         gCaptureEnabled.store(values.captureEnabled, std::memory_order_relaxed);
      }
   }

   std::string resolvePath(const std::string& folder, const std::string& path)
   {
      if (path.empty() || isAbsolute(path) || folder.empty()) return path;
      return folder + path;
   }

   void loadAtModuleLoad() noexcept
   {
      try
      {
         tSettings& s = settings();
         std::lock_guard<std::mutex> lock(s.mutex);
         ensureLoaded(s);
      }
      catch (...)
      {
      }
   }

   std::string settingsFolder()
   {
      tSettings& s = settings();
      std::lock_guard<std::mutex> lock(s.mutex);
      ensureLoaded(s);
      return s.folder;
   }

   void restoreLoadedSettings() noexcept
   {
      try
      {
         tSettings& s = settings();
         std::lock_guard<std::mutex> lock(s.mutex);
         ensureLoaded(s);
         if (s.current.systemStorePath != s.atLoad.systemStorePath)
         {
            gStoreGeneration.fetch_add(1, std::memory_order_acq_rel);
         }
         s.current = s.atLoad;
         gCaptureEnabled.store(s.current.captureEnabled, std::memory_order_relaxed);
      }
      catch (...)
      {
      }
   }

   uint64_t systemStoreGeneration() noexcept
   {
      return gStoreGeneration.load(std::memory_order_acquire);
   }

   void setSystemStorePath(const char* path) noexcept
   {
      try
      {
         tSettings& s = settings();
         std::lock_guard<std::mutex> lock(s.mutex);
         ensureLoaded(s);
         s.current.systemStorePath = path != nullptr ? path : "";
         gStoreGeneration.fetch_add(1, std::memory_order_acq_rel);
      }
      catch (...)
      {
      }
   }

   std::string getSystemStorePath()
   {
      tSettings& s = settings();
      std::lock_guard<std::mutex> lock(s.mutex);
      ensureLoaded(s);
      return s.current.systemStorePath;
   }

   void setCaptureEnabled(bool enabled) noexcept
   {
      try
      {
         tSettings& s = settings();
         std::lock_guard<std::mutex> lock(s.mutex);
         ensureLoaded(s);
         s.current.captureEnabled = enabled;
      }
      catch (...)
      {
      }
      gCaptureEnabled.store(enabled, std::memory_order_relaxed);
   }

   bool isCaptureEnabled() noexcept
   {
      return gCaptureEnabled.load(std::memory_order_relaxed);
   }

   void setCaptureLogPath(const char* path) noexcept
   {
      try
      {
         tSettings& s = settings();
         std::lock_guard<std::mutex> lock(s.mutex);
         ensureLoaded(s);
         s.current.captureLogPath = path != nullptr ? path : "";
      }
      catch (...)
      {
      }
   }

   std::string getCaptureLogPath()
   {
      tSettings& s = settings();
      std::lock_guard<std::mutex> lock(s.mutex);
      ensureLoaded(s);
      if (!s.current.captureLogPath.empty()) return s.current.captureLogPath;
      return s.folder + kCaptureLogFileName;
   }

   bool loadSettingsFile(const char* path) noexcept
   {
      try
      {
         tSettings& s = settings();
         std::lock_guard<std::mutex> lock(s.mutex);
         ensureLoaded(s);
         const std::string file = path != nullptr && path[0] != '\0' ? std::string(path) : s.folder + kSettingsFileName;
         tValues values;
         if (!parseFile(file, values)) return false;
         if (values.systemStorePath != s.current.systemStorePath)
         {
            gStoreGeneration.fetch_add(1, std::memory_order_acq_rel);
         }
         s.current = values;
         gCaptureEnabled.store(values.captureEnabled, std::memory_order_relaxed);
         return true;
      }
      catch (...)
      {
         return false;
      }
   }
}
