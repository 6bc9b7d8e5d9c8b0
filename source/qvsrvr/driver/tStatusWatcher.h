// tStatusWatcher: the extended error information of one recorded wrapper
// call. A wrapper sets it up after recording its parameters, with the
// caller's status, the task as it stood on entry (none when there is none)
// and an optional task name; after the driver operation, describe() builds
// the framework's error report of the status into text(). Everything it does
// runs with a status of its own, which is dropped: the caller's status is
// only read.
#pragma once

#include "qvsrvru/tStatus2.h"
#include "platform/strings/tCaseInsensitiveBasicString.h"
#include "qvsrvru/tarvex/tTask.h"

namespace nQVSRVR100
{
   class tStatusWatcher
   {
   public:
      tStatusWatcher(const tStatus2& status, nTarvex::tTask* task,
                     const nPAL::tCaseInsensitiveBasicString* taskName) noexcept;

      // Replaces text() by the error report of the caller's status, naming the
      // task when its name can be had. Leaves text() empty when the report
      // cannot be made.
      void describe() noexcept;
      void clear() noexcept { _text.clear(); }
      const nPAL::tCaseInsensitiveBasicString& text() const noexcept { return _text; }

   private:
      const tStatus2& _status;
      nTarvex::tTask* _task;
      const nPAL::tCaseInsensitiveBasicString* _taskName;
      nPAL::tCaseInsensitiveBasicString _text;
   };
}
