// Helpers shared by the tests: a trace sink that collects lines, an event log
// sink, a scoped manual clock, and a check that every armed fault was
// cancelled between tests.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/services/nOSServices.h"
#include "platform/services/nPALMemoryTesting.h"
#include "platform/services/tManualClock.h"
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
      std::mutex _mutex;
      std::vector<std::string> _lines;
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
      std::mutex _mutex;
      std::vector<std::string> _messages;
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

   // Disarms the platform's test faults when it goes out of scope.
   struct tFaultGuard
   {
      ~tFaultGuard();
   };
}
