// tOwnedThread: a thread object of a task manager together with the
// controller that runs it. start hands the object to the platform's thread
// services (the thread runs at once); end waits for the thread to return,
// frees the controller and the object. Managers with threads keep one per
// thread and end them in their destructors after setting the state to
// shutting down.
#pragma once

#include "qvsrvr/nQVSRVRTypes.h"
#include "platform/services/iThread.h"

namespace nQVSRVR100
{
   class tOwnedThread
   {
   public:
      tOwnedThread() noexcept = default;
      ~tOwnedThread() { end(); }
      tOwnedThread(const tOwnedThread&) = delete;
      tOwnedThread& operator=(const tOwnedThread&) = delete;

      // Takes the thread object over (null is allowed: an allocation that
      // failed has left its error in the status). Does nothing but free the
      // object when the status already holds an error; a failed start leaves
      // the platform's code in the status.
      void start(nPAL::iThread* threadObject, tStatus2& status) noexcept;
      // Waits for the thread and frees everything; safe to call again.
      void end() noexcept;

      bool exists() const noexcept { return thread != nullptr; }
      bool isRunning() const noexcept { return controller != nullptr; }

   private:
      nPAL::iThread* thread = nullptr;                 // owning
      nPAL::iThreadController* controller = nullptr;   // owning
   };
}
