// Starting, ending and reporting a replay (nTarvexReplay.h).
#include "qvsrvru/tarvex/nTarvexReplay.h"

#include <mutex>

#include "platform/tarvex/nTarvexInternal.h"
#include "platform/tarvex/replay/tReplayLog.h"
#include "platform/tarvex/replay/tReplaySession.h"
#include "platform/tarvex/store/tStoreBroker.h"

namespace nTarvex::nReplay
{
   namespace
   {
      // Serialises starting and ending; the session itself has its own lock.
      std::mutex& controlMutex()
      {
         // Allocated on first use and never deleted, so a call made while static objects are being
         // destroyed at exit still finds a live mutex. The same holds for the two statics below.
         static std::mutex* mutex = new std::mutex();
         return *mutex;
      }

      // Filled by start and read through report, both under controlMutex. stop does not clear it,
      // so its content means something only while a session is active.
      tRunInfo& info()
      {
         static tRunInfo* runInfo = new tRunInfo();
         return *runInfo;
      }

      // Sessions ended while they still had tasks: kept, so that a stale
      // handle the library still holds never reaches freed memory.
      std::vector<tReplaySession*>& retired()
      {
         static std::vector<tReplaySession*>* sessions = new std::vector<tReplaySession*>();
         return *sessions;
      }

      // The caller must hold controlMutex; start and stop both do. Without an active session
      // nothing happens, so stopping twice is harmless.
      void stopLocked() noexcept
      {
         tReplaySession* session = tReplaySession::active();
         if (session == nullptr) return;
         // The session is withdrawn before anything is freed, so that active() no longer hands out
         // a pointer that the delete below would leave dangling.
         tReplaySession::activate(nullptr);
         tStoreBroker::instance().restoreSystemStore();
         if (!session->hasTasks())
         {
            delete session;
            return;
         }
         // push_back may throw when memory runs out, and an exception leaving this noexcept
         // function would end the process.
         try
         {
            retired().push_back(session);
         }
         catch (...)
         {
            // Not kept in the list either way: it is never deleted.
         }
      }
   }

   // The log is loaded and its script built before the running replay is touched, so a log that
   // cannot be used leaves that replay as it was. Problems are reported through status; exceptions
   // raised inside the try block are turned into a status as well.
   void start(const tOptions& options, tStatus2& status)
   {
      if (status.isFatal()) return;
      std::lock_guard<std::mutex> lock(controlMutex());
      try
      {
         tReplayLog log;
         log.load(options.logPath, options.run, status);
         if (status.isFatal()) return;
         tReplayScript script;
         script.build(log.takeCalls());
         // Taken now because the script is moved into the session further down, after which its
         // content can no longer be relied on. The same goes for unboundCalls, which is read
         // before the move.
         const std::string store = script.storeText();

         // Ends the earlier replay, if there is one, and puts the system store back before the new
         // store text replaces it.
         stopLocked();
         tRunInfo& run = info();
         // Resets every field first, so that nothing from the previous run survives in the report.
         run = tRunInfo();
         run.run = log.runNumber();
         run.runCount = log.runCount();
         run.hasRunRecord = log.runRecord().present;
         run.process = log.runRecord().process;
         run.pid = log.runRecord().pid;
         run.started = log.runRecord().started;
         run.version = log.runRecord().version;
         run.skippedLines = log.skippedLines();
         run.unknownCalls = log.unknownCalls();
         run.unboundCalls = script.unboundCalls();

         auto* session = new tReplaySession(std::move(script), log.runRecord(), log.runNumber(), options.strict);
         // The store is replaced before the session is activated, so the recorded configuration is
         // in place by the time calls are answered from the replay.
         tStoreBroker::instance().replaceSystemStoreText(store);
         tReplaySession::activate(session);
      }
      catch (const std::bad_alloc&)
      {
         nPAL::recordOutOfMemory(status);
      }
      catch (...)
      {
         TARVEX_RECORDF(status, kStatusReplayLogInvalid, "The capture log '%s' cannot be replayed.",
                        options.logPath.c_str());
      }
   }

   namespace
   {
      // Flattens the script into one list in call order. A position is the index of a call within
      // its own list: the calls of its task, the creations, or the calls without a task. If a task
      // holds calls 1, 2 and 4, their positions are 0, 1 and 2; if calls 0 and 5 are creations,
      // theirs are 0 and 1.
      std::vector<tCall> callsOf(const tReplayScript& script)
      {
         std::vector<tCall> calls;
         std::vector<uint32_t> positions(script.calls().size(), 0);
         for (const tRecordedTask& task : script.tasks())
         {
            for (size_t i = 0; i < task.calls.size(); ++i) positions[task.calls[i]] = static_cast<uint32_t>(i);
         }
         for (size_t i = 0; i < script.creations().size(); ++i) positions[script.creations()[i]] = static_cast<uint32_t>(i);
         for (size_t i = 0; i < script.tasklessCalls().size(); ++i)
         {
            positions[script.tasklessCalls()[i]] = static_cast<uint32_t>(i);
         }
         size_t creation = 0;
         for (size_t i = 0; i < script.calls().size(); ++i)
         {
            const tRecordedCall& recorded = script.calls()[i];
            tCall call;
            call.seq = recorded.seq;
            call.line = recorded.line;
            call.function = recorded.function;
            call.task = script.taskOfCall(i);
            call.position = positions[i];
            // The running count pairs the n-th creation met here with creation n of the script, so
            // it may advance on creation calls only.
            if (recorded.kind == tCallKind::kCreateTask) call.createdTask = script.taskOfCreation(creation++);
            call.channels = script.channelsAtCall(i);
            // A creation shows the name found in its results, which may differ from the name that
            // was asked for.
            call.text = recorded.kind == tCallKind::kCreateTask ? recorded.createdName : recorded.parameters.text;
            // For these kinds the interesting values came back from the driver, so they are taken
            // from the results; for the others they are what the caller passed in.
            const bool transfersIn = recorded.kind == tCallKind::kReadAnalog || recorded.kind == tCallKind::kReadCounter ||
                                     recorded.kind == tCallKind::kReadDigital || recorded.kind == tCallKind::kGetAttribute;
            const tCallValues& values = transfersIn ? recorded.data : recorded.parameters;
            call.values = values.numbers;
            call.lines = values.bytes;
            call.lineCounts = recorded.lineCounts;
            call.returnValue = recorded.returnValue;
            calls.push_back(std::move(call));
         }
         return calls;
      }
   }

   namespace
   {
      // Runs a report on the active session under the control lock; a report
      // that cannot be made (no replay, no memory) is the empty one.
      template <class T, class F>
      T report(F&& make) noexcept
      {
         try
         {
            // Held until make has returned, so stop cannot delete the session while it is being
            // read. It sits inside the try block because locking can throw too.
            std::lock_guard<std::mutex> lock(controlMutex());
            tReplaySession* session = tReplaySession::active();
            return session != nullptr ? make(*session) : T();
         }
         catch (...)
         {
            return T();
         }
      }
   }

   void stop() noexcept
   {
      std::lock_guard<std::mutex> lock(controlMutex());
      stopLocked();
   }

   // Does not take the control lock, so another thread may start or end a replay before the caller
   // acts on the answer.
   bool isActive() noexcept { return tReplaySession::active() != nullptr; }

   tRunInfo runInfo()
   {
      // The session argument is unused, but going through report hides the numbers of a replay
      // that has already ended.
      return report<tRunInfo>([](tReplaySession&) { return info(); });
   }

   std::vector<tChannel> channels()
   {
      return report<std::vector<tChannel>>([](tReplaySession& session) {
         std::vector<tChannel> channels;
         for (const tDerivedChannel& derived : session.script().channels())
         {
            channels.push_back(tChannel{derived.name, derived.type, derived.lines, derived.outputType,
                                        tReplayScript::deviceName(derived.device), derived.typeGuessed});
         }
         return channels;
      });
   }

   std::string storeText()
   {
      return report<std::string>([](tReplaySession& session) { return session.script().storeText(); });
   }

   std::vector<tCall> calls()
   {
      return report<std::vector<tCall>>([](tReplaySession& session) { return callsOf(session.script()); });
   }

   std::vector<std::string> recordedTasks()
   {
      return report<std::vector<std::string>>([](tReplaySession& session) {
         std::vector<std::string> names;
         for (const tRecordedTask& task : session.script().tasks()) names.push_back(task.name);
         return names;
      });
   }

   uint32_t nextPosition(int32_t task)
   {
      // Gives 0 when no replay is active, which looks the same as a first position; isActive tells
      // the two apart.
      return report<uint32_t>([&](tReplaySession& session) { return session.nextPosition(task); });
   }

   tProgress progress()
   {
      return report<tProgress>([](tReplaySession& session) { return session.progress(); });
   }

   std::vector<tDivergence> divergences(size_t most)
   {
      return report<std::vector<tDivergence>>([&](tReplaySession& session) { return session.divergences(most); });
   }

   void finish()
   {
      // The bool is a dummy, since report needs a result type. Without an active session this does
      // nothing.
      report<bool>([](tReplaySession& session) {
         session.finish();
         return true;
      });
   }
}
