#include "qvsrvr/driver/tStatusWatcher.h"

#include "qvsrvru/tarvex/nTarvexDiagnostics.h"

namespace nQVSRVR100
{
   namespace
   {
      constexpr const char* kStringPackName = "nQVCESR100::tCEnglishStringPack";
      // The report names no recording place (file and line) of the status.
      constexpr uint32_t kReportWithoutPlace = 0;
   }

   tStatusWatcher::tStatusWatcher(const tStatus2& status, nTarvex::tTask* task,
                                  const nPAL::tCaseInsensitiveBasicString* taskName) noexcept
      : _status(status), _task(task), _taskName(taskName)
   {
      // The text is made only for a failure (describe): a recorded call that
      // succeeds allocates nothing here.
   }

   void tStatusWatcher::describe() noexcept
   {
      // A status of our own: nothing met here may reach the caller's status.
      tStatus2 localStatus;

      nTarvex::tErrorReporter reporter(kStringPackName);
      reporter.setDebugMode(kReportWithoutPlace);

      nPAL::tCaseInsensitiveBasicString name;
      if (_task != nullptr)
      {
         nTarvex::tTaskSyncManager::getInstance().getTaskName(_task, name, localStatus);
      }
      else if (_taskName != nullptr)
      {
         if (!nPAL::attempt([&] { name = *_taskName; })) nPAL::recordOutOfMemory(localStatus);
      }
      if (localStatus.isFatal()) return;

      // A report that fails half way is recorded with what it holds.
      reporter.createErrorReport(_status, name.empty() ? nullptr : &name, _text, localStatus);
   }
}
