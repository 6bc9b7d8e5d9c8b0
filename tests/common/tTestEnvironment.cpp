#include "common/tTestEnvironment.h"

#include "platform/services/iClock.h"
#include "platform/services/iSync.h"
#include "platform/services/iThread.h"
#include "platform/services/nPALMemory.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <random>

namespace nQVTest
{
   namespace
   {
      std::atomic<uint32_t> gTemporaryCounter{0};

      uint64_t processNumber()
      {
         // Drawn once, at first use; the static's initialisation is thread-safe, so all callers in
         // the process see one number.
         static const uint64_t number = [] {
            std::random_device device;
            return (uint64_t{device()} << 32) ^ device();
         }();
         return number;
      }

      void disarmFaults()
      {
         nPAL::nTesting::cancelAllocationFailure();
         nPAL::nTesting::failSyncAcquisitions(0, nPAL::kStatusSyncNotAcquired, true);
         nPAL::nTesting::failSyncAcquisitions(0, nPAL::kStatusSyncNotAcquired, false);
         nPAL::nTesting::failThreadCreations(0);
      }
   }

   void tTestEnvironment::TearDown()
   {
      disarmFaults();
   }

   tFaultGuard::~tFaultGuard()
   {
      disarmFaults();
   }

   std::string processUniqueSuffix()
   {
      return std::to_string(processNumber());
   }

   std::string uniqueTemporaryPath(const std::string& stem, const std::string& extension)
   {
      // The process number keeps parallel test runs apart and the counter separates calls within
      // one: the first path ends in -0, the next in -1, before the extension.
      return testing::TempDir() + stem + "-" + std::to_string(processNumber()) + "-" +
             std::to_string(gTemporaryCounter.fetch_add(1)) + extension;
   }

   tScratchFile::tScratchFile(const std::string& stem, const std::string& extension, const std::string& text)
      : _path(uniqueTemporaryPath(stem, extension))
   {
      // The unnamed stream closes at the end of this statement, so the text is written out before
      // a test opens the path.
      std::ofstream(_path, std::ios::binary | std::ios::trunc) << text;
   }

   tScratchFile::~tScratchFile()
   {
      std::remove(_path.c_str());
   }

   tCapturedTrace::tCapturedTrace()
   {
      nPAL::tTrace::setSink(this);
   }

   tCapturedTrace::~tCapturedTrace()
   {
      nPAL::tTrace::setSink(nullptr);
   }

   void tCapturedTrace::writeLine(const char* line) noexcept
   {
      nPAL::tMutexGuard guard(_mutex);
      _lines.emplace_back(line);
   }

   std::vector<std::string> tCapturedTrace::lines()
   {
      // Returns a copy, which stays valid while other threads add lines.
      nPAL::tMutexGuard guard(_mutex);
      return _lines;
   }

   tCapturedEventLog::tCapturedEventLog()
   {
      nPAL::nOS::nTesting::setEventLogSink(this);
   }

   tCapturedEventLog::~tCapturedEventLog()
   {
      nPAL::nOS::nTesting::setEventLogSink(nullptr);
   }

   void tCapturedEventLog::write(const char* message) noexcept
   {
      nPAL::tMutexGuard guard(_mutex);
      _messages.emplace_back(message);
   }

   std::vector<std::string> tCapturedEventLog::messages()
   {
      nPAL::tMutexGuard guard(_mutex);
      return _messages;
   }

   tScopedManualClock::tScopedManualClock()
   {
      nPAL::setClock(&_clock);
   }

   tScopedManualClock::~tScopedManualClock()
   {
      nPAL::setClock(nullptr);
   }
}
