// tIOManagerImpl: the item registry behind the facade. It keeps every item
// hosts have added, exactly once per item name, turns a name into an item
// (the built-in "Server Polling Rate" item, or a channel of a loaded project
// or of the system configuration store, created by the device's digitizer),
// removes items, keeps one digitizer per device, and owns the channel
// catalogues and the project list.
//
// Every operation takes the registry's re-entrant lock for its registry work
// (refreshZEBItemList only while it rebuilds), and none waits under it for a
// host callback, a driver read that waits, or the threads of a task manager:
// the callbacks it causes run when it has released the lock (a
// tNotificationScope), the managers that lose their last item leave their
// digitizer without being asked (their lock may be held by a waiting read)
// and are deleted after the lock is released, where that is safe (the
// tManagerReaper), and a removal waits for callbacks in progress only once
// the lock is released. The catalogue lists are copied under the lock and
// handed to the host's adders after it. Lock order: the registry's lock
// first, then a task manager's. Host reads and writes of items never take the
// registry's lock.
//
// An item that leaves the registry, at a host's request or on the registry's
// own (its channel left the store, its project was unloaded), stays as a
// tombstone in `retired` until the registry is destroyed, so that every handle
// that still names it answers -225501 and no other item is ever made at its
// address; the tombstone holds nothing but the item object itself.
#pragma once

#include <atomic>
#include <cstdint>

#include "qvsrvr/nQVSRVRTypes.h"
#include "qvsrvr/engine/tManagerReaper.h"
#include "platform/services/iSync.h"
#include "platform/strings/tFoldedNameIndex.h"
#include "qvsrvru/tarvex/tChannelSpecification.h"
#include "qvsrvru/tarvex/tStorageSession.h"

namespace nQVSRVR100
{
   class tDigitizer;
   class tServerRateItem;
   class tTaskManager;

   // Orders handles by the item they designate.
   struct tItemHandleLess
   {
      bool operator()(const tItemHandle& a, const tItemHandle& b) const noexcept
      {
         return std::less<const tItem*>()(a.item, b.item);
      }
   };

   // A project whose channels hosts may add: its URL exactly as received,
   // its global and verified channels in store order, the change number of
   // its store when a refresh last read them (0 right after a load), and the
   // channels' positions by name, which change with them.
   struct tProjectRecord
   {
      tCaseInsensitiveBasicString url;
      nTarvex::tChannelSpecificationVector channels;
      uint64_t changeNumber = 0;
      nPAL::tFoldedNameIndex channelNames;
   };

   // A store session that is given back when the scope ends.
   class tHeldSession
   {
   public:
      tHeldSession(const nTarvex::tURL& url, tStatus2& status)
         : session(nTarvex::tStorageSessionBuilderAndBroker::getSession(url, status))
      {
      }
      ~tHeldSession()
      {
         tStatus2 release;   // a failed release concerns nobody
         nTarvex::tStorageSessionBuilderAndBroker::releaseSession(session, release);
      }
      tHeldSession(const tHeldSession&) = delete;
      tHeldSession& operator=(const tHeldSession&) = delete;

      nTarvex::iStorageSession* const session;
   };

   class tIOManagerImpl : public nPAL::tPlatformObject
   {
   public:
      tIOManagerImpl();
      ~tIOManagerImpl();
      tIOManagerImpl(const tIOManagerImpl&) = delete;
      tIOManagerImpl& operator=(const tIOManagerImpl&) = delete;

      // ---- Items ----------------------------------------------------------------
      void addItem(const tCaseInsensitiveBasicString& name, tItemDataType dataType, tItemHandle& handle,
                   iItemCallback* callback, tStatus2& status);
      void removeItem(tItemHandle& handle, tStatus2& status);

      // ---- Catalogue --------------------------------------------------------------
      uint32_t refreshZEBItemList(tStatus2& status);
      void GetZEBItems(iTarvexItemAdder<const unsigned short*>& names, iTarvexItemAdder<tChannelType>& channelTypes,
                       iTarvexItemAdder<tItemDataType>& dataTypes, tStatus2& status);
      uint32_t refreshProjectItemList(tStatus2& status);
      void GetProjectItems(iTarvexItemAdder<const unsigned short*>& names,
                           iTarvexItemAdder<tChannelType>& channelTypes,
                           iTarvexItemAdder<tItemDataType>& dataTypes, tStatus2& status);

      // ---- Projects announced by the project link ----------------------------------------
      // Distinct URLs waiting to be loaded, at most; an announcement beyond
      // them is refused with -225518. A URL already waiting is not queued
      // again, and an empty URL is refused (-225517) by both operations.
      static constexpr size_t kMaxPendingProjects = 64;
      void queueProjectURL(const tCaseInsensitiveBasicString& url, tStatus2& status);
      void unloadProject(const tCaseInsensitiveBasicString& url, tStatus2& status);

      // ---- Steps, also used by the tests ------------------------------------------------
      void loadProject(const tCaseInsensitiveBasicString& url, tStatus2& status);
      // Neither looks at the registry's fields: no lock.
      tItemDataType determineItemDataType(const tCaseInsensitiveBasicString& channelName,
                                          const tCaseInsensitiveBasicString& projectURL, tChannelType channelType,
                                          tStatus2& status);
      // The device that acquires a channel: the name of its digitizer. A
      // device (or the endpoint's own object) that the store marks
      // unavailable fails the addition with -201003.
      tCaseInsensitiveBasicString resolveDeviceName(const nTarvex::tChannelSpecification& specification,
                                                    tStatus2& status);

      // For tests, which look while no other thread changes the registry (not
      // checked by the analysis): what the registry holds.
      uint32_t itemCount() const noexcept QV_NO_THREAD_SAFETY_ANALYSIS { return static_cast<uint32_t>(items.size()); }
      uint32_t deviceCount() const noexcept QV_NO_THREAD_SAFETY_ANALYSIS
      {
         return static_cast<uint32_t>(devices.size());
      }
      tDigitizer* findDigitizer(const tCaseInsensitiveBasicString& deviceName) const noexcept
         QV_NO_THREAD_SAFETY_ANALYSIS;
      const nTarvex::tChannelSpecificationVector& catalogue() const noexcept QV_NO_THREAD_SAFETY_ANALYSIS
      {
         return zebCatalogue;
      }
      const nPAL::tList<tProjectRecord>& projectList() const noexcept QV_NO_THREAD_SAFETY_ANALYSIS { return projects; }
      const nPAL::tList<tCaseInsensitiveBasicString>& pendingProjects() const noexcept QV_NO_THREAD_SAFETY_ANALYSIS
      {
         return pendingProjectURLs;
      }
      // The tombstones kept; takes the lock, so a test may look while others work.
      uint32_t retiredItemCount() noexcept;

      // Back to the state of a freshly loaded library (tests only).
      static void resetProcessStateForTesting() noexcept;

   private:
      using tItemSet = nPAL::tSet<tItemHandle, tItemHandleLess>;

      // Managers that left their digitizers during an operation, deleted (or
      // handed to the reaper) when the operation has released the lock; the
      // chain needs no memory (tTaskManager::nextAbandoned).
      class tAbandonedManagers
      {
      public:
         explicit tAbandonedManagers(tManagerReaper& managerReaper) noexcept : reaper(managerReaper) {}
         ~tAbandonedManagers();
         tAbandonedManagers(const tAbandonedManagers&) = delete;
         tAbandonedManagers& operator=(const tAbandonedManagers&) = delete;
         void add(tTaskManager* manager) noexcept;

      private:
         tManagerReaper& reaper;
         tTaskManager* chain = nullptr;
      };

      // Hands each channel with its data type to the host's adders; runs
      // without the lock (on a copy of a list).
      void listChannels(const nTarvex::tChannelSpecificationVector& channels,
                        const tCaseInsensitiveBasicString& projectURL, iTarvexItemAdder<const unsigned short*>& names,
                        iTarvexItemAdder<tChannelType>& channelTypes, iTarvexItemAdder<tItemDataType>& dataTypes);

      // The internal steps run under the registry's lock.
      // Loads the projects queued by the project link, each with a status of
      // its own: a load that failed is traced and kept for the next
      // refreshProjectItemList, and its URL is dropped.
      void loadPendingProjects() QV_REQUIRES(registryLock);
      void createNewItem(const tCaseInsensitiveBasicString& name, tItemDataType dataType, tItemHandle& handle,
                         tAbandonedManagers& abandoned, tStatus2& status) QV_REQUIRES(registryLock);
      // Adds the built-in "Server Polling Rate" item.
      void createServerRateItem(tItemHandle& handle, tStatus2& status) QV_REQUIRES(registryLock);
      // Takes a registered item out of the registry and of its manager: it
      // is silenced (or, with lastWord, hears its last notification), closed
      // for hosts and kept as a tombstone. When its manager refuses, nothing
      // changes and false comes back with the status saying why.
      bool takeOut(tItemSet::iterator registered, bool lastWord, tAbandonedManagers& abandoned, tStatus2& status)
         QV_REQUIRES(registryLock);
      // Takes away an item on the registry's own (its channel left the store,
      // its project was unloaded), with a status of its own that is merged
      // into the caller's: one failure must not keep the following ones from
      // happening. The item hears -200486 (data type 7) as its last word.
      void takeAway(tItem* item, tAbandonedManagers& abandoned, tStatus2& status) QV_REQUIRES(registryLock);
      void resolveChannel(const tCaseInsensitiveBasicString& name, nTarvex::tChannelSpecification& specification,
                          tCaseInsensitiveBasicString& projectURL, tStatus2& status) QV_REQUIRES(registryLock);
      tDigitizer* getOrCreateDigitizer(const tCaseInsensitiveBasicString& deviceName, tStatus2& status)
         QV_REQUIRES(registryLock);
      tItem* findItemByName(const tCaseInsensitiveBasicString& name) const noexcept QV_REQUIRES(registryLock);
      // Registers an item in `items` and `itemNames`, or in neither (the
      // status then holds -50352 at the origin).
      bool listItem(const tItemHandle& handle, const tStatusOrigin& origin, tStatus2& status) QV_REQUIRES(registryLock);
      void eraseDigitizerIfEmpty(tDigitizer* digitizer) noexcept QV_REQUIRES(registryLock);

      // ---- Fields ----
      nPAL::tMap<tCaseInsensitiveBasicString, tDigitizer*, nPAL::tExactStringLess> devices
         QV_GUARDED_BY(registryLock);                            // owning
      tItemSet items QV_GUARDED_BY(registryLock);               // the registered items; not owning
      // The registered items by name, ordered as `items` is; changes with it.
      nPAL::tBasicFoldedNameIndex<tItem*> itemNames QV_GUARDED_BY(registryLock);
      // The tombstones of items that left (owning): their nodes move here
      // from `items`, which needs no memory.
      tItemSet retired QV_GUARDED_BY(registryLock);
      // Written under registryLock; read before it is taken (refreshZEBItemList).
      std::atomic<uint64_t> catalogueChangeNumber{0};
      // Whether zebCatalogue was ever built: a registry's first refresh
      // builds it whatever the change number (the store's may be 0).
      std::atomic<bool> catalogueBuilt{false};
      nPAL::iSync* registryLock = nullptr;                                       // owning
      tServerRateItem* serverRateItem QV_GUARDED_BY(registryLock) = nullptr;   // while it is registered
      nTarvex::tChannelSpecificationVector zebCatalogue QV_GUARDED_BY(registryLock);
      // The positions of zebCatalogue's channels by name; replaced with it.
      nPAL::tFoldedNameIndex zebCatalogueNames QV_GUARDED_BY(registryLock);
      nPAL::tList<tProjectRecord> projects QV_GUARDED_BY(registryLock);
      nPAL::tList<tCaseInsensitiveBasicString> pendingProjectURLs QV_GUARDED_BY(registryLock);
      // The first failure of the loads of queued projects since the last
      // refreshProjectItemList, which reports it.
      tStatus2 projectLoadFailure QV_GUARDED_BY(registryLock);
      // Deletes the managers that left their digitizers.
      tManagerReaper reaper;
   };

   // Attaches a host callback to the item a handle designates.
   void attachCallback(tItemHandle& handle, iItemCallback* callback, tStatus2& status);
}
