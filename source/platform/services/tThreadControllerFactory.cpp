/*
 * Starts platform threads and ends them in an orderly way. create checks the parameters, builds a
 * controller and starts its thread, whose body publishes the controller's record through a
 * thread-local pointer while the thread object's run executes. The two sides meet in that record:
 * wait sets its interrupted flag and wakes sleepers, body sets its ended flag, and hasEnded reads
 * it. Deleting a controller joins the thread first, so the record and the mutexes outlive the
 * thread's last use of them.
 */
#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

#include "platform/services/iClock.h"
#include "platform/services/iThread.h"
#include "platform/services/nPALMemory.h"
#include "platform/services/tThreadRecord.h"

namespace nPAL
{
   namespace
   {
      std::atomic<uint64_t> gNextThreadIdentifier{1};
      std::atomic<uint32_t> gLiveThreads{0};
      std::atomic<uint32_t> gCreationFailures{0};
      thread_local tThreadRecord* tCurrentRecord = nullptr;

      // A failed exchange reloads current, so threads competing for the last armed failure cannot
      // take the count below zero.
      bool takeCreationFailure() noexcept
      {
         uint32_t current = gCreationFailures.load(std::memory_order_relaxed);
         while (current != 0)
         {
            if (gCreationFailures.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel)) return true;
         }
         return false;
      }

      class tThreadController final : public iThreadController, public tPlatformObject
      {
      public:
         explicit tThreadController(iThread* thread) : _thread(thread)
         {
            _record.identifier = gNextThreadIdentifier.fetch_add(1, std::memory_order_relaxed);
         }

         // Blocks until run has returned, as body still uses the members. A thread must not delete
         // its own controller, since it would wait for itself.
         ~tThreadController() override { wait(0); }

         bool start() noexcept
         {
            // Counted before the thread exists, because body may finish and subtract its one
            // before start returns.
            gLiveThreads.fetch_add(1, std::memory_order_acq_rel);
            try
            {
               tMutexGuard joining(_joinMutex);
               _osThread = std::thread([this] { body(); });
               return true;
            }
            catch (const std::system_error&)
            {
               gLiveThreads.fetch_sub(1, std::memory_order_acq_rel);
               _record.ended.store(true);
               return false;
            }
         }

         void wait(uint32_t timeoutMilliseconds) noexcept override
         {
            if (timeoutMilliseconds == 0)
            {
               // Waiting for the end: the thread's sleeps end now, so that it
               // notices at once that it is being ended.
               {
                  tMutexGuard guard(_record.mutex);
                  // The flag changes under the mutex so that a sleeper which has just checked it
                  // under the same mutex, and is about to wait, cannot miss the wake-up.
                  _record.interrupted.store(true, std::memory_order_release);
               }
               _record.wakeUp.notify_all();
               getClock().interruptSleep(_record.identifier);
               tMutexGuard joining(_joinMutex);
               // A second waiter blocks on _joinMutex until the first has joined, then finds
               // nothing joinable and returns.
               if (_osThread.joinable()) _osThread.join();
               return;
            }
            // A bounded wait only looks: the thread goes on as before.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
            tMutexGuard guard(_record.mutex);
            // The loop absorbs spurious wake-ups, and the fixed deadline keeps them from extending
            // the wait. Running out of time is not reported; the caller asks hasEnded.
            while (!_record.ended.load(std::memory_order_acquire))
            {
               if (guard.waitUntil(_endedSignal, deadline)) break;
            }
         }

         bool hasEnded() const noexcept override { return _record.ended.load(std::memory_order_acquire); }

      private:
         void body() noexcept
         {
            tCurrentRecord = &_record;
            _thread->run(0);
            tCurrentRecord = nullptr;
            {
               tMutexGuard guard(_record.mutex);
               _record.ended.store(true, std::memory_order_release);
            }
            _endedSignal.notify_all();
            // Subtracted after the signal, so a bounded wait may return while livePlatformThreads
            // still counts this thread; after wait(0) it no longer does.
            gLiveThreads.fetch_sub(1, std::memory_order_acq_rel);
         }

         iThread* _thread;
         tThreadRecord _record;
         std::condition_variable _endedSignal;
         tMutex _joinMutex;   // two waiters must not join at once
         std::thread _osThread QV_GUARDED_BY(_joinMutex);
      };
   }

   tThreadRecord* currentThreadRecord() noexcept
   {
      return tCurrentRecord;
   }

   iThreadController* tThreadControllerFactory::create(const tThreadParameters& parameters, tStatus2& status) noexcept
   {
      if (status.isFatal()) return nullptr;
      if (parameters.kind != 1 || parameters.thread == nullptr)
      {
         status.setCode(kStatusInvalidArgument, kComponent, "tThreadControllerFactory", 0,
                        "a thread needs a thread object and kind 1");
         return nullptr;
      }
      if (takeCreationFailure())
      {
         status.setCode(kStatusThreadNotCreated, kComponent, "tThreadControllerFactory", 0,
                        "thread creation refused by a test hook");
         return nullptr;
      }
      auto* controller = newObject<tThreadController>(status, parameters.thread);
      if (controller == nullptr) return nullptr;
      if (!controller->start())
      {
         // No thread was started, so the destructor finds nothing to join.
         delete controller;
         status.setCode(kStatusThreadNotCreated, kComponent, "tThreadControllerFactory", 0,
                        "the operating system refused a thread");
         return nullptr;
      }
      return controller;
   }

   void tThreadControllerFactory::destroy(iThreadController* controller) noexcept
   {
      delete controller;
   }

   void tThreadUtility::sleep(uint32_t milliseconds) noexcept
   {
      getClock().sleepMilliseconds(milliseconds);
   }

   uint64_t tThreadUtility::currentPlatformThread() noexcept
   {
      // Identifiers start at 1, which leaves 0 for threads without a record.
      return tCurrentRecord != nullptr ? tCurrentRecord->identifier : 0;
   }

   namespace nTesting
   {
      void failThreadCreations(uint32_t count) noexcept
      {
         gCreationFailures.store(count, std::memory_order_release);
      }

      uint32_t livePlatformThreads() noexcept
      {
         return gLiveThreads.load(std::memory_order_acquire);
      }
   }
}
