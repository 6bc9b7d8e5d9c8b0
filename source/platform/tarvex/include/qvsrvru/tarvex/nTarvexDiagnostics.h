// Error texts, error reports, task names and the capture switch of the
// framework.
#pragma once

#include <cstdint>

#include "qvsrvru/tStatus2.h"
#include "platform/services/iItemAdder.h"
#include "qvsrvru/tarvex/nTarvexTypes.h"
#include "qvsrvru/tarvex/tarvexExport.h"

namespace nTarvex
{
   class tTask;

   // Gives the adder exactly one text: the English description of the
   // status's code (every code the framework and the system raise has one),
   // followed by what the status recorded (component, file, line, its own
   // text). language 0 selects English. A status without a code gets the text
   // of success.
   TARVEX_API void status2ToString(const tStatus2& status, uint32_t language,
                                   nPAL::iItemAdder<const unsigned short*>& adder);

   // The description text of a code alone, in English (UTF-8); "" when unknown.
   TARVEX_API const char* describeCode(int32_t code) noexcept;

   // Builds the extended error text of a status: its description, the task
   // name when one is given, and in debug mode the place that recorded it.
   class TARVEX_API tErrorReporter
   {
   public:
      // stringPackName names the string pack of the texts
      // ("nQVCESR100::tCEnglishStringPack" is English).
      explicit tErrorReporter(const char* stringPackName) noexcept;
      void setDebugMode(uint32_t mode) noexcept;
      // taskName may be null. Replaces the content of report; records -50352
      // in localStatus when the report cannot be allocated.
      void createErrorReport(const tStatus2& status, const tCaseInsensitiveBasicString* taskName,
                             tCaseInsensitiveBasicString& report, tStatus2& localStatus) const;

   private:
      uint32_t _debugMode = 0;
   };

   class TARVEX_API tTaskSyncManager
   {
   public:
      static tTaskSyncManager& getInstance() noexcept;
      // The name of a task that exists; records an error for an unknown task.
      void getTaskName(tTask* task, tCaseInsensitiveBasicString& name, tStatus2& status);
   };

   // Answers whether API-call capture is on (the framework's capture setting;
   // off by default).
   class TARVEX_API tSpyStatusChecker
   {
   public:
      // A cheap first test without a status: false means capture is surely off.
      static bool IsSpyPossiblyEnabled() noexcept;
      static bool IsSpyCaptureEnabled(tStatus2& status) noexcept;
   };
}
