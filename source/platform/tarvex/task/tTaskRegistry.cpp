/*
 * Keeps three views of the same tasks in step under one mutex: a list in order of creation, a map
 * from handle to list position, and a multimap from name hash to task. createTask enters a task in
 * all three or in none, and withdrawing takes it out of all three. Callers' handles are looked up
 * by address first, and a task's name is read only once its address was found.
 */
#include "platform/tarvex/task/tTaskRegistry.h"

#include <algorithm>
#include <string>

#include "platform/tarvex/nTarvexInternal.h"
#include "platform/tarvex/task/tSimTask.h"

namespace nTarvex
{
   tTaskRegistry& tTaskRegistry::instance() noexcept
   {
      // The registry is allocated once and not deleted, so it is still there for calls made while
      // static objects are being destroyed at exit.
      static tTaskRegistry* registry = new tTaskRegistry();
      return *registry;
   }

   namespace
   {
      uint64_t hashOfName(const tCaseInsensitiveBasicString& name) noexcept
      {
         // The hash must ignore case as the name comparison does, or "Pump" and "PUMP" could land
         // under different keys and both be accepted.
         return nPAL::hashIgnoringCase(name.data(), name.size());
      }
   }

   bool tTaskRegistry::nameInUse(const tCaseInsensitiveBasicString& name) const noexcept
   {
      const auto range = _byName.equal_range(hashOfName(name));
      // Different names can share a hash, so a match in the range counts only when the names
      // themselves are equal.
      return std::any_of(range.first, range.second, [&](const auto& entry) { return entry.second->name() == name; });
   }

   void tTaskRegistry::enter(tSimTask* task)
   {
      // The list comes first because its iterator is the value stored in the handle map.
      const auto position = _tasks.insert(_tasks.end(), task);
      try
      {
         _byHandle.emplace(static_cast<const tTask*>(task), position);
         _byName.emplace(hashOfName(task->name()), task);
      }
      catch (...)
      {
         // Erasing by key does nothing if the handle was not entered yet. The name needs no
         // undoing, as it is the last step that can throw.
         _byHandle.erase(static_cast<const tTask*>(task));
         _tasks.erase(position);
         throw;
      }
   }

   tSimTask* tTaskRegistry::createTask(tCaseInsensitiveBasicString& name, const tCaseInsensitiveBasicString& projectURL,
                                       tStatus2& status)
   {
      if (status.isFatal()) return nullptr;
      nPAL::tMutexGuard lock(_mutex);
      tSimTask* task = nullptr;
      guardAllocation(status, [&]() QV_REQUIRES(_mutex) {
         tCaseInsensitiveBasicString given = name;
         if (given.empty())
         {
            do
            {
               // The number moves on even when the name is taken: if a caller already used
               // "_unnamedTask<0>", the first unnamed task becomes "_unnamedTask<1>".
               given = wideOfUTF8("_unnamedTask<" + std::to_string(_nextUnnamed++) + ">");
            } while (nameInUse(given));
         }
         else if (nameInUse(given))
         {
            TARVEX_RECORDF(status, kStatusTaskNameInUse, "A task named '%s' exists already.",
                           tShortUTF8(given.units()).c_str());
            return;
         }
         task = new tSimTask(given, projectURL);
         task->open(status);
         // A task that fails to open was not entered yet, so it is deleted without being
         // withdrawn.
         if (status.isFatal())
         {
            delete task;
            task = nullptr;
            return;
         }
         enter(task);
         if (name.empty()) name = given;
      });
      // withdrawLocked fits both failures: it returns false when enter has already undone itself,
      // and takes the task out when only the copy of the name failed.
      if (status.isFatal() && task != nullptr)
      {
         // Entering the task or writing the name back failed.
         withdrawLocked(task);
         delete task;
         task = nullptr;
      }
      return task;
   }

   bool tTaskRegistry::withdraw(tSimTask* task) noexcept
   {
      nPAL::tMutexGuard lock(_mutex);
      return withdrawLocked(task);
   }

   bool tTaskRegistry::withdrawLocked(tSimTask* task) noexcept
   {
      const auto found = _byHandle.find(static_cast<const tTask*>(task));
      if (found == _byHandle.end()) return false;
      // The list entry goes first, since its iterator is held in the map entry erased next.
      _tasks.erase(found->second);
      _byHandle.erase(found);
      // The name must still hash as it did on entry, or the task's entry in _byName would be left
      // behind.
      const auto range = _byName.equal_range(hashOfName(task->name()));
      for (auto entry = range.first; entry != range.second; ++entry)
      {
         // Tasks with colliding hashes share the range, so the pointer decides. The loop stops
         // after the erase, which invalidates the iterator.
         if (entry->second != task) continue;
         _byName.erase(entry);
         break;
      }
      return true;
   }

   tSimTask* tTaskRegistry::find(const tTask* handle) noexcept
   {
      if (handle == nullptr) return nullptr;
      nPAL::tMutexGuard lock(_mutex);
      const auto found = _byHandle.find(handle);
      return found != _byHandle.end() ? *found->second : nullptr;
   }

   bool tTaskRegistry::copyName(const tTask* handle, tCaseInsensitiveBasicString& name)
   {
      if (handle == nullptr) return false;
      nPAL::tMutexGuard lock(_mutex);
      const auto found = _byHandle.find(handle);
      if (found == _byHandle.end()) return false;
      // The copy is made under the mutex, so the task cannot be withdrawn while its name is being
      // read.
      name = (*found->second)->name();
      return true;
   }

   uint32_t tTaskRegistry::count() noexcept
   {
      nPAL::tMutexGuard lock(_mutex);
      return static_cast<uint32_t>(_tasks.size());
   }
}

namespace nTarvex
{
   bool tTaskRegistry::copyNameOf(const tSimTask* task, tCaseInsensitiveBasicString& name)
   {
      if (task == nullptr) return false;
      nPAL::tMutexGuard lock(_mutex);
      if (_byHandle.find(static_cast<const tTask*>(task)) == _byHandle.end()) return false;
      name = task->name();
      return true;
   }
}
