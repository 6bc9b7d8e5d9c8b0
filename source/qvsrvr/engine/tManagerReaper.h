// tManagerReaper: deletes the task managers that left their digitizers.
// Deleting a manager ends its threads and waits for the host accesses still
// in its items, so it must happen on a thread that nothing of the manager can
// be waiting for: a thread that is in no callback and no host access of the
// library and is no thread of a task manager (nEngineThread). On such a
// thread dispose deletes the manager at once; on any other (a callback that
// removed the last item of its manager, say) it hands the manager to a thread
// of the reaper's own, which starts on demand and ends when it has nothing
// left to do. Handing over needs no memory (the managers are chained through
// tTaskManager::nextAbandoned); when that thread cannot be started, the
// managers wait for the next dispose or drain on a thread that may delete
// them, or for the reaper's destructor.
#pragma once

#include "platform/services/tMutex.h"
#include "qvsrvr/engine/tOwnedThread.h"
#include "qvsrvr/nQVSRVRTypes.h"

namespace nQVSRVR100
{
   class tTaskManager;

   namespace nEngineThread
   {
      // Marks the calling thread as a thread of a task manager (or of the
      // reaper) for the scope.
      class tScope
      {
      public:
         tScope() noexcept;
         ~tScope();
         tScope(const tScope&) = delete;
         tScope& operator=(const tScope&) = delete;
      };
      bool callerIsEngineThread() noexcept;
      // Whether the calling thread may wait for a manager's threads and for
      // the host accesses in its items.
      bool callerMayDeleteManagers() noexcept;
   }

   class tManagerReaper
   {
   public:
      tManagerReaper() noexcept = default;
      // finish.
      ~tManagerReaper();
      tManagerReaper(const tManagerReaper&) = delete;
      tManagerReaper& operator=(const tManagerReaper&) = delete;

      // Deletes the manager (null is ignored) now or on the reaper's thread.
      void dispose(tTaskManager* manager) noexcept;
      // On a thread that may: deletes the managers that wait because the
      // reaper's thread could not be started.
      void drain() noexcept;
      // The reaper's thread: deletes what waits until nothing does.
      void reap() noexcept;
      // Waits for the reaper's thread, then deletes what still waits. Call it
      // where deleting managers is safe.
      void finish() noexcept;

   private:
      // Takes every waiting manager, or marks the thread as ended when none
      // waits (then returns null).
      tTaskManager* takeWaiting(bool endingThread) noexcept;
      static void deleteChain(tTaskManager* chain) noexcept;

      nPAL::tMutex listMutex;
      tTaskManager* waiting QV_GUARDED_BY(listMutex) = nullptr;   // chained through nextAbandoned
      bool threadRunning QV_GUARDED_BY(listMutex) = false;
      // Held by the one thread that ends the previous reaper thread and
      // starts the next; never by the reaper's thread itself.
      nPAL::tMutex startMutex QV_ACQUIRED_BEFORE(listMutex);
      tOwnedThread thread QV_GUARDED_BY(startMutex);
   };
}
