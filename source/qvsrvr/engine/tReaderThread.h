// tReaderThread: the thread of an input task manager that polls the manager's
// driver task at the server polling period (nProcessSettings::readerPeriod)
// and so pushes changed values to the items' callbacks. Polls keep a fixed
// schedule: the n-th poll is due n periods after the manager was made, each
// one period after the previous one was due (not after it ended); a poll that
// ran more than a period late does not catch up, and a new period takes
// effect at once (a pause of the old one ends when the period changes).
// Before each poll the manager does what is due by then (runDueWork: the
// batch of that instant, a new attempt at a start that failed), so that at
// one instant the batch always comes before the poll.
//
// The manager creates it in its constructor and ends it in its destructor: it
// sets its state to shutting down, which makes the loop return at its next
// check, and waits for the thread (the wait cuts a pause short).
#pragma once

#include "qvsrvr/nQVSRVRTypes.h"
#include "qvsrvr/facade/tNotificationScope.h"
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

      // Pauses until the next poll is due, then polls while the owner runs
      // and has items; returns 0 once the owner is shutting down.
      int32_t run(int32_t argument) override;

   private:
      tTaskManager* const owner;   // not owning
      tStatus2 status;             // used by the thread alone; cleared every cycle
      // The queue of the callbacks of a poll, kept from poll to poll so that
      // it needs no memory once it has grown (the thread's alone).
      tNotificationQueue notifications;
   };

}
