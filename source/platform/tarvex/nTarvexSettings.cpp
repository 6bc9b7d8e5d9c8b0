// Settings of the framework: the system store file, the capture switch and
// the replay of a capture log, from tarvex.json in the settings folder
// (beside tarvex.mnd unless QVSRVRU_SETTINGS_DIR names another), changeable
// at run time.
#include "qvsrvru/tarvex/nTarvexSettings.h"

#include <nlohmann/json.hpp>

#include <atomic>

#include "platform/services/nSettingsFiles.h"
#include "platform/services/tMutex.h"
#include "platform/services/tTrace.h"
#include "platform/tarvex/nTarvexSettingsInternal.h"
#include "qvsrvru/tarvex/nTarvexReplay.h"
#include "qvsrvru/tarvex/nTarvexStatusCodes.h"

namespace nTarvex::nSettings
{
   namespace
   {
      constexpr const char* kSettingsFileName = "tarvex.json";
      constexpr const char* kCaptureLogFileName = "tarvex-capture.jsonl";

      // One complete set of settings. A member's initial value is what applies when the file does
      // not name it, so a freshly made tValues is the set of defaults.
      struct tValues
      {
         std::string systemStorePath;
         bool captureEnabled = false;
         std::string captureLogPath;   // empty: the default in the settings folder
         nReplay::tOptions replay;      // replay.logPath empty: no replay
      };

      // current is what the setters change and the path getters read; atLoad keeps the values of
      // the first load, so that restoreLoadedSettings can return to them. Both are touched only
      // under the mutex.
      struct tSettings
      {
         nPAL::tMutex mutex;
         bool loaded QV_GUARDED_BY(mutex) = false;
         std::string folder QV_GUARDED_BY(mutex);   // the settings folder
         tValues current QV_GUARDED_BY(mutex);
         tValues atLoad QV_GUARDED_BY(mutex);
      };

      // Constant-initialised, so it is usable from the loader's hook before
      // the module's other static objects are constructed.
      std::atomic<bool> gCaptureEnabled{false};
      // Counts the settings of the capture log path (see getCaptureLogRevision).
      std::atomic<uint64_t> gCaptureLogRevision{1};
      // What the capture library named to write out the calls it holds.
      std::atomic<tCaptureFlush> gCaptureFlush{nullptr};

      // Called without the settings' mutex held, so that the flush may itself ask for settings
      // such as the log path. With no function set this does nothing.
      void flushCapture() noexcept
      {
         if (const tCaptureFlush flush = gCaptureFlush.load(std::memory_order_acquire)) flush();
      }
      // Raised when the system store path is set or replaced by a different one, so that a reader
      // can compare numbers instead of taking the mutex and comparing paths.
      std::atomic<uint64_t> gStoreGeneration{1};

      // Never destroyed: threads may ask for settings while the process ends.
      tSettings& settings()
      {
         static tSettings* instance = new tSettings();
         return *instance;
      }

      // Serves only for its address, which lies in this module and so tells getFolder which
      // module's folder is meant.
      void anchor() noexcept {}

      std::string findSettingsFolder()
      {
         char folder[1024] = {};
         const uint32_t length =
            nPAL::nSettingsFiles::getFolder(reinterpret_cast<const void*>(&anchor), folder, sizeof folder);
         return std::string(folder, length);
      }

      // Accepts both path styles on any platform: "/a", "\a" and "C:/a" are absolute, "logs/a" is
      // not. Only the colon in second place is tested, so "C:a" counts as absolute too.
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
         // Each entry is judged by itself: one that cannot be used is reported and its default
         // stays, while the others still take effect.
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

      // Reads the replay object into parsed; reports what it cannot use.
      void parseReplay(const nlohmann::json& replay, const std::string& path, const std::string& folder,
                       tValues& parsed)
      {
         if (!replay.is_object())
         {
            report(__LINE__, path, "\"replay\" must be an object; the setting is ignored");
            return;
         }
         for (auto entry = replay.begin(); entry != replay.end(); ++entry)
         {
            std::string log;
            if (entry.key() == "log")
            {
               if (takeString(*entry, path, "replay.log", log)) parsed.replay.logPath = resolvePath(folder, log);
            }
            else if (entry.key() == "run" && entry->is_number_integer())
            {
               parsed.replay.run = entry->get<int32_t>();
            }
            else if (entry.key() == "run")
            {
               report(__LINE__, path, "\"replay.run\" must be a whole number; the last run is replayed");
            }
            else if (entry.key() == "strict" && entry->is_boolean())
            {
               parsed.replay.strict = entry->get<bool>();
            }
            else if (entry.key() == "strict")
            {
               report(__LINE__, path, "\"replay.strict\" must be true or false; the replay goes on past divergences");
            }
            else
            {
               report(__LINE__, path, "unknown setting \"replay." + entry.key() + "\" is ignored");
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
            // The arguments ask for no callback, for exceptions on malformed text and for comments
            // to be skipped, so a settings file may carry comments.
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

         // Relative paths are taken from the folder of this file, not from the working directory.
         // "/etc/q/tarvex.json" gives "/etc/q/" with the separator kept, as resolvePath adds none;
         // a bare "tarvex.json" gives an empty folder, and its paths stay relative.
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
            else if (entry.key() == "replay")
            {
               parseReplay(*entry, path, folder, parsed);
            }
            else
            {
               report(__LINE__, path, "unknown setting \"" + entry.key() + "\" is ignored");
            }
         }
         // Handed over only when the whole document has been read, so an exception on the way
         // leaves values untouched too.
         values = std::move(parsed);
         return true;
      }

      // Starts the replay that settings name, outside the settings' lock (the
      // replay installs a store, whose broker asks the settings). A log that
      // cannot be replayed leaves the framework without replay.
      void startReplay(const nReplay::tOptions& options) noexcept
      {
         if (options.logPath.empty()) return;
         tStatus2 local;
         nReplay::start(options, local);
      }

      // Each function here that takes the mutex calls this first, so the file is read at the first
      // need, whether that is the module's load or an earlier question about a setting.
      void ensureLoaded(tSettings& s) QV_REQUIRES(s.mutex)
      {
         if (s.loaded) return;
         // Set before the work: when a step below throws, later calls do not try again and go on
         // with the values held so far.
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
      // An empty path must stay empty, because it stands for a default or for none; joined, it
      // would become the folder itself. "logs/a.jsonl" in "/etc/q/" gives "/etc/q/logs/a.jsonl".
      if (path.empty() || isAbsolute(path) || folder.empty()) return path;
      return folder + path;
   }

   void loadAtModuleLoad() noexcept
   {
      try
      {
         nReplay::tOptions replay;
         {
            tSettings& s = settings();
            nPAL::tMutexGuard lock(s.mutex);
            ensureLoaded(s);
            replay = s.current.replay;
         }
         startReplay(replay);
      }
      catch (...)
      {
      }
   }

   std::string settingsFolder()
   {
      tSettings& s = settings();
      nPAL::tMutexGuard lock(s.mutex);
      ensureLoaded(s);
      return s.folder;
   }

   // Undoes what the setters and loadSettingsFile changed, from the values kept in memory. It
   // neither starts nor stops a replay.
   void restoreLoadedSettings() noexcept
   {
      try
      {
         tSettings& s = settings();
         nPAL::tMutexGuard lock(s.mutex);
         ensureLoaded(s);
         if (s.current.systemStorePath != s.atLoad.systemStorePath)
         {
            // Raised while the mutex is held: a reader that sees the new number and asks for the
            // path waits until current has been replaced below.
            gStoreGeneration.fetch_add(1, std::memory_order_acq_rel);
         }
         if (s.current.captureLogPath != s.atLoad.captureLogPath)
         {
            gCaptureLogRevision.fetch_add(1, std::memory_order_acq_rel);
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

   // The path is kept as given, without resolvePath; null is stored as an empty path.
   void setSystemStorePath(const char* path) noexcept
   {
      try
      {
         tSettings& s = settings();
         nPAL::tMutexGuard lock(s.mutex);
         // Loading comes first, because a first load after this change would overwrite current and
         // lose it.
         ensureLoaded(s);
         s.current.systemStorePath = path != nullptr ? path : "";
         // Raised even when the path is the same as before, unlike in restoreLoadedSettings and
         // loadSettingsFile, which compare first.
         gStoreGeneration.fetch_add(1, std::memory_order_acq_rel);
      }
      catch (...)
      {
      }
   }

   std::string getSystemStorePath()
   {
      tSettings& s = settings();
      nPAL::tMutexGuard lock(s.mutex);
      ensureLoaded(s);
      return s.current.systemStorePath;
   }

   void setCaptureEnabled(bool enabled) noexcept
   {
      try
      {
         tSettings& s = settings();
         nPAL::tMutexGuard lock(s.mutex);
         ensureLoaded(s);
         s.current.captureEnabled = enabled;
      }
      catch (...)
      {
      }
      // Outside the try block, so the switch takes effect even when the settings could not be
      // loaded. Relaxed order is enough, as the flag announces no other data.
      gCaptureEnabled.store(enabled, std::memory_order_relaxed);
      // Capture switched off: every call recorded so far is in the log.
      if (!enabled) flushCapture();
   }

   void setCaptureFlush(tCaptureFlush flush) noexcept
   {
      // Pairs with the acquire in flushCapture: a thread that sees the function also sees what was
      // written before it was set. Null takes the function away.
      gCaptureFlush.store(flush, std::memory_order_release);
   }

   // Reads one atomic and takes no mutex, so asking often costs little. It does not load the
   // settings: until a first load or a setter has run, it answers false.
   bool isCaptureEnabled() noexcept
   {
      return gCaptureEnabled.load(std::memory_order_relaxed);
   }

   void setCaptureLogPath(const char* path) noexcept
   {
      // The calls recorded so far go to the log they were recorded for.
      flushCapture();
      try
      {
         tSettings& s = settings();
         nPAL::tMutexGuard lock(s.mutex);
         ensureLoaded(s);
         s.current.captureLogPath = path != nullptr ? path : "";
      }
      catch (...)
      {
      }
      // Raised after the new path is in place, so a reader that sees the new number and then asks
      // gets the new path.
      gCaptureLogRevision.fetch_add(1, std::memory_order_acq_rel);
   }

   uint64_t getCaptureLogRevision() noexcept
   {
      return gCaptureLogRevision.load(std::memory_order_acquire);
   }

   std::string getCaptureLogPath()
   {
      tSettings& s = settings();
      nPAL::tMutexGuard lock(s.mutex);
      ensureLoaded(s);
      // The default is formed at each call and not stored, so current keeps an empty path as the
      // sign of no choice. A folder "/etc/q/" gives "/etc/q/tarvex-capture.jsonl".
      if (!s.current.captureLogPath.empty()) return s.current.captureLogPath;
      return s.folder + kCaptureLogFileName;
   }

   // Replaces the settings by those of a file; null or empty names the standard file. True says
   // that the file was read, not that its replay started.
   bool loadSettingsFile(const char* path) noexcept
   {
      try
      {
         nReplay::tOptions replay;
         {
            tSettings& s = settings();
            nPAL::tMutexGuard lock(s.mutex);
            // Fills atLoad from the standard file before another file is read, so
            // restoreLoadedSettings still returns to it.
            ensureLoaded(s);
            const std::string file =
               path != nullptr && path[0] != '\0' ? std::string(path) : s.folder + kSettingsFileName;
            tValues values;
            if (!parseFile(file, values)) return false;
            if (values.systemStorePath != s.current.systemStorePath)
            {
               gStoreGeneration.fetch_add(1, std::memory_order_acq_rel);
            }
            if (values.captureLogPath != s.current.captureLogPath)
            {
               gCaptureLogRevision.fetch_add(1, std::memory_order_acq_rel);
            }
            // The whole set is replaced: a setting the file leaves out goes to its default and
            // does not keep its present value. A file holding only "capture" thus clears a system
            // store path set before.
            s.current = values;
            gCaptureEnabled.store(values.captureEnabled, std::memory_order_relaxed);
            replay = values.replay;
         }
         startReplay(replay);
         return true;
      }
      catch (...)
      {
         return false;
      }
   }
}
