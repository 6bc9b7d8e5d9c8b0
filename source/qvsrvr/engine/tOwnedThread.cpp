/*
 * Pairs a thread object with its controller so that restarting or ending always waits for the old
 * run before freeing it.
 */
#include "qvsrvr/engine/tOwnedThread.h"

namespace nQVSRVR100
{
   void tOwnedThread::start(nPAL::iThread* threadObject, tStatus2& status) noexcept
   {
      end();
      thread = threadObject;
      if (thread == nullptr || status.isFatal()) return;
      nPAL::tThreadParameters parameters;
      parameters.kind = 1;
      parameters.thread = thread;
      controller = nPAL::tThreadControllerFactory::create(parameters, status);
   }

   void tOwnedThread::end() noexcept
   {
      if (controller != nullptr)
      {
         // The running thread uses its object, so the wait precedes both frees.
         controller->wait(0);
         nPAL::tThreadControllerFactory::destroy(controller);
         controller = nullptr;
      }
      delete thread;
      thread = nullptr;
   }
}
