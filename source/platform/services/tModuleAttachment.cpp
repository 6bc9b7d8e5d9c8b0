/*
 * Runs a module's hooks in a fixed order when it is loaded and unloaded. Two flags record how far
 * processAttach got, and processDetach reads them to undo just the steps that succeeded, the last
 * one first. Both report their progress to a mutex-guarded ring of events, which the functions in
 * nTesting read back. A failed attach also writes a message to the event log.
 */
#include "platform/services/tModuleAttachment.h"

#include <cstdio>
#include <cstring>

#include "platform/services/nOSServices.h"
#include "platform/services/tMutex.h"

namespace nPAL
{
   namespace
   {
      constexpr uint32_t kKeptEvents = 64;
      tMutex gEventMutex;
      tPackageEvent gEvents[kKeptEvents] QV_GUARDED_BY(gEventMutex);
      // Total reported; the ring keeps the last kKeptEvents.
      uint32_t gEventCount QV_GUARDED_BY(gEventMutex) = 0;

      void reportFailure(const char* format, const char* fileName, int32_t status) noexcept
      {
         char message[512];
         std::snprintf(message, sizeof message, format, fileName != nullptr && fileName[0] != '\0' ? fileName : "Unknown",
                       static_cast<int>(status));
         nOS::writeEventLog(message);
      }
   }

   // Keeps the fileName pointer but copies the hook table, so the name must outlive this object
   // while the hooks array need not.
   tModuleAttachment::tModuleAttachment(const tModuleBuildRecord& record, const char* fileName,
                                        const tModuleHook* hooks) noexcept
      : _record(record), _fileName(fileName != nullptr ? fileName : "")
   {
      if (hooks != nullptr)
      {
         for (uint32_t i = 0; i < kModuleHookCount; ++i) _hooks[i] = hooks[i];
      }
   }

   int32_t tModuleAttachment::runHook(uint32_t index) const noexcept
   {
      return _hooks[index] != nullptr ? _hooks[index]() : 0;
   }

   bool tModuleAttachment::processAttach() noexcept
   {
      reportPackageEvent(kPackageEventAttachBegin, _record, _fileName);
      int32_t status = runHook(0);
      if (status >= 0)
      {
         // Set before hook 2 runs: if that hook fails, nothing is undone here, and a later
         // processDetach still runs hook 1 but skips hook 3.
         _firstStepDone = true;
         reportPackageEvent(kPackageEventAttachEnd, _record, _fileName);
         status = runHook(2);
         if (status >= 0) _secondStepDone = true;
      }
      if (status < 0)
      {
         reportFailure("DllMain(DLL_PROCESS_ATTACH) of %s failed with status %d\n", _fileName, status);
         return false;
      }
      return true;
   }

   void tModuleAttachment::processDetach() noexcept
   {
      if (_secondStepDone)
      {
         runHook(3);
         reportPackageEvent(kPackageEventDetachBegin, _record, _fileName);
         // Cleared so that a second processDetach does not run the hook again.
         _secondStepDone = false;
      }
      if (_firstStepDone)
      {
         runHook(1);
         reportPackageEvent(kPackageEventDetachEnd, _record, _fileName);
         _firstStepDone = false;
      }
   }

   bool tModuleAttachment::threadAttach() noexcept
   {
      const int32_t status = runHook(4);
      if (status < 0)
      {
         reportFailure("DllMain(DLL_THREAD_ATTACH) of %s failed with status %d\n", _fileName, status);
         return false;
      }
      return true;
   }

   void tModuleAttachment::threadDetach() noexcept
   {
      runHook(5);
   }

   void reportPackageEvent(uint32_t event, const tModuleBuildRecord& record, const char* fileName) noexcept
   {
      tMutexGuard guard(gEventMutex);
      tPackageEvent& slot = gEvents[gEventCount % kKeptEvents];
      slot.event = event;
      // The record's strings are copied as pointers and must stay valid while the event is kept;
      // the file name is copied as text, cut to 63 characters.
      slot.record = record;
      std::snprintf(slot.fileName, sizeof slot.fileName, "%s", fileName != nullptr ? fileName : "");
      ++gEventCount;
   }

   namespace nTesting
   {
      uint32_t packageEventCount() noexcept
      {
         tMutexGuard guard(gEventMutex);
         return gEventCount < kKeptEvents ? gEventCount : kKeptEvents;
      }

      bool packageEvent(uint32_t index, tPackageEvent& event) noexcept
      {
         tMutexGuard guard(gEventMutex);
         const uint32_t kept = gEventCount < kKeptEvents ? gEventCount : kKeptEvents;
         if (index >= kept) return false;
         const uint32_t first = gEventCount - kept;
         // After 70 reports kept is 64 and first is 6, so index 0 reads slot 6, the oldest event,
         // and index 63 reads slot 69 % 64 = 5, the newest.
         event = gEvents[(first + index) % kKeptEvents];
         return true;
      }
   }
}
