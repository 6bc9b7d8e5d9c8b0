// Settings of the framework: the system store file, the capture switch and
// the replay of a capture log, from tarvex.json beside tarvex.mnd, changeable
// at run time.
#include "qvsrvru/tarvex/nTarvexSettings.h"

#include <nlohmann/json.hpp>

#include <atomic>

#include "platform/services/tMutex.h"
#include "platform/services/nOSServices.h"
#include "platform/tarvex/nTarvexSettingsInternal.h"
#include "platform/tarvex/store/nStoreFile.h"
#include "qvsrvru/tarvex/nTarvexReplay.h"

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
         nReplay::tOptions replay;      // replay.logPath empty: no replay
      };

      struct tSettings
      {
         nPAL::tMutex mutex;
         bool loaded QV_GUARDED_BY(mutex) = false;
         std::string folder QV_GUARDED_BY(mutex);   // the module's folder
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

      void flushCapture() noexcept
      {
         if (const tCaptureFlush flush = gCaptureFlush.load(std::memory_order_acquire)) flush();
      }
      std::atomic<uint64_t> gStoreGeneration{1};

      // Never destroyed: threads may ask for settings while the process ends.
      tSettings& settings()
      {
         static tSettings* instance = new tSettings();
         return *instance;
      }

      void anchor() noexcept {}

      std::string findModuleFolder()
      {
         char path[1024] = {};
         const uint32_t length = nPAL::nOS::getModuleFileNameOfAddress(reinterpret_cast<const void*>(&anchor), path,
                                                                       sizeof path);
         std::string folder(path, length);
         const size_t separator = folder.find_last_of("/\\");
         if (separator == std::string::npos) return std::string();
         folder.resize(separator + 1);
         return folder;
      }

      bool isAbsolute(const std::string& path)
      {
         if (path.empty()) return false;
         if (path[0] == '/' || path[0] == '\\') return true;
         return path.size() >= 2 && path[1] == ':';
      }

      // Parses a settings file; false (and values untouched) when unreadable.
      bool parseFile(const std::string& path, tValues& values)
      {
         std::string text;
         if (!nStoreFile::readAll(path, text)) return false;
         const nlohmann::json document = nlohmann::json::parse(text, nullptr, false, true);
         if (!document.is_object()) return false;

         const size_t separator = path.find_last_of("/\\");
         const std::string folder = separator == std::string::npos ? std::string() : path.substr(0, separator + 1);

         tValues parsed;
         if (const auto store = document.find("systemStore"); store != document.end() && store->is_string())
         {
            parsed.systemStorePath = resolvePath(folder, store->get<std::string>());
         }
         if (const auto capture = document.find("capture"); capture != document.end() && capture->is_object())
         {
            if (const auto enabled = capture->find("enabled"); enabled != capture->end() && enabled->is_boolean())
            {
               parsed.captureEnabled = enabled->get<bool>();
            }
            if (const auto log = capture->find("logFile"); log != capture->end() && log->is_string())
            {
               parsed.captureLogPath = resolvePath(folder, log->get<std::string>());
            }
         }
         if (const auto replay = document.find("replay"); replay != document.end() && replay->is_object())
         {
            if (const auto log = replay->find("log"); log != replay->end() && log->is_string())
            {
               parsed.replay.logPath = resolvePath(folder, log->get<std::string>());
            }
            if (const auto run = replay->find("run"); run != replay->end() && run->is_number_integer())
            {
               parsed.replay.run = run->get<int32_t>();
            }
            if (const auto strict = replay->find("strict"); strict != replay->end() && strict->is_boolean())
            {
               parsed.replay.strict = strict->get<bool>();
            }
         }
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

      void ensureLoaded(tSettings& s) QV_REQUIRES(s.mutex)
      {
         if (s.loaded) return;
         s.loaded = true;
         s.folder = findModuleFolder();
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

   std::string moduleFolder()
   {
      tSettings& s = settings();
      nPAL::tMutexGuard lock(s.mutex);
      ensureLoaded(s);
      return s.folder;
   }

   void restoreLoadedSettings() noexcept
   {
      try
      {
         tSettings& s = settings();
         nPAL::tMutexGuard lock(s.mutex);
         ensureLoaded(s);
         if (s.current.systemStorePath != s.atLoad.systemStorePath)
         {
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

   void setSystemStorePath(const char* path) noexcept
   {
      try
      {
         tSettings& s = settings();
         nPAL::tMutexGuard lock(s.mutex);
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
      gCaptureEnabled.store(enabled, std::memory_order_relaxed);
      // Capture switched off: every call recorded so far is in the log.
      if (!enabled) flushCapture();
   }

   void setCaptureFlush(tCaptureFlush flush) noexcept
   {
      gCaptureFlush.store(flush, std::memory_order_release);
   }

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
      if (!s.current.captureLogPath.empty()) return s.current.captureLogPath;
      return s.folder + kCaptureLogFileName;
   }

   bool loadSettingsFile(const char* path) noexcept
   {
      try
      {
         nReplay::tOptions replay;
         {
            tSettings& s = settings();
            nPAL::tMutexGuard lock(s.mutex);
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
