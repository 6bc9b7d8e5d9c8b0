/*
 * Picks the thread on which a manager is deleted, going by two facts about the caller: its open
 * engine scopes and its item activity. dispose deletes at once or pushes the manager onto waiting,
 * and the caller that turns threadRunning from false to true starts the thread, whose reap takes
 * whole chains until none is left. listMutex covers list and flag together, startMutex the change
 * of threads; no manager is deleted under either.
 */
#include "qvsrvr/engine/tManagerReaper.h"

#include "platform/services/iThread.h"
#include "qvsrvr/engine/tTaskManager.h"
#include "qvsrvr/facade/tItemActivity.h"

namespace nQVSRVR100
{
   namespace
   {
      thread_local uint32_t tEngineThreadScopes = 0;

      class tReaperThread final : public nPAL::iThread, public nPAL::tPlatformObject
      {
      public:
         explicit tReaperThread(tManagerReaper& owner) noexcept : _owner(owner) {}
         int32_t run(int32_t) override
         {
            // A manager disposed of during a deletion here is therefore queued, and the loop in
            // reap picks it up.
            const nEngineThread::tScope engine;
            _owner.reap();
            return 0;
         }

      private:
         tManagerReaper& _owner;
      };
   }

   namespace nEngineThread
   {
      tScope::tScope() noexcept { ++tEngineThreadScopes; }
      tScope::~tScope() { --tEngineThreadScopes; }

      bool callerIsEngineThread() noexcept
      {
         return tEngineThreadScopes != 0;
      }

      bool callerMayDeleteManagers() noexcept
      {
         return !callerIsEngineThread() && !nItemActivity::callerIsActive();
      }
   }

   tManagerReaper::~tManagerReaper()
   {
      finish();
   }

   void tManagerReaper::finish() noexcept
   {
      {
         nPAL::tMutexGuard starting(startMutex);
         thread.end();
      }
      drain();
   }

   void tManagerReaper::deleteChain(tTaskManager* chain) noexcept
   {
      while (chain != nullptr)
      {
         // Read first, since the link lies inside the manager being deleted.
         tTaskManager* next = chain->nextAbandoned;
         delete chain;
         chain = next;
      }
   }

   void tManagerReaper::dispose(tTaskManager* manager) noexcept
   {
      if (manager == nullptr) return;
      if (nEngineThread::callerMayDeleteManagers())
      {
         delete manager;
         drain();
         return;
      }
      bool start = false;
      {
         nPAL::tMutexGuard guard(listMutex);
         manager->nextAbandoned = waiting;
         waiting = manager;
         start = !threadRunning;
         // Set together with the push: a running thread must still find this manager in
         // takeWaiting, and a second caller sees true and starts nothing.
         threadRunning = true;
      }
      if (!start) return;
      nPAL::tMutexGuard starting(startMutex);
      // The previous thread has returned or is returning (it cleared
      // threadRunning): ending it waits for nothing else.
      thread.end();
      tStatus2 status;
      thread.start(nPAL::newObject<tReaperThread>(status, *this), status);
      if (status.isNotFatal()) return;
      nPAL::tMutexGuard guard(listMutex);
      // The chain stays in waiting, and the next handover tries a new thread.
      threadRunning = false;
   }

   void tManagerReaper::drain() noexcept
   {
      tTaskManager* chain = nullptr;
      {
         nPAL::tMutexGuard guard(listMutex);
         if (threadRunning) return;
         chain = waiting;
         waiting = nullptr;
      }
      deleteChain(chain);
   }

   tTaskManager* tManagerReaper::takeWaiting(bool endingThread) noexcept
   {
      nPAL::tMutexGuard guard(listMutex);
      tTaskManager* chain = waiting;
      waiting = nullptr;
      // Cleared under the lock that saw the list empty; otherwise a manager pushed in between
      // would have no thread to delete it.
      if (chain == nullptr && endingThread) threadRunning = false;
      return chain;
   }

   void tManagerReaper::reap() noexcept
   {
      for (tTaskManager* chain = takeWaiting(true); chain != nullptr; chain = takeWaiting(true)) deleteChain(chain);
   }
}
