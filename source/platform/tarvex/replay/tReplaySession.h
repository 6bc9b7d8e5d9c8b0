// tReplaySession: the framework's replay of one run of a capture log. While
// a session is active, the task functions hand their calls on its tasks (and
// on null handles) to it instead of to the simulation, and it answers each
// from the log: the n-th task created stands for the run's n-th task, each
// call is matched with the call the log has next for that task, and the
// recorded outcome is given back (the data read, the value got, the return
// value with the recorded text and place). Writes and setters are checked
// against the recorded values.
//
// A call that does not fit is a divergence, recorded with the call expected
// and the call made: a call the log has further on (the calls skipped are
// missing), the expected function with other parameters (answered from the
// log), or a call the log does not have (answered with success and no data).
// In strict mode the first divergence stops the session, and every call after
// it fails with -209030. finish() counts the calls never made as missing.
//
// One mutex guards the cursors, the divergences and the tasks; every call
// holds it while it is answered. Sessions are made and ended by nReplay
// (nTarvexReplay.h); a session that still has tasks when it ends is kept
// until the process ends, so that stale handles never reach freed memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/tarvex/replay/tReplayScript.h"
#include "platform/tarvex/replay/tReplayTask.h"
#include "qvsrvru/tarvex/nTarvexReplay.h"

namespace nTarvex
{
   class tReplaySession
   {
   public:
      tReplaySession(tReplayScript script, const tRunRecord& record, int32_t run, bool strict);
      ~tReplaySession();
      tReplaySession(const tReplaySession&) = delete;
      tReplaySession& operator=(const tReplaySession&) = delete;

      // The active session, or null: one atomic load.
      static tReplaySession* active() noexcept { return gActive.load(std::memory_order_acquire); }
      static void activate(tReplaySession* session) noexcept { gActive.store(session, std::memory_order_release); }
      // The active session when it answers calls on this handle (null
      // handles and its own tasks), else null.
      static tReplaySession* answering(const tTask* task) noexcept;

      // The task functions (nTaskFunctions.cpp, nAttributeFunctions.cpp).
      // Each answers also when the status already holds an error (the log
      // then holds the call too), and then leaves the status as it is.
      void createTask(tTask** handle, tCaseInsensitiveBasicString& name, tStatus2& status);
      void addChannels(tTask* task, const tCaseInsensitiveBasicString& names, tStatus2& status);
      void control(tTask* task, uint32_t action, tStatus2& status);
      void destroyTask(tTask* task, tStatus2& status);
      void channelNames(tTask* task, tStringList& channels, tStatus2& status);
      void channelAttributes(tTask* task, uint32_t identifier, nPAL::tVector<tAttributeBase*>& attributes,
                             tStatus2& status);
      void timingAttributes(tTask* task, uint32_t identifier, nPAL::tVector<tAttributeBase*>& attributes,
                            tStatus2& status);
      tAttributeBase* readAttribute(tTask* task, uint32_t identifier, tStatus2& status);
      bool copyTaskName(const tTask* task, tCaseInsensitiveBasicString& name);

      // The replayed tasks' readers, writers and committed attributes.
      void read(tReplayTask& task, uint32_t kind, iScalingStrategy& strategy, uint32_t& samplesRead, tStatus2& status);
      void write(tReplayTask& task, uint32_t kind, iScalingStrategy& strategy, uint32_t& samplesWritten,
                 tStatus2& status);
      void committed(tReplayTask& task, const tAttributeBase& attribute, tStatus2& status);

      // What nReplay reports.
      nReplay::tProgress progress();
      std::vector<nReplay::tDivergence> divergences(size_t most);
      void finish();
      uint32_t nextPosition(int32_t task);
      const tReplayScript& script() const noexcept { return _script; }
      const tRunRecord& runRecord() const noexcept { return _record; }
      int32_t run() const noexcept { return _run; }
      bool hasTasks();

   private:
      // A queue of recorded calls and how far the replay has come in it.
      struct tQueue
      {
         const std::vector<uint32_t>* calls = nullptr;
         size_t* cursor = nullptr;
         const char* label = nullptr;   // for queues without a recorded task
         int32_t task = -1;
      };

      // A call as the replay sees it made. parameters null: compared later
      // (setters are checked when their value is committed).
      struct tMadeCall
      {
         tCallKind kind;
         uint32_t attribute = 0;
         const tCallValues* parameters = nullptr;
         const tCallValues* summary = nullptr;   // digital writes: the one-byte summary of each channel
         uint32_t count = 0;                     // transfers: the channel buffers moved
      };

      tQueue queueOf(const tReplayTask* task);
      const tRecordedCall* match(const tQueue& queue, const tMadeCall& made);
      bool fits(const tRecordedCall& call, const tMadeCall& made, bool withParameters) const;
      void diverge(const tQueue& queue, const tRecordedCall* expected, const tMadeCall* made);
      std::string describeMade(const tMadeCall& made) const;
      // Gives the caller the recorded return value (unless its status already
      // holds an error), or -209030 when the session stopped.
      void answer(const tRecordedCall* call, tStatus2& status, bool statusWasFatal) const;
      tReplayTask* ownTask(const tTask* task) const noexcept;
      // The derived channel a recorded addition named at this place in its list.
      const tDerivedChannel* recordedAt(const tRecordedCall& call, size_t position) const;

      static std::atomic<tReplaySession*> gActive;

      std::mutex _mutex;
      tReplayScript _script;
      tRunRecord _record;
      int32_t _run;
      bool _strict;
      bool _stopped = false;
      bool _finished = false;
      size_t _creationCursor = 0;
      size_t _tasklessCursor = 0;
      size_t _unrecordedCursor = 0;   // of the empty queue of tasks the log did not create
      std::vector<size_t> _taskCursors;
      std::vector<tReplayTask*> _tasks;
      uint64_t _replayed = 0;
      uint64_t _divergenceCount = 0;
      std::vector<nReplay::tDivergence> _divergences;   // the first kKeptDivergences
   };
}
