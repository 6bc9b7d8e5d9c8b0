#include "platform/spy/tSpyLog.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <utility>

#include "qvsrvru/tarvex/nTarvexSettings.h"

namespace nSpyLog
{
   namespace
   {
      // Threads are numbered in the order in which they first record a call.
      uint32_t currentThreadNumber() noexcept
      {
         static std::atomic<uint32_t> lastNumber{0};
         thread_local const uint32_t number = lastNumber.fetch_add(1, std::memory_order_relaxed) + 1;
         return number;
      }

      // The wall-clock time in UTC as "YYYY-MM-DDThh:mm:ss.uuuuuuZ".
      std::string currentTime()
      {
         using namespace std::chrono;
         const auto now = time_point_cast<microseconds>(system_clock::now());
         const auto days = floor<std::chrono::days>(now);
         const year_month_day date{days};
         const hh_mm_ss<microseconds> time{now - days};
         char text[40];
         std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%06lldZ", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                       static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                       static_cast<int>(time.seconds().count()),
                       static_cast<long long>(time.subseconds().count()));
         return text;
      }
   }

   tSpyLog& tSpyLog::getInstance()
   {
      // Never destroyed: a wrapper may still record on another thread while
      // the process ends. Every line is flushed when written.
      static tSpyLog* const log = new tSpyLog();
      return *log;
   }

   uint32_t tSpyLog::beginCall(const char* functionName)
   {
      std::string name = functionName != nullptr ? functionName : "";
      std::string time = currentTime();
      const uint32_t thread = currentThreadNumber();
      std::lock_guard<std::mutex> guard(_callsLock);
      uint32_t cookie = ++_lastCookie;
      if (cookie == 0) cookie = ++_lastCookie;   // 0 means "not recorded"
      _calls[cookie] = std::make_unique<tSpyCall>(cookie, std::move(name), std::move(time), thread);
      return cookie;
   }

   void tSpyLog::addParameter(uint32_t cookie, tSpyCall::tRecord record)
   {
      std::lock_guard<std::mutex> guard(_callsLock);
      const auto found = _calls.find(cookie);
      if (found != _calls.end()) found->second->addParameter(std::move(record));
   }

   void tSpyLog::addResult(uint32_t cookie, tSpyCall::tRecord record)
   {
      std::lock_guard<std::mutex> guard(_callsLock);
      const auto found = _calls.find(cookie);
      if (found != _calls.end()) found->second->addResult(std::move(record));
   }

   void tSpyLog::setReturnValue(uint32_t cookie, int32_t value, bool success)
   {
      std::lock_guard<std::mutex> guard(_callsLock);
      const auto found = _calls.find(cookie);
      if (found != _calls.end()) found->second->setReturnValue(value, success);
   }

   void tSpyLog::endCall(uint32_t cookie, uint32_t resultCount)
   {
      std::unique_ptr<tSpyCall> call;
      {
         std::lock_guard<std::mutex> guard(_callsLock);
         const auto found = _calls.find(cookie);
         if (found == _calls.end()) return;
         call = std::move(found->second);
         _calls.erase(found);
      }
      writeLine(call->render(resultCount != 0));
   }

   void tSpyLog::writeLine(const std::string& line)
   {
      const std::string path = nTarvex::nSettings::getCaptureLogPath();
      std::lock_guard<std::mutex> guard(_fileLock);
      if (_file == nullptr || path != _filePath)
      {
         if (_file != nullptr) std::fclose(_file);
         _filePath = path;
         _file = path.empty() ? nullptr : std::fopen(path.c_str(), "ab");
      }
      if (_file == nullptr) return;
      std::fwrite(line.data(), 1, line.size(), _file);
      std::fputc('\n', _file);
      // Each call is in the file as soon as it ended, also when the process
      // dies right after.
      std::fflush(_file);
   }
}
