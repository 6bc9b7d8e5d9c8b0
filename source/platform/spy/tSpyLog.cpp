#include "platform/spy/tSpyLog.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/services/nOSServices.h"
#include "platform/services/tTrace.h"
#include "platform/spy/nSpyJson.h"
#include "platform/spy/nSpyProcess.h"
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

      int64_t nowMicroseconds() noexcept
      {
         using namespace std::chrono;
         return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
      }

      // Ends the log when the module's static objects go (a normal end of
      // the process, or the module being unloaded).
      struct tCloseAtExit
      {
         ~tCloseAtExit() { tSpyLog::getInstance().closeAtExit(); }
      } gCloseAtExit;

      // A lock that an ending process takes only if it can within a bounded
      // time: at that point the thread that held it may have been ended.
      bool lockWithin(std::mutex& lock, int milliseconds) noexcept
      {
         for (int i = 0; i < milliseconds; ++i)
         {
            if (lock.try_lock()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
         }
         return lock.try_lock();
      }

      // The records handed out carry their place in the set in their cookie,
      // and how often that place was used, so that a stale cookie is known.
      uint32_t cookieOf(uint32_t index, uint32_t uses) noexcept
      {
         return 1 + index + tSpyLog::kCalls * (uses & 0xFFFFFu);
      }
   }

   tSpyLog& tSpyLog::getInstance()
   {
      // Never destroyed: a wrapper may still record on another thread while
      // the process ends.
      static tSpyLog* const log = new tSpyLog();
      return *log;
   }

   void tSpyLog::startLocked()
   {
      if (_started) return;
      _calls.resize(kCalls);
      for (tSpyCall& call : _calls) call.prepare();
      _uses.assign(kCalls, 0);
      _free.clear();
      _free.reserve(kCalls);
      for (uint32_t i = 0; i < kCalls; ++i) _free.push_back(i);
      _queue.reserve(kCalls);
      _batch.reserve(kCalls);
      _writer = std::thread([this] { writerLoop(); });
      _started = true;
      // Switching capture off, or to another log, waits until the log holds
      // every call recorded before.
      nTarvex::nSettings::setCaptureFlush([] {
         try
         {
            tSpyLog::getInstance().flush();
         }
         catch (...)
         {
         }
      });
   }

   tSpyCall* tSpyLog::callOf(uint32_t cookie) noexcept
   {
      if (cookie == 0 || !_started) return nullptr;
      tSpyCall& call = _calls[(cookie - 1) % kCalls];
      return call.cookie() == cookie ? &call : nullptr;
   }

   uint32_t tSpyLog::beginCall(const char* functionName)
   {
      const int64_t now = nowMicroseconds();
      const uint32_t thread = currentThreadNumber();
      const uint64_t revision = nTarvex::nSettings::getCaptureLogRevision();
      std::unique_lock<std::mutex> lock(_lock);
      startLocked();
      if (_free.empty())
      {
         // Every record waits for the writer: so does this call.
         ++_waitingForRecords;
         _writerWake.notify_one();
         _changed.wait(lock, [this] { return !_free.empty(); });
         --_waitingForRecords;
      }
      if (revision != _sequenceRevision)
      {
         // A new run: the calls count from 1 again, and go to the log the
         // settings name now.
         _runPath = nTarvex::nSettings::getCaptureLogPath();
         _sequenceRevision = revision;
         _sequence = 0;
      }
      const uint32_t sequence = ++_sequence;
      const uint32_t index = _free.front();
      _free.pop_front();
      const uint32_t cookie = cookieOf(index, ++_uses[index]);
      tSpyCall& call = _calls[index];
      lock.unlock();
      try
      {
         call.begin(cookie, functionName, now, thread, sequence, revision);
      }
      catch (...)
      {
         call.end(false);
         std::lock_guard<std::mutex> relock(_lock);
         _free.push_back(index);
         throw;
      }
      return cookie;
   }

   void tSpyLog::addRecord(uint32_t cookie, bool result, uint32_t position, const void* address, uint32_t elementSize,
                           uint32_t totalSize, const char* name, uint32_t typeCode)
   {
      // The record belongs to the caller's call until it ends: no lock.
      if (tSpyCall* call = callOf(cookie)) call->addRecord(result, position, address, elementSize, totalSize, name, typeCode);
   }

   void tSpyLog::setReturnValue(uint32_t cookie, int32_t value, bool success)
   {
      if (tSpyCall* call = callOf(cookie)) call->setReturnValue(value, success);
   }

   void tSpyLog::endCall(uint32_t cookie, uint32_t resultCount)
   {
      tSpyCall* call = callOf(cookie);
      if (call == nullptr) return;
      call->end(resultCount != 0);
      const auto index = static_cast<uint32_t>(call - _calls.data());
      std::unique_lock<std::mutex> lock(_lock);
      if (_exiting)
      {
         const std::string runPath = _runPath;
         const uint64_t runRevision = _sequenceRevision;
         lock.unlock();
         if (lockWithin(_fileLock, 1000))
         {
            _writePath = runPath;
            _writePathRevision = runRevision;
            writeCalls(&index, 1);
            _fileLock.unlock();
         }
         lock.lock();
         _free.push_back(index);
         _changed.notify_all();
         return;
      }
      _queue.push_back(index);   // reserved for every record: cannot throw
      ++_ended;
      if (_queue.size() >= kCalls / 2) _writerWake.notify_one();
   }

   void tSpyLog::flush()
   {
      std::unique_lock<std::mutex> lock(_lock);
      if (!_started || _exiting) return;
      const uint64_t target = _ended;
      _flushWanted = true;
      _writerWake.notify_one();
      _changed.wait_for(lock, std::chrono::seconds(10), [&] { return _written >= target || _exiting; });
      if (_written >= target && !_exiting && !nTarvex::nSettings::isCaptureEnabled())
      {
         lock.unlock();
         closeWhileOff();
      }
   }

   void tSpyLog::closeWhileOff() noexcept
   {
      std::lock_guard<std::mutex> file(_fileLock);
      if (_file == nullptr) return;
      std::fclose(_file);
      _file = nullptr;
      _closedWhileOff = true;
   }

   void tSpyLog::writerLoop()
   {
      std::unique_lock<std::mutex> lock(_lock);
      for (;;)
      {
         _writerWake.wait_for(lock, std::chrono::milliseconds(kWritePeriodMs), [this] {
            // Callers waiting for records are helped only by written lines.
            return _exiting || _flushWanted || _queue.size() >= kCalls / 2 || (_waitingForRecords != 0 && !_queue.empty());
         });
         if (_exiting) return;
         _flushWanted = false;
         if (_queue.empty())
         {
            _changed.notify_all();
            continue;
         }
         _batch.assign(_queue.begin(), _queue.end());   // reserved: cannot throw
         _queue.clear();
         const uint64_t target = _ended;
         {
            std::lock_guard<std::mutex> file(_fileLock);
            try
            {
               // Allocates only when the path grew.
               _writePath = _runPath;
               _writePathRevision = _sequenceRevision;
            }
            catch (...)
            {
               _writePath.clear();
            }
         }
         lock.unlock();
         {
            std::lock_guard<std::mutex> file(_fileLock);
            writeCalls(_batch.data(), _batch.size());
         }
         lock.lock();
         for (uint32_t index : _batch) _free.push_back(index);
         _written = target;
         _changed.notify_all();
      }
   }

   void tSpyLog::closeAtExit() noexcept
   {
      if (!lockWithin(_lock, 1000)) return;
      if (!_started || _exiting)
      {
         _exiting = true;
         _lock.unlock();
         return;
      }
      _exiting = true;
      std::vector<uint32_t> queued;
      queued.swap(_queue);
      std::string runPath;
      try
      {
         runPath = _runPath;
      }
      catch (...)
      {
      }
      const uint64_t runRevision = _sequenceRevision;
      _writerWake.notify_all();
      _lock.unlock();
      // The writer, if it still runs, finishes the lines it took first.
      if (lockWithin(_fileLock, 1000))
      {
         _writePath.swap(runPath);
         _writePathRevision = runRevision;
         writeCalls(queued.data(), queued.size());
         _fileLock.unlock();
      }
      if (lockWithin(_lock, 1000))
      {
         for (uint32_t index : queued) _free.push_back(index);
         _changed.notify_all();
         _lock.unlock();
      }
      nTarvex::nSettings::setCaptureFlush(nullptr);
      // The writer thread ends by itself (or has been ended); it is not
      // waited for, and the log is never destroyed.
      if (_writer.joinable()) _writer.detach();
   }

   void tSpyLog::reportFailure(const char* what, int error) noexcept
   {
      if (_failureReported) return;
      _failureReported = true;
      nPAL::tTrace::getInstance()
         .putPrefix("QvSpyLog", "tSpyLog", __LINE__)
         .putf("The capture log %s cannot be %s: %s. Its calls are not recorded until the log path is set again.",
               _filePath.c_str(), what, std::strerror(error));
      nPAL::tTrace::getInstance().endl();
   }

   bool tSpyLog::openLog(uint64_t revision) noexcept
   {
      if (_file != nullptr) std::fclose(_file);
      _file = nullptr;
      _closedWhileOff = false;
      _fileRevision = revision;
      _failureReported = false;
      try
      {
         // The path of the run, when it is the run of the last calls taken.
         _filePath = revision == _writePathRevision ? _writePath : nTarvex::nSettings::getCaptureLogPath();
      }
      catch (...)
      {
         _filePath.clear();
      }
      errno = 0;
      _file = _filePath.empty() ? nullptr : std::fopen(_filePath.c_str(), "ab");
      if (_file == nullptr)
      {
         reportFailure("opened", errno != 0 ? errno : ENOENT);
         return false;
      }
      appendRunLine();
      return true;
   }

   void tSpyLog::appendRunLine()
   {
      char path[1024];
      const uint32_t length = nPAL::nOS::getModuleFileName(nullptr, path, sizeof path);
      const char* name = path;
      for (uint32_t i = 0; i < length && i < sizeof path; ++i)
      {
         if (path[i] == '/' || path[i] == '\\') name = path + i + 1;
      }
      _out += "{\"run\":{\"process\":";
      nJson::appendString(_out, length != 0 ? std::string_view(name) : std::string_view());
      _out += ",\"pid\":";
      nJson::appendUnsigned(_out, nProcess::currentId());
      _out += ",\"started\":\"";
      appendTime(_out, nowMicroseconds());
      _out += "\",\"version\":";
      nJson::appendString(_out, QVSPY_VERSION);
      _out += "}}\n";
   }

   void tSpyLog::writeOut() noexcept
   {
      if (_file != nullptr && !_out.empty())
      {
         errno = 0;
         if (std::fwrite(_out.data(), 1, _out.size(), _file) != _out.size() || std::fflush(_file) != 0)
         {
            reportFailure("written", errno != 0 ? errno : EIO);
         }
      }
      _out.clear();
   }

   void tSpyLog::writeCalls(const uint32_t* indices, size_t count) noexcept
   {
      try
      {
         for (size_t i = 0; i < count; ++i)
         {
            const tSpyCall& call = _calls[indices[i]];
            // A call that began after the log path was set anew opens the log
            // again, as a new run; one that began before goes where the log is.
            if (call.logRevision() > _fileRevision)
            {
               writeOut();
               openLog(call.logRevision());
            }
            else if (_closedWhileOff)
            {
               // The same run, after capture was off: no new run line.
               _closedWhileOff = false;
               errno = 0;
               _file = std::fopen(_filePath.c_str(), "ab");
               if (_file == nullptr) reportFailure("opened", errno != 0 ? errno : ENOENT);
               // A log deleted meanwhile begins again with the run line.
               else if (std::fseek(_file, 0, SEEK_END) == 0 && std::ftell(_file) == 0) appendRunLine();
            }
            if (_file == nullptr) continue;
            call.render(_out, _order);
            _out += '\n';
            if (_out.size() >= (1u << 16)) writeOut();
         }
      }
      catch (...)
      {
         // Out of memory: what fitted is written, the rest of the batch is lost.
      }
      writeOut();
   }
}
