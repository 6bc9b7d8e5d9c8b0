#include "platform/tarvex/task/tTaskRegistry.h"

#include <algorithm>
#include <string>

#include "platform/tarvex/nTarvexInternal.h"
#include "platform/tarvex/task/tSimTask.h"

namespace nTarvex
{
   tTaskRegistry& tTaskRegistry::instance() noexcept
   {
      static tTaskRegistry* registry = new tTaskRegistry();
      return *registry;
   }

   bool tTaskRegistry::nameInUse(const tCaseInsensitiveBasicString& name) const noexcept
   {
      return std::any_of(_tasks.begin(), _tasks.end(), [&](const tSimTask* task) { return task->name() == name; });
   }

   tSimTask* tTaskRegistry::createTask(tCaseInsensitiveBasicString& name, const tCaseInsensitiveBasicString& projectURL,
                                       tStatus2& status)
   {
      if (status.isFatal()) return nullptr;
      std::lock_guard<std::mutex> lock(_mutex);
      tSimTask* task = nullptr;
      guardAllocation(status, [&] {
         tCaseInsensitiveBasicString given = name;
         if (given.empty())
         {
            do
            {
               given = wideOfUTF8("_unnamedTask<" + std::to_string(_nextUnnamed++) + ">");
            } while (nameInUse(given));
         }
         else if (nameInUse(given))
         {
            TARVEX_RECORDF(status, kStatusTaskNameInUse, "A task named '%s' exists already.",
                           tShortUTF8(given.units()).c_str());
            return;
         }
         _tasks.reserve(_tasks.size() + 1);
         task = new tSimTask(given, projectURL);
         task->open(status);
         if (status.isFatal())
         {
            delete task;
            task = nullptr;
            return;
         }
         _tasks.push_back(task);   // reserved: cannot throw
         if (name.empty()) name = given;
      });
      if (status.isFatal() && task != nullptr)
      {
         // Writing the name back failed after the task was entered.
         _tasks.erase(std::remove(_tasks.begin(), _tasks.end(), task), _tasks.end());
         delete task;
         task = nullptr;
      }
      return task;
   }

   bool tTaskRegistry::withdraw(tSimTask* task) noexcept
   {
      std::lock_guard<std::mutex> lock(_mutex);
      const auto found = std::find(_tasks.begin(), _tasks.end(), task);
      if (found == _tasks.end()) return false;
      _tasks.erase(found);
      return true;
   }

   tSimTask* tTaskRegistry::find(const tTask* handle) noexcept
   {
      if (handle == nullptr) return nullptr;
      std::lock_guard<std::mutex> lock(_mutex);
      for (tSimTask* task : _tasks)
      {
         if (static_cast<const tTask*>(task) == handle) return task;
      }
      return nullptr;
   }

   bool tTaskRegistry::copyName(const tTask* handle, tCaseInsensitiveBasicString& name)
   {
      if (handle == nullptr) return false;
      std::lock_guard<std::mutex> lock(_mutex);
      for (const tSimTask* task : _tasks)
      {
         if (static_cast<const tTask*>(task) != handle) continue;
         name = task->name();
         return true;
      }
      return false;
   }

   uint32_t tTaskRegistry::count() noexcept
   {
      std::lock_guard<std::mutex> lock(_mutex);
      return static_cast<uint32_t>(_tasks.size());
   }
}

namespace nTarvex
{
   bool tTaskRegistry::copyNameOf(const tSimTask* task, tCaseInsensitiveBasicString& name)
   {
      if (task == nullptr) return false;
      std::lock_guard<std::mutex> lock(_mutex);
      if (std::find(_tasks.begin(), _tasks.end(), task) == _tasks.end()) return false;
      name = task->name();
      return true;
   }
}
