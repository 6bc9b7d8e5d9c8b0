#include "qvsrvr/engine/tDigitizer.h"

#include "qvsrvr/nStatusOrigins.h"
#include "qvsrvr/analog/tAITaskManager.h"
#include "qvsrvr/analog/tAOTaskManager.h"
#include "qvsrvr/counter/tCITaskManager.h"
#include "qvsrvr/counter/tCOTaskManager.h"
#include "qvsrvr/digital/tDITaskManager.h"
#include "qvsrvr/digital/tDOTaskManager.h"
#include "qvsrvr/engine/tTaskManager.h"

namespace nQVSRVR100
{
   namespace
   {
      constexpr const char* kFile = "tDigitizer";

      using tMakeManager = tTaskManager* (*)(const tCaseInsensitiveBasicString& projectURL, tStatus2& status);

      template <class T>
      tTaskManager* makeManager(const tCaseInsensitiveBasicString& projectURL, tStatus2& status)
      {
         return nPAL::newObject<T>(status, projectURL, status);
      }

      // How the device's channels are grouped into tasks, per channel type. A
      // shared kind has one manager for all channels of its type on the
      // device; a per-channel kind one manager per channel. A type whose kind
      // has no manager class (make is null) is refused like an unknown type.
      struct tKind
      {
         tChannelType channelType;
         bool perChannel;
         tMakeManager make;
      };

      constexpr tKind kKinds[] = {
         {nTarvex::kChannelTypeAnalogInput, false, &makeManager<tAITaskManager>},
         {nTarvex::kChannelTypeAnalogOutput, true, &makeManager<tAOTaskManager>},
         {nTarvex::kChannelTypeCounterInput, true, &makeManager<tCITaskManager>},
         {nTarvex::kChannelTypeCounterOutput, true, &makeManager<tCOTaskManager>},
         {nTarvex::kChannelTypeDigitalInput, false, &makeManager<tDITaskManager>},
         {nTarvex::kChannelTypeDigitalOutput, false, &makeManager<tDOTaskManager>},
      };

      const tKind* findKind(tChannelType channelType) noexcept
      {
         for (const tKind& kind : kKinds)
         {
            if (kind.channelType == channelType) return &kind;
         }
         return nullptr;
      }

      bool isPerChannel(tChannelType channelType) noexcept
      {
         const tKind* kind = findKind(channelType);
         return kind != nullptr && kind->perChannel;
      }
   }

   tDigitizer::tDigitizer(const tCaseInsensitiveBasicString& deviceName) : name(deviceName) {}

   // Shared managers first, by ascending channel type, then the per-channel
   // managers by name. Each manager ends its threads, frees its items and
   // clears its task.
   tDigitizer::~tDigitizer()
   {
      for (auto& entry : managersByType) delete entry.second;
      managersByType.clear();
      for (auto& entry : managersByChannel) delete entry.second;
      managersByChannel.clear();
   }

   tTaskManager* tDigitizer::getTaskManager(const tCaseInsensitiveBasicString& itemName,
                                            const tCaseInsensitiveBasicString& projectURL, tChannelType channelType,
                                            tStatus2& status)
   {
      if (status.isFatal()) return nullptr;
      const tKind* kind = findKind(channelType);
      const bool perChannel = kind != nullptr && kind->perChannel;

      if (perChannel)
      {
         if (auto found = managersByChannel.find(itemName); found != managersByChannel.end()) return found->second;
      }
      else if (auto found = managersByType.find(channelType); found != managersByType.end())
      {
         return found->second;
      }

      if (kind == nullptr || kind->make == nullptr)
      {
         recordStatus(status, kStatusUnsupportedChannelType, nOrigin::kUnsupportedChannelType);
         return nullptr;
      }
      tTaskManager* manager = kind->make(projectURL, status);
      if (status.isFatal())
      {
         delete manager;
         return nullptr;
      }
      const bool inserted = allocateOrRecord(status, {kFile, __LINE__}, [&] {
         if (perChannel) managersByChannel.emplace(itemName, manager);
         else managersByType.emplace(channelType, manager);
      });
      if (!inserted)
      {
         delete manager;
         return nullptr;
      }
      return manager;
   }

   void tDigitizer::addItem(const tCaseInsensitiveBasicString& itemName, const tCaseInsensitiveBasicString& projectURL,
                            tChannelType channelType, tItemDataType dataType, tItemHandle& handle, tStatus2& status)
   {
      if (status.isFatal()) return;
      tTaskManager* manager = getTaskManager(itemName, projectURL, channelType, status);
      if (status.isNotFatal()) manager->createItem(itemName, projectURL, this, dataType, handle, status);
      if (status.isNotFatal()) return;

      // Undo with a status of its own: the caller keeps the first error. The
      // manager frees an item it refused outright; one it kept (in its
      // ownedItems) is removed by its exact name, so that an item of another
      // name that differs only in letter case is never taken instead. A
      // manager left without items goes.
      handle.item = nullptr;
      if (manager == nullptr) return;
      tStatus2 undoStatus;
      if (manager->ownsItemNamedExactly(itemName, undoStatus)) manager->removeItem(itemName, undoStatus);
      if (manager->getItemCount() == 0) eraseManager(itemName, channelType, manager);
   }

   void tDigitizer::removeItem(const tCaseInsensitiveBasicString& itemName,
                               const tCaseInsensitiveBasicString& projectURL, tChannelType channelType,
                               tStatus2& status)
   {
      if (status.isFatal()) return;
      tTaskManager* manager = getTaskManager(itemName, projectURL, channelType, status);
      if (status.isFatal()) return;
      manager->removeItem(itemName, status);
      // Whatever the removal reported.
      if (manager->getItemCount() == 0) eraseManager(itemName, channelType, manager);
   }

   void tDigitizer::eraseManager(const tCaseInsensitiveBasicString& itemName, tChannelType channelType,
                                 tTaskManager* manager) noexcept
   {
      if (isPerChannel(channelType)) managersByChannel.erase(itemName);
      else managersByType.erase(channelType);
      delete manager;
   }
}
