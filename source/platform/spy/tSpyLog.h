// tSpyLog: the capture log of the process. It hands out cookies, keeps the
// calls that are being recorded, and has each ended call written as one line
// to the log file that the framework's settings name.
//
// Recording takes no allocation once running: the log keeps a fixed set of
// call records (kCalls), used again and again. A call takes a free record
// when it begins; when it ends, its record joins the queue of a writer
// thread, which writes the queued lines at least every kWritePeriodMs (and
// sooner when the queue is half full or someone waits for it), flushes the
// file, and gives the records back. When every record is in use (the writer
// cannot keep up, or the file is slow), a call that begins waits for the
// writer to give one back: no call is ever lost, at the price of that wait.
//
// Each time the log is opened (the first line of the process, and again
// after the settings name a log path anew) a run line comes first:
//   {"run":{"process":"qvmonitor","pid":4242,"started":"...Z","version":"19.0.0"}}
// and the calls' "seq" counts from 1 in each run. A log that cannot be
// opened or written is reported once through the platform trace, with its
// path and the reason; its lines are dropped until the path is set again.
//
// When the process ends normally the lines not written yet are written (see
// closeAtExit); calls that end after that are written at once, one by one.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/spy/tSpyCall.h"

namespace nSpyLog
{
   // Indices in the order they were put in, in room reserved once.
   class tIndexQueue
   {
   public:
      void reserve(size_t capacity) { _ring.assign(capacity, 0); }
      void clear() noexcept { _first = _count = 0; }
      bool empty() const noexcept { return _count == 0; }
      size_t size() const noexcept { return _count; }
      uint32_t front() const noexcept { return _ring[_first]; }
      void pop_front() noexcept
      {
         _first = (_first + 1) % _ring.size();
         --_count;
      }
      // There is room for every record, so this never fails.
      void push_back(uint32_t index) noexcept
      {
         _ring[(_first + _count) % _ring.size()] = index;
         ++_count;
      }

   private:
      std::vector<uint32_t> _ring;
      size_t _first = 0;
      size_t _count = 0;
   };

   class tSpyLog
   {
   public:
      static constexpr uint32_t kCalls = 2048;
      static constexpr uint32_t kWritePeriodMs = 20;

      static tSpyLog& getInstance();

      // 0 when the call cannot be recorded.
      uint32_t beginCall(const char* functionName);
      void addRecord(uint32_t cookie, bool result, uint32_t position, const void* address, uint32_t elementSize,
                     uint32_t totalSize, const char* name, uint32_t typeCode);
      void setReturnValue(uint32_t cookie, int32_t value, bool success);
      // Queues the call's line and forgets the cookie; resultCount 0 marks a
      // call that ended without its results.
      void endCall(uint32_t cookie, uint32_t resultCount);

      // Returns once every call that ended before is in the file (at most
      // after 10 s).
      void flush();
      // At the end of the process: writes what is queued and from then on
      // writes each call as it ends. The writer thread may already be gone
      // (Windows ends the other threads first), so this does not wait for it
      // beyond a bounded time.
      void closeAtExit() noexcept;

   private:
      tSpyLog() = default;
      ~tSpyLog() = delete;

      tSpyCall* callOf(uint32_t cookie) noexcept;
      // Under _lock: the records and the writer, on first use.
      void startLocked();
      void writerLoop();
      // Renders and writes the calls of the given records, in order; under _fileLock.
      void writeCalls(const uint32_t* indices, size_t count) noexcept;
      bool openLog(uint64_t revision) noexcept;
      // Closes the log while capture is off, so that others may move or
      // delete it (a Windows file open for writing cannot be deleted); the
      // next call of the same run opens it again and goes on.
      void closeWhileOff() noexcept;
      // Adds the line that opens a run (process, pid, start, version) to _out.
      void appendRunLine();
      void reportFailure(const char* what, int error) noexcept;
      void writeOut() noexcept;

      std::mutex _lock;
      std::condition_variable _writerWake;   // the writer has work, or is to end
      std::condition_variable _changed;      // records were given back, or lines written
      bool _started = false;                 // guarded by _lock
      bool _exiting = false;                 // guarded by _lock
      bool _flushWanted = false;             // guarded by _lock
      uint32_t _waitingForRecords = 0;       // guarded by _lock
      std::vector<tSpyCall> _calls;          // guarded by _lock while free or queued; the caller's while in a call
      std::vector<uint32_t> _uses;           // guarded by _lock; how often each record was taken
      tIndexQueue _free;                     // guarded by _lock; the oldest given back is used first
      std::vector<uint32_t> _queue;          // guarded by _lock; ended calls, oldest first
      uint64_t _ended = 0;                   // guarded by _lock
      uint64_t _written = 0;                 // guarded by _lock
      uint64_t _sequenceRevision = 0;        // guarded by _lock; the log revision that _sequence counts for
      uint32_t _sequence = 0;                // guarded by _lock
      std::string _runPath;                  // guarded by _lock; the log of that revision
      std::thread _writer;

      std::mutex _fileLock;
      std::FILE* _file = nullptr;            // guarded by _fileLock
      uint64_t _fileRevision = 0;            // guarded by _fileLock
      std::string _filePath;                 // guarded by _fileLock
      std::string _writePath;                // guarded by _fileLock; _runPath when the calls were taken
      uint64_t _writePathRevision = 0;       // guarded by _fileLock
      bool _failureReported = false;         // guarded by _fileLock
      bool _closedWhileOff = false;          // guarded by _fileLock; _file closed by a capture switched off
      std::string _out;                      // guarded by _fileLock; lines not written yet
      std::vector<uint32_t> _order;          // guarded by _fileLock
      std::vector<uint32_t> _batch;          // the writer's
   };
}
