// tTaskRegistry: the live tasks of the process. It gives unnamed tasks their
// names, keeps names unique, tells a live task from a stale handle, and lets
// test control look at tasks safely: a task leaves the registry before it is
// deleted, and both happen under the registry's mutex. Handles and names are
// found through hash tables, so that a process with many tasks (a counter
// item has a task of its own) pays no walk over all of them per call.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "qvsrvru/tStatus2.h"
#include "platform/services/nPALContainers.h"
#include "platform/services/tMutex.h"
#include "qvsrvru/tarvex/nTarvexTypes.h"

namespace nTarvex
{
   class tSimTask;
   class tTask;

   class tTaskRegistry
   {
   public:
      static tTaskRegistry& instance() noexcept;

      // Makes and enters a task. An empty name becomes "_unnamedTask<n>" (and
      // is written back); a name in use is refused. Null on failure.
      tSimTask* createTask(tCaseInsensitiveBasicString& name, const tCaseInsensitiveBasicString& projectURL,
                           tStatus2& status);
      // Takes the task out; false when it is not live.
      bool withdraw(tSimTask* task) noexcept;
      // The live task of a caller's handle, or null. Handles are compared as
      // they are, so a stale one is never looked into.
      tSimTask* find(const tTask* handle) noexcept;
      bool copyName(const tTask* handle, tCaseInsensitiveBasicString& name);
      // The same for a task pointer that may be stale (compared, never used).
      bool copyNameOf(const tSimTask* task, tCaseInsensitiveBasicString& name);

      // Visits every live task under the registry's mutex.
      template <class F>
      void forEach(F&& visit)
      {
         nPAL::tMutexGuard lock(_mutex);
         for (tSimTask* task : _tasks) visit(*task);
      }
      uint32_t count() noexcept;

   private:
      using tTaskList = nPAL::tList<tSimTask*>;

      bool nameInUse(const tCaseInsensitiveBasicString& name) const noexcept QV_REQUIRES(_mutex);
      // Enters a made task; throws std::bad_alloc and then leaves nothing entered.
      void enter(tSimTask* task) QV_REQUIRES(_mutex);
      bool withdrawLocked(tSimTask* task) noexcept QV_REQUIRES(_mutex);

      nPAL::tMutex _mutex;
      tTaskList _tasks QV_GUARDED_BY(_mutex);   // in the order of their making
      std::unordered_map<const tTask*, tTaskList::iterator, std::hash<const tTask*>, std::equal_to<const tTask*>,
                         nPAL::tAllocator<std::pair<const tTask* const, tTaskList::iterator>>>
         _byHandle QV_GUARDED_BY(_mutex);
      std::unordered_multimap<uint64_t, tSimTask*, std::hash<uint64_t>, std::equal_to<uint64_t>,
                              nPAL::tAllocator<std::pair<const uint64_t, tSimTask*>>>
         _byName QV_GUARDED_BY(_mutex);      // the hash of the folded name
      uint64_t _nextUnnamed QV_GUARDED_BY(_mutex) = 0;
   };
}
