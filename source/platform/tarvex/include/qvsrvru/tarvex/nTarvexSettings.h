// Settings of the driver framework. They come from the settings file
// tarvex.json when the module is loaded, and a host or a test may change them
// at run time through these functions. The file is looked for in the settings
// folder: beside tarvex.mnd, or the folder the environment variable
// QVSRVRU_SETTINGS_DIR names. A file that cannot be read or parsed, and every
// key or value it cannot use, is reported once in the platform's trace with
// the file's path.
//
//   {
//     "systemStore": "path of the system store file (absent: the embedded default store)",
//     "capture": { "enabled": false, "logFile": "path of the capture log" },
//     "replay": { "log": "path of a capture log to replay", "run": 2, "strict": false }
//   }
//
// "replay" is off unless it names a log; the replay starts when the file is
// read (nTarvexReplay.h).
#pragma once

#include <cstdint>
#include <string>

#include "qvsrvru/tarvex/tarvexExport.h"

namespace nTarvex::nSettings
{
   // The system store file; an empty path selects the embedded default store.
   TARVEX_API void setSystemStorePath(const char* path) noexcept;
   TARVEX_API std::string getSystemStorePath();

   // Switching capture off returns once every call recorded so far is in
   // the log; so does setting the log path, before it changes.
   TARVEX_API void setCaptureEnabled(bool enabled) noexcept;
   TARVEX_API bool isCaptureEnabled() noexcept;
   TARVEX_API void setCaptureLogPath(const char* path) noexcept;
   // The capture library names here the function that writes out the calls
   // it holds (null: none); the two functions above call it.
   using tCaptureFlush = void (*)();
   TARVEX_API void setCaptureFlush(tCaptureFlush flush) noexcept;
   // Defaults to tarvex-capture.jsonl in the settings folder.
   TARVEX_API std::string getCaptureLogPath();
   // A number that changes each time the capture log path is set (also to
   // the same path) or a settings file changes it: the capture library opens
   // the log again, as a new run, when it changes.
   TARVEX_API uint64_t getCaptureLogRevision() noexcept;

   // Reads the settings file again (or another one); false when it is
   // missing, cannot be read or holds no JSON object.
   TARVEX_API bool loadSettingsFile(const char* path) noexcept;
}
