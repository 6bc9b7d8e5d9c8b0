// Threads of the platform: a thread object (iThread) is run by a platform
// thread that tThreadControllerFactory::create starts; the returned
// iThreadController waits for it and is destroyed with
// tThreadControllerFactory::destroy.
#pragma once

#include <cstdint>

#include "qvsrvru/qvPlatformExport.h"
#include "qvsrvru/tStatus2.h"

namespace nPAL
{
   class iThread
   {
   public:
      virtual ~iThread() = default;
      // Called once on the new thread; its result ends the thread.
      virtual int32_t run(int32_t argument) = 0;
   };

   class iThreadController
   {
   public:
      // Waits until the thread's run has returned. timeoutMilliseconds 0 waits
      // without limit, and the thread's sleeps return early from then on;
      // a bounded wait leaves the thread as it was.
      virtual void wait(uint32_t timeoutMilliseconds) noexcept = 0;
      // Whether run has returned.
      virtual bool hasEnded() const noexcept = 0;

   protected:
      virtual ~iThreadController() = default;
      friend class tThreadControllerFactory;
   };

   struct tThreadParameters
   {
      uintptr_t kind = 1;          // 1: run the thread object at once
      iThread* thread = nullptr;   // the object to run, not owned
      uintptr_t reserved[3] = {0, 0, 0};
   };

   class QVPAL_API tThreadControllerFactory
   {
   public:
      // Starts a thread that calls parameters.thread->run(0). Returns null and
      // records an error when the thread cannot be started, or when the status
      // already holds an error.
      static iThreadController* create(const tThreadParameters& parameters, tStatus2& status) noexcept;
      // Waits for the thread, if it still runs, then frees the controller.
      static void destroy(iThreadController* controller) noexcept;
   };

   class QVPAL_API tThreadUtility
   {
   public:
      static void sleep(uint32_t milliseconds) noexcept;
      // Identifier of the calling platform thread, 0 for other threads.
      static uint64_t currentPlatformThread() noexcept;
   };

   namespace nTesting
   {
      // Makes the next `count` thread creations fail.
      QVPAL_API void failThreadCreations(uint32_t count) noexcept;
      // Number of platform threads whose run has not returned yet.
      QVPAL_API uint32_t livePlatformThreads() noexcept;
   }
}
