// tSpyLog: the capture log of the process. It hands out cookies, keeps the
// calls that are being recorded, and appends each ended call as one line to
// the log file that the framework's settings name (the file is opened on the
// first line and opened again when the setting changes). Calls from many
// threads may be recorded at once; each has its own cookie.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/spy/tSpyCall.h"

namespace nSpyLog
{
   class tSpyLog
   {
   public:
      static tSpyLog& getInstance();

      // 0 when the call cannot be recorded.
      uint32_t beginCall(const char* functionName);
      void addParameter(uint32_t cookie, tSpyCall::tRecord record);
      void addResult(uint32_t cookie, tSpyCall::tRecord record);
      void setReturnValue(uint32_t cookie, int32_t value, bool success);
      // Writes the call's line and forgets the cookie; resultCount 0 marks a
      // call that ended without its results.
      void endCall(uint32_t cookie, uint32_t resultCount);

   private:
      tSpyLog() = default;
      ~tSpyLog() = delete;

      void writeLine(const std::string& line);

      std::mutex _callsLock;
      uint32_t _lastCookie = 0;                                // guarded by _callsLock
      std::map<uint32_t, std::unique_ptr<tSpyCall>> _calls;   // guarded by _callsLock

      std::mutex _fileLock;
      std::FILE* _file = nullptr;   // guarded by _fileLock
      std::string _filePath;        // guarded by _fileLock
   };
}
