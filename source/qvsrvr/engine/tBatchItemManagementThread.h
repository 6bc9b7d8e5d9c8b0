// tBatchItemManagementThread: the thread of an analog input task manager that
// applies the manager's queued additions and removals together, once every
// batch period (nProcessSettings::batchPeriod), on the fixed schedule of
// nSchedule.h, so that many changes cost one reconfiguration of the driver
// task (tTaskManager::runDueWork; the reader does the same work before a poll
// of the same instant, whichever thread gets there first). The manager creates
// it in its constructor and ends it in its destructor, before its reader
// thread.
#pragma once

#include "qvsrvr/nQVSRVRTypes.h"
#include "platform/services/iThread.h"

namespace nQVSRVR100
{
   class tTaskManager;

   class tBatchItemManagementThread final : public nPAL::iThread, public nPAL::tPlatformObject
   {
   public:
      // The thread's status starts as a copy of the manager constructor's.
      tBatchItemManagementThread(tTaskManager* owningManager, const tStatus2& constructorStatus) noexcept;
      ~tBatchItemManagementThread() override;

      // Pauses until the next batch is due, applies it, and returns 0 once
      // the owner is shutting down.
      int32_t run(int32_t argument) override;

   private:
      tTaskManager* const owner;   // not owning
      tStatus2 status;             // used by the thread alone; cleared every cycle
   };
}
