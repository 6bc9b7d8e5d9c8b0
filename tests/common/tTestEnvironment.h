// Helpers shared by the tests: a trace sink that collects lines, an event log
// sink, a scoped manual clock, and a check that every armed fault was
// cancelled between tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/services/nOSServices.h"
#include "platform/services/nPALMemoryTesting.h"
#include "platform/services/tManualClock.h"
#include "platform/services/tMutex.h"
#include "platform/services/tTrace.h"

namespace nQVTest
{
   // Cancels the allocation, lock and thread faults a test may have left armed.
   class tTestEnvironment : public testing::Environment
   {
   public:
      void TearDown() override;
   };

   // Collects the trace lines written while it is installed.
   class tCapturedTrace : public nPAL::iTraceSink
   {
   public:
      tCapturedTrace();
      ~tCapturedTrace() override;
      void writeLine(const char* line) noexcept override;
      std::vector<std::string> lines();

   private:
      nPAL::tMutex _mutex;
      std::vector<std::string> _lines QV_GUARDED_BY(_mutex);
   };

   // Collects the event log messages written while it is installed.
   class tCapturedEventLog : public nPAL::nOS::iEventLogSink
   {
   public:
      tCapturedEventLog();
      ~tCapturedEventLog() override;
      void write(const char* message) noexcept override;
      std::vector<std::string> messages();

   private:
      nPAL::tMutex _mutex;
      std::vector<std::string> _messages QV_GUARDED_BY(_mutex);
   };

   // Installs a manual clock for the scope of a test.
   class tScopedManualClock
   {
   public:
      tScopedManualClock();
      ~tScopedManualClock();
      nPAL::tManualClock& operator*() noexcept { return _clock; }
      nPAL::tManualClock* operator->() noexcept { return &_clock; }

   private:
      nPAL::tManualClock _clock;
   };

   // A path in the temporary folder that no other test process uses:
   // "<temp>/<stem>-<process-unique number>-<counter><extension>".
   std::string uniqueTemporaryPath(const std::string& stem, const std::string& extension);
   // A number that differs between test processes (for folder names).
   std::string processUniqueSuffix();

   // A file of the given text at a uniqueTemporaryPath, removed when the
   // scope ends (also when an assertion ends the test early).
   class tScratchFile
   {
   public:
      tScratchFile(const std::string& stem, const std::string& extension, const std::string& text);
      ~tScratchFile();
      tScratchFile(const tScratchFile&) = delete;
      tScratchFile& operator=(const tScratchFile&) = delete;

      const std::string& path() const noexcept { return _path; }

   private:
      std::string _path;
   };

   // Disarms the platform's test faults when it goes out of scope.
   struct tFaultGuard
   {
      ~tFaultGuard();
   };
}
