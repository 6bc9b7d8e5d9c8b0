// The channel catalogues of the registry: the configuration store's global
// and verified channels (rebuilt only when the store changed), the projects
// announced by the project link, and the lists handed to the host.
#include <algorithm>

#include "qvsrvr/registry/tIOManagerImpl.h"
#include "platform/services/tTrace.h"
#include "qvsrvr/facade/tItem.h"
#include "qvsrvr/facade/tNotificationScope.h"
#include "qvsrvr/facade/tServerRateItem.h"
#include "qvsrvr/nStatusOrigins.h"
#include "qvsrvru/nMiniDAQ.h"
#include "support/nString.h"

namespace nQVSRVR100
{
   using nTarvex::tChannelSpecification;
   using nTarvex::tChannelSpecificationVector;
   using nTarvex::tStorageSessionBuilderAndBroker;
   using nTarvex::tStorageSessionReaderWithLock;
   using nTarvex::tStorageSessionSpecReaderWithLock;

   namespace
   {
      constexpr const char* kSourceFile = "tIOManagerImpl";

      // The first refresh of the process rebuilds whatever the change number.
      std::atomic<bool> gFirstRefreshPending{true};

      // Global and verified, each tested with a status of its own.
      bool qualifies(const tChannelSpecification& specification) noexcept
      {
         tStatus2 global;
         tStatus2 verified;
         return specification.isGlobal(global) && global.isNotFatal() && specification.wasVerified(verified) &&
                verified.isNotFatal();
      }

      // The failure of reserving a list is recorded without file or line.
      void recordReserveFailure(tStatus2& status) noexcept
      {
         if (status.isNotFatal()) recordStatus(status, kStatusOutOfMemory, nOrigin::kNone);
      }

      bool naturallyBefore(const tChannelSpecification& a, const tChannelSpecification& b) noexcept
      {
         return nString::naturalNameLess(a.getNameRef().units(), b.getNameRef().units());
      }

      // Reads every channel of a session and keeps those that qualify, in
      // store order; `sorted` sorts them by natural name order first.
      void readQualifyingChannels(nTarvex::iStorageSession* session, tChannelSpecificationVector& kept, bool sorted,
                                  tStatus2& status)
      {
         if (status.isFatal()) return;
         tChannelSpecificationVector all;
         {
            tStorageSessionSpecReaderWithLock reader(session, status);
            if (!nPAL::attempt([&] { reader.appendAllChannelSpecifications(all, status); }))
            {
               recordReserveFailure(status);
            }
         }
         if (status.isFatal()) return;
         if (sorted) std::stable_sort(all.begin(), all.end(), naturallyBefore);
         if (!nPAL::attempt([&] { kept.reserve(all.size()); }))
         {
            recordReserveFailure(status);
            return;
         }
         for (const tChannelSpecification& specification : all)
         {
            if (qualifies(specification)) kept.push_back(specification);
         }
      }

      // The positions of a list's channels by name, in a fresh index; false,
      // with -50352 at the origin, when memory ran out.
      bool indexChannels(const tChannelSpecificationVector& channels, nPAL::tFoldedNameIndex& names,
                         const tStatusOrigin& origin, tStatus2& status) noexcept
      {
         nPAL::tFoldedNameIndex fresh;
         if (!allocateOrRecord(status, origin, [&] {
                fresh.reserve(channels.size());
                for (uint32_t position = 0; position < channels.size(); ++position)
                {
                   fresh.add(channels[position].getNameRef().units(), position);
                }
             }))
         {
            return false;
         }
         std::swap(names, fresh);
         return true;
      }

      void listChannel(const tChannelSpecification& specification, tItemDataType dataType,
                       iTarvexItemAdder<const unsigned short*>& names, iTarvexItemAdder<tChannelType>& channelTypes,
                       iTarvexItemAdder<tItemDataType>& dataTypes, tChannelType channelType, tStatus2& status)
      {
         const unsigned short* name = specification.getNameRef().asUnsignedShort();
         names.add(name, status);
         channelTypes.add(channelType, status);
         dataTypes.add(dataType, status);
      }
   }

   void tIOManagerImpl::resetProcessStateForTesting() noexcept
   {
      gFirstRefreshPending.store(true);
   }

   uint32_t tIOManagerImpl::refreshZEBItemList(tStatus2& status)
   {
      if (status.isFatal()) return 0;
      const tHeldSession held(nTarvex::tURL(), status);
      nTarvex::iStorageSession* const session = held.session;
      uint64_t changeNumber = 0;
      {
         tStorageSessionReaderWithLock reader(session, status);
         changeNumber = reader.getLastChangeNumber(status);
      }

      // The number is read before the lock is taken: two threads may both see
      // a change, and the second rebuilds once more under the lock.
      if (changeNumber == catalogueChangeNumber.load() && !gFirstRefreshPending.load() && catalogueBuilt.load())
      {
         return 0;
      }
      tAbandonedManagers abandoned(reaper);
      // The items whose channels left hear it once the lock is released.
      const tNotificationScope notifications;
      const nPAL::tSyncGuard guard(registryLock, status);
      if (!guard) return 0;
      tChannelSpecificationVector fresh;
      readQualifyingChannels(session, fresh, true, status);
      nPAL::tFoldedNameIndex freshNames;
      if (status.isNotFatal()) indexChannels(fresh, freshNames, {kSourceFile, __LINE__}, status);
      // A store that cannot be read (or indexed) leaves the catalogue, its
      // change number and the first-refresh flag as they were, so that the
      // next refresh tries again.
      if (status.isFatal()) return 0;
      gFirstRefreshPending.store(false);
      catalogueBuilt.store(true);
      catalogueChangeNumber.store(changeNumber);
      zebCatalogue.swap(fresh);
      std::swap(zebCatalogueNames, freshNames);
      const tChannelSpecificationVector& previous = fresh;

      // Equal specifications have the same name, and both catalogues are
      // sorted by the natural order of the names: one walk over both finds,
      // for each channel of the old, the channels of the new whose names that
      // order finds equal, the only ones that need a look.
      auto sameNameBegin = zebCatalogue.cbegin();
      for (const tChannelSpecification& old : previous)
      {
         while (sameNameBegin != zebCatalogue.cend() && naturallyBefore(*sameNameBegin, old)) ++sameNameBegin;
         auto sameNameEnd = sameNameBegin;
         while (sameNameEnd != zebCatalogue.cend() && !naturallyBefore(old, *sameNameEnd)) ++sameNameEnd;
         const bool stillThere = std::find(sameNameBegin, sameNameEnd, old) != sameNameEnd;
         if (stillThere) continue;
         // Only an item that was resolved in the store goes with its
         // channel; an item of a project's channel of the same name
         // does not depend on the store.
         tItem* item = findItemByName(old.getNameRef());
         if (item != nullptr && item->projectURL.empty()) takeAway(item, abandoned, status);
      }
      return 1;
   }

   tItemDataType tIOManagerImpl::determineItemDataType(const tCaseInsensitiveBasicString& channelName,
                                                       const tCaseInsensitiveBasicString& projectURL,
                                                       tChannelType channelType, tStatus2& status)
   {
      if (status.isFatal()) return kItemDataTypeF64;
      if (channelType == nTarvex::kChannelTypeAnalogInput || channelType == nTarvex::kChannelTypeAnalogOutput ||
          channelType == nTarvex::kChannelTypeCounterInput)
      {
         return kItemDataTypeF64;
      }

      // The other kinds ask the driver through a task of their own.
      nTarvex::tTask* task = nullptr;
      tCaseInsensitiveBasicString taskName;
      nMiniDAQ::TarvexCreateTask(&task, taskName, projectURL, status);
      nMiniDAQ::TarvexAddGlobalChansToTask(task, channelName, status);
      tItemDataType type = kItemDataTypeF64;
      if (status.isNotFatal())
      {
         switch (channelType)
         {
         case nTarvex::kChannelTypeCounterOutput:
         {
            int32_t outputType = nTarvex::kCOOutputTime;
            nMiniDAQ::TarvexGetCOOutputType(task, outputType, status);
            if (outputType == nTarvex::kCOOutputFrequency) type = kItemDataTypePulseFrequencyF64;
            else if (outputType == nTarvex::kCOOutputTicks) type = kItemDataType1DU32;
            else if (outputType == nTarvex::kCOOutputTime) type = kItemDataTypePulseTimeF64;
            break;
         }
         case nTarvex::kChannelTypeDigitalInput:
         case nTarvex::kChannelTypeDigitalOutput:
         {
            uint32_t lines = 0;
            if (channelType == nTarvex::kChannelTypeDigitalInput) nMiniDAQ::TarvexGetDINumLines(task, lines, status);
            else nMiniDAQ::TarvexGetDONumLines(task, lines, status);
            type = lines > 1 ? kItemDataType1DBool : kItemDataTypeBool;
            break;
         }
         default:
            recordStatus(status, kStatusUnknownCatalogueChannelType, nOrigin::kUnknownCatalogueChannelType);
            break;
         }
      }
      tStatus2 clear;
      nMiniDAQ::TarvexClearTask(task, clear);
      status.merge(clear);
      return status.isFatal() ? kItemDataTypeF64 : type;
   }

   void tIOManagerImpl::listChannels(const tChannelSpecificationVector& channels,
                                     const tCaseInsensitiveBasicString& projectURL,
                                     iTarvexItemAdder<const unsigned short*>& names,
                                     iTarvexItemAdder<tChannelType>& channelTypes,
                                     iTarvexItemAdder<tItemDataType>& dataTypes)
   {
      for (const tChannelSpecification& specification : channels)
      {
         // A channel whose data type cannot be found is left out.
         tStatus2 local;
         const tChannelType channelType = specification.getChannelType(local);
         const tItemDataType dataType = determineItemDataType(specification.getNameRef(), projectURL, channelType, local);
         if (local.isNotFatal()) listChannel(specification, dataType, names, channelTypes, dataTypes, channelType, local);
      }
   }

   void tIOManagerImpl::GetZEBItems(iTarvexItemAdder<const unsigned short*>& names,
                                    iTarvexItemAdder<tChannelType>& channelTypes,
                                    iTarvexItemAdder<tItemDataType>& dataTypes, tStatus2& status)
   {
      if (status.isFatal()) return;
      // A copy: the adders are the host's, may call the facade (a refresh
      // that replaces the catalogue), and run without the lock.
      tChannelSpecificationVector channels;
      {
         const nPAL::tSyncGuard guard(registryLock, status);
         if (!guard) return;
         allocateOrRecord(status, {kSourceFile, __LINE__},
                          [&]() QV_REQUIRES(registryLock) { channels.assign(zebCatalogue.begin(), zebCatalogue.end()); });
         if (status.isFatal()) return;
      }
      listChannels(channels, tCaseInsensitiveBasicString(), names, channelTypes, dataTypes);
      const unsigned short* builtIn = serverPollingRateName().asUnsignedShort();
      names.add(builtIn, status);
      channelTypes.add(nTarvex::kChannelTypeAnalogOutput, status);
      dataTypes.add(kItemDataTypeF64, status);
   }

   // ---- Projects ---------------------------------------------------------------------

   void tIOManagerImpl::queueProjectURL(const tCaseInsensitiveBasicString& url, tStatus2& status)
   {
      const nPAL::tSyncGuard guard(registryLock, status);
      if (!guard) return;
      // An empty URL would stand for the system store.
      if (url.empty())
      {
         recordStatus(status, kStatusProjectURLEmpty, kSourceFile, __LINE__);
         return;
      }
      // A URL that names no local store is refused to the peer now, not to
      // the host at its next AddItem.
      bool local = false;
      allocateOrRecord(status, {kSourceFile, __LINE__}, [&] { local = nTarvex::tURL(url).namesLocalStore(status); });
      if (!local) return;
      const bool queued = std::any_of(pendingProjectURLs.begin(), pendingProjectURLs.end(),
                                      [&](const tCaseInsensitiveBasicString& pending) { return pending.exactlyEquals(url); });
      if (queued) return;
      if (pendingProjectURLs.size() >= kMaxPendingProjects)
      {
         recordStatus(status, kStatusProjectQueueFull, kSourceFile, __LINE__);
         return;
      }
      allocateOrRecord(status, {kSourceFile, __LINE__},
                       [&]() QV_REQUIRES(registryLock) { pendingProjectURLs.push_back(url); });
   }

   void tIOManagerImpl::loadPendingProjects()
   {
      for (const tCaseInsensitiveBasicString& url : pendingProjectURLs)
      {
         tStatus2 load;
         loadProject(url, load);
         if (load.isNotFatal()) continue;
         // The host hears of it through the trace and its next
         // refreshProjectItemList, not through an addition of another channel.
         nPAL::tTrace::getInstance()
            .putPrefix(kComponent, kSourceFile, __LINE__)
            .putf("The project '%s' could not be loaded: %s", url.toUTF8().c_str(), load.toString().c_str())
            .endl();
         projectLoadFailure.merge(load);
      }
      // A URL whose load failed is not tried again.
      pendingProjectURLs.clear();
   }

   void tIOManagerImpl::loadProject(const tCaseInsensitiveBasicString& url, tStatus2& status)
   {
      const nPAL::tSyncGuard guard(registryLock, status);
      if (!guard) return;
      nTarvex::tURL projectStore;
      allocateOrRecord(status, {kSourceFile, __LINE__}, [&] { projectStore = nTarvex::tURL(url); });
      const tHeldSession held(projectStore, status);
      tChannelSpecificationVector channels;
      readQualifyingChannels(held.session, channels, false, status);
      nPAL::tFoldedNameIndex channelNames;
      if (status.isNotFatal()) indexChannels(channels, channelNames, {kSourceFile, __LINE__}, status);
      if (status.isNotFatal())
      {
         // Loading a URL again replaces its channels; the items already added
         // from it keep theirs.
         auto record = std::find_if(projects.rbegin(), projects.rend(),
                                    [&](const tProjectRecord& project) { return project.url.exactlyEquals(url); });
         if (record != projects.rend())
         {
            record->channels = std::move(channels);
            record->channelNames = std::move(channelNames);
            record->changeNumber = 0;
         }
         else
         {
            allocateOrRecord(status, {kSourceFile, __LINE__}, [&]() QV_REQUIRES(registryLock) {
               projects.push_back(tProjectRecord{url, std::move(channels), 0, std::move(channelNames)});
            });
         }
      }
   }

   uint32_t tIOManagerImpl::refreshProjectItemList(tStatus2& status)
   {
      const nPAL::tSyncGuard guard(registryLock, status);
      if (!guard) return 0;
      loadPendingProjects();
      // The loads that failed since the last refresh, this one's included.
      status.merge(projectLoadFailure);
      projectLoadFailure.clear();
      uint32_t changed = 0;
      for (tProjectRecord& project : projects)
      {
         // A project whose store cannot be opened keeps its channels.
         tStatus2 local;
         nTarvex::tURL projectStore;
         if (!nPAL::attempt([&] { projectStore = nTarvex::tURL(project.url); })) continue;
         const tHeldSession held(projectStore, local);
         nTarvex::iStorageSession* const session = held.session;
         uint64_t changeNumber = 0;
         {
            tStorageSessionReaderWithLock reader(session, local);
            changeNumber = reader.getLastChangeNumber(local);
         }
         if (local.isNotFatal() && changeNumber != project.changeNumber)
         {
            project.changeNumber = changeNumber;
            changed = 1;
            project.channels.clear();
            tStatus2 read;
            readQualifyingChannels(session, project.channels, false, read);
            if (read.getCode() == kStatusOutOfMemory) recordReserveFailure(status);
            // Channels that cannot be found by name are not offered either;
            // the next refresh reads them again.
            if (!indexChannels(project.channels, project.channelNames, {kSourceFile, __LINE__}, read))
            {
               project.channels.clear();
               project.channelNames.clear();
               project.changeNumber = 0;
               recordReserveFailure(status);
            }
         }
      }
      return changed;
   }

   void tIOManagerImpl::GetProjectItems(iTarvexItemAdder<const unsigned short*>& names,
                                        iTarvexItemAdder<tChannelType>& channelTypes,
                                        iTarvexItemAdder<tItemDataType>& dataTypes, tStatus2& status)
   {
      if (status.isFatal()) return;
      // A copy: the adders are the host's, may call the facade (an addition
      // that loads a project announced again replaces its channel list),
      // and run without the lock.
      nPAL::tVector<tProjectRecord> loaded;
      {
         const nPAL::tSyncGuard guard(registryLock, status);
         if (!guard) return;
         allocateOrRecord(status, {kSourceFile, __LINE__},
                          [&]() QV_REQUIRES(registryLock) { loaded.assign(projects.begin(), projects.end()); });
         if (status.isFatal()) return;
      }
      for (const tProjectRecord& project : loaded)
      {
         if (status.isFatal()) break;
         listChannels(project.channels, project.url, names, channelTypes, dataTypes);
      }
   }

   void tIOManagerImpl::unloadProject(const tCaseInsensitiveBasicString& url, tStatus2& status)
   {
      if (status.isFatal()) return;
      tAbandonedManagers abandoned(reaper);
      // The project's items hear it once the lock is released.
      const tNotificationScope notifications;
      const nPAL::tSyncGuard guard(registryLock, status);
      if (!guard) return;
      // The items of the system store have the empty project URL.
      if (url.empty())
      {
         recordStatus(status, kStatusProjectURLEmpty, kSourceFile, __LINE__);
         return;
      }
      // A withdrawal cancels an announcement not loaded yet.
      pendingProjectURLs.remove_if([&](const tCaseInsensitiveBasicString& pending) { return pending.exactlyEquals(url); });
      tStorageSessionBuilderAndBroker::clearCacheAndGetReferenceCount(status);
      auto record = projects.begin();
      while (record != projects.end() && status.isNotFatal() && !record->url.exactlyEquals(url)) ++record;
      if (record == projects.end() || status.isFatal()) return;
      nPAL::tVector<tItem*> leaving;
      allocateOrRecord(status, {kSourceFile, __LINE__}, [&]() QV_REQUIRES(registryLock) {
         for (const tItemHandle& handle : items)
         {
            if (handle.item->projectURL.exactlyEquals(url)) leaving.push_back(handle.item);
         }
      });
      if (status.isFatal()) return;
      // The hosts hear of it through the items' last words.
      for (tItem* item : leaving) takeAway(item, abandoned, status);
      projects.erase(record);
   }
}
