// tDriverCallFrame: the frame that every driver call wrapper shares. A
// wrapper states only what differs: its name, its parameter records, its
// driver operation and its result records.
//
// While the framework reports capture as surely off, the frame costs one call
// of tSpyStatusChecker::IsSpyPossiblyEnabled and runs the operation: no
// status object, no conversion, no allocation. Otherwise the recorder asks
// for a cookie, the parameters are recorded, the status watcher is set up
// with the task as it stood on entry, the operation runs, its status code
// becomes the call's return value, and the results, the extended error
// information and the return value are recorded (a call that returns a code
// also records where the code was recorded). The recording never changes the
// caller's status.
#pragma once

#include <cstdio>

#include "qvsrvr/driver/capture/tCaptureRecorder.h"
#include "qvsrvr/driver/tStatusWatcher.h"
#include "qvsrvru/tarvex/nTarvexDiagnostics.h"

namespace nQVSRVR100
{
   class tDriverCallFrame
   {
   public:
      // recordParameters(tCaptureRecords&), operation() and
      // recordResults(tCaptureRecords&) are called in this order.
      template <class tParameters, class tOperation, class tResults>
      static void run(const char* wrapperName, nTarvex::tTask* taskOnEntry, tStatus2& status,
                      tParameters&& recordParameters, tOperation&& operation, tResults&& recordResults)
      {
         if (!nTarvex::tSpyStatusChecker::IsSpyPossiblyEnabled()) [[likely]]
         {
            operation();
            return;
         }
         runRecorded(wrapperName, taskOnEntry, status, recordParameters, operation, recordResults);
      }

   private:
      template <class tParameters, class tOperation, class tResults>
#if defined(__GNUC__)
      [[gnu::noinline]]
#endif
      static void runRecorded(const char* wrapperName, nTarvex::tTask* taskOnEntry, tStatus2& status,
                              tParameters& recordParameters, tOperation& operation, tResults& recordResults)
      {
         tCaptureRecorder recorder(wrapperName);
         if (!recorder.isRecording())
         {
            operation();
            return;
         }
         recordParameters(recorder.parameters());
         recorder.endParameters();

         // Declared after the recorder, so that its text is freed before the
         // recorder ends an unfinished call.
         tStatusWatcher watcher(status, taskOnEntry, nullptr);
         operation();
         const int32_t returnValue = status.getCode();

         recordResults(recorder.results());
         if (returnValue != 0) recordStatusPlace(recorder.results(), status);
         recorder.finish(returnValue, watcher);
      }

      // "statusRecordedBy": where the call's code was recorded, as
      // "<component>, <source file>, line <n>", so that a replay of the log
      // gives the caller a status that names the same place.
      static void recordStatusPlace(tCaptureRecords& results, const tStatus2& status) noexcept
      {
         if (status.getDescriptionObject() == nullptr) return;
         char place[256];
         std::snprintf(place, sizeof place, "%s, %s, line %d", status.getComponent(), status.getSourceFile(),
                       static_cast<int>(status.getLine()));
         results.text("statusRecordedBy", place);
      }
   };
}
