// tReaderThread: the thread of an input task manager that polls the manager's
// driver task at the server polling period (nProcessSettings::readerPeriod,
// read afresh for every pause) and so pushes changed values to the items'
// callbacks. The manager creates it in its constructor and ends it in its
// destructor: it sets its state to shutting down, which makes the loop return
// at its next check, and waits for the thread (the wait cuts a pause short).
#pragma once

#include "qvsrvr/nQVSRVRTypes.h"
#include "platform/services/iThread.h"

namespace nQVSRVR100
{
   class tTaskManager;

   class tReaderThread final : public nPAL::iThread, public nPAL::tPlatformObject
   {
   public:
      // The thread's status starts as a copy of the manager constructor's.
      tReaderThread(tTaskManager* owningManager, const tStatus2& constructorStatus) noexcept;
      ~tReaderThread() override;

      // Pauses, then polls while the owner runs and has items, and returns 0
      // once the owner is shutting down.
      int32_t run(int32_t argument) override;

   private:
      tTaskManager* const owner;   // not owning
      tStatus2 status;             // used by the thread alone; cleared every cycle
   };
}
