#include "qvsrvr/registry/tIOManagerImpl.h"

#include "qvsrvr/registry/nConfigurationFile.h"
#include "qvsrvr/engine/tDigitizer.h"
#include "qvsrvr/engine/tTaskManager.h"
#include "qvsrvr/facade/tItem.h"
#include "qvsrvr/facade/tItemActivity.h"
#include "qvsrvr/facade/tNotificationScope.h"
#include "qvsrvr/projectlink/tProjectURLSocketListener.h"
#include "qvsrvr/facade/tServerRateItem.h"
#include "qvsrvr/nStatusOrigins.h"
#include "qvsrvru/tarvex/nTarvexStatusCodes.h"
#include "qvsrvru/tarvex/nTarvexTypes.h"

namespace nQVSRVR100
{
   using nTarvex::tChannelSpecification;
   using nTarvex::tSSGUID;
   using nTarvex::tStorageSessionBuilderAndBroker;
   using nTarvex::tStorageSessionReaderWithLock;

   namespace
   {
      constexpr const char* kSourceFile = "tIOManagerImpl";
      // The store's answer for an object that lacks an attribute.
      constexpr int32_t kStatusStorageAttributeMissing = -201266;

      // The storage classes a channel's endpoint may belong to, in the order
      // they are tried.
      constexpr uint32_t kEndpointClasses[] = {nTarvex::kStorageClassDevice, nTarvex::kStorageClassModule,
                                               nTarvex::kStorageClassAlias, nTarvex::kStorageClassAccessory};

      struct tDeviceObject
      {
         uint32_t storageClass = nTarvex::kStorageClassAccessory;
         tSSGUID identifier;
      };

      // Finds the storage object that carries a channel; when every class
      // fails, the status holds the last error.
      tDeviceObject findDeviceObject(tStorageSessionReaderWithLock& reader, const tCaseInsensitiveBasicString& endpoint,
                                     tStatus2& status)
      {
         tDeviceObject found;
         for (size_t i = 0; i < std::size(kEndpointClasses); ++i)
         {
            found.storageClass = kEndpointClasses[i];
            found.identifier = reader.getObjectGUIDFromName(kEndpointClasses[i], endpoint, status);
            if (status.isNotFatal()) return found;
            if (i + 1 < std::size(kEndpointClasses)) status.clear();
         }
         return found;
      }

      // Copies a string, recording -50352 at the origin when it cannot.
      void copyString(tCaseInsensitiveBasicString& target, const tCaseInsensitiveBasicString& source,
                      const tStatusOrigin& origin, tStatus2& status)
      {
         allocateOrRecord(status, origin, [&] { target = source; });
      }

      // Reads a string attribute into s, recording -50352 at the origin when
      // the string cannot be allocated.
      void readStringAttribute(tStorageSessionReaderWithLock& reader, const tSSGUID& object, uint32_t attribute,
                               tCaseInsensitiveBasicString& s, const tStatusOrigin& origin, tStatus2& status)
      {
         allocateOrRecord(status, origin, [&] { reader.getAttributeString(object, attribute, s, status); });
      }

      // The first channel of a list whose name is `name` without regard to
      // case; null when none.
      const tChannelSpecification* findChannel(const nTarvex::tChannelSpecificationVector& channels,
                                               const nPAL::tFoldedNameIndex& names,
                                               const tCaseInsensitiveBasicString& name) noexcept
      {
         const uint32_t found = names.findFirst(name.units(), [&](uint32_t position) {
            return position < channels.size() && channels[position].getNameRef() == name;
         });
         return found != nPAL::tFoldedNameIndex::kNone ? &channels[found] : nullptr;
      }

      bool isDigitalChannel(tChannelType type) noexcept
      {
         return type == nTarvex::kChannelTypeDigitalInput || type == nTarvex::kChannelTypeDigitalOutput;
      }

      // ---- The steps of resolveDeviceName: which device acquires a channel,
      // by the storage class of the channel's endpoint. Each sets the device's
      // name and the storage object whose availability counts.

      // An alias stands for the chassis it names.
      void findAliasedDevice(tStorageSessionReaderWithLock& reader, const tSSGUID& alias,
                             tCaseInsensitiveBasicString& deviceName, tSSGUID& device, tStatus2& status)
      {
         tCaseInsensitiveBasicString s;
         readStringAttribute(reader, alias, nTarvex::kStorageAttributeAliasTarget, s, nOrigin::kAliasTargetNotCopied,
                             status);
         if (status.isFatal()) return;
         copyString(deviceName, s, nOrigin::kAliasTargetNotCopied, status);
         device = reader.getObjectGUIDFromName(nTarvex::kStorageClassChassis, s, status);
      }

      // A module acquires its digital channels itself, the others through
      // the device that carries it; a module without a carrier acquires its
      // own channels.
      void findModuleDevice(tStorageSessionReaderWithLock& reader, const tSSGUID& module,
                            const tCaseInsensitiveBasicString& endpoint, tChannelType channelType,
                            tCaseInsensitiveBasicString& deviceName, tSSGUID& device, tStatus2& status)
      {
         if (isDigitalChannel(channelType))
         {
            copyString(deviceName, endpoint, nOrigin::kEndpointNameNotCopied, status);
            device = module;
            return;
         }
         tCaseInsensitiveBasicString s;
         readStringAttribute(reader, module, nTarvex::kStorageAttributeCarrierDevice, s, nOrigin::kCarrierNameNotCopied,
                             status);
         if (status.isNotFatal())
         {
            copyString(deviceName, s, nOrigin::kCarrierNameNotCopied, status);
            device = reader.getObjectGUIDFromName(nTarvex::kStorageClassDevice, s, status);
            if (status.isFatal())
            {
               status.clear();
               device = reader.getObjectGUIDFromName(nTarvex::kStorageClassModule, s, status);
            }
         }
         else if (status.getCode() == kStatusStorageAttributeMissing)
         {
            status.clear();
            copyString(deviceName, endpoint, nOrigin::kEndpointNameNotCopied, status);
            device = module;
         }
      }

      // An accessory's channels are acquired by the device its parent is
      // connected to.
      void findConnectedDevice(tStorageSessionReaderWithLock& reader, const tSSGUID& accessory,
                               tCaseInsensitiveBasicString& deviceName, tSSGUID& device, tStatus2& status)
      {
         const tSSGUID parent = reader.getParent(accessory, status);
         tCaseInsensitiveBasicString s;
         readStringAttribute(reader, parent, nTarvex::kStorageAttributeConnectedDevice, s,
                             nOrigin::kConnectedDeviceNameNotCopied, status);
         if (status.isFatal()) return;
         copyString(deviceName, s, nOrigin::kConnectedDeviceNameNotCopied, status);
         device = reader.getObjectGUIDFromName(nTarvex::kStorageClassDevice, s, status);
      }

      // Whether the store marks an object unavailable; a failing read of the
      // attribute does not count.
      bool isMarkedUnavailable(tStorageSessionReaderWithLock& reader, const tSSGUID& object)
      {
         tStatus2 check;
         const uint32_t unavailable = reader.getAttributeU32(object, nTarvex::kStorageAttributeUnavailable, check);
         return check.isNotFatal() && unavailable != 0;
      }

      // A device marked unavailable fails the addition, and so does an
      // endpoint object of its own (a device, module or alias) marked so.
      void checkAvailability(tStorageSessionReaderWithLock& reader, const tDeviceObject& endpointObject,
                             const tSSGUID& device, tStatus2& status)
      {
         if (status.isFatal()) return;
         if (isMarkedUnavailable(reader, device))
         {
            recordStatus(status, kStatusDeviceUnavailable, nOrigin::kDeviceUnavailable);
         }
         const uint32_t cls = endpointObject.storageClass;
         const bool endpointIsOwnObject = cls == nTarvex::kStorageClassModule || cls == nTarvex::kStorageClassAlias ||
                                          cls == nTarvex::kStorageClassDevice;
         if (endpointIsOwnObject && isMarkedUnavailable(reader, endpointObject.identifier))
         {
            recordStatus(status, kStatusDeviceUnavailable, nOrigin::kEndpointUnavailable);
         }
      }
   }

   void attachCallback(tItemHandle& handle, iItemCallback* callback, tStatus2& status)
   {
      if (status.isFatal()) return;
      if (handle.item == nullptr)
      {
         recordStatus(status, kStatusInvalidItemHandle, nOrigin::kAttachToNoItem);
         return;
      }
      if (handle.item->callback.load() != nullptr)
      {
         recordStatus(status, kStatusCallbackAlreadyAttached, nOrigin::kCallbackAlreadyAttached);
      }
      if (status.isNotFatal() && callback != nullptr) handle.item->attach(callback);
   }

   // ---- Managers left without items ---------------------------------------------

   tIOManagerImpl::tAbandonedManagers::~tAbandonedManagers()
   {
      while (chain != nullptr)
      {
         tTaskManager* manager = chain;
         chain = manager->nextAbandoned;
         manager->nextAbandoned = nullptr;
         reaper.dispose(manager);
      }
   }

   void tIOManagerImpl::tAbandonedManagers::add(tTaskManager* manager) noexcept
   {
      if (manager == nullptr) return;
      manager->nextAbandoned = chain;
      chain = manager;
   }

   // ---- Construction and destruction ---------------------------------------------

   tIOManagerImpl::tIOManagerImpl()
   {
      tStatus2 local;
      registryLock = nPAL::syncOpen(nPAL::tSyncParameters{}, local);
      readConfigurationFile(local);
      // One listener per process; its construction registers it with the
      // RPC server and starts listening. Nothing of the constructor's
      // status reaches the host.
      if (projectURLListener == nullptr && local.isNotFatal())
      {
         projectURLListener = nPAL::newObject<tProjectURLSocketListener>(local);
      }
   }

   // Runs alone (the facade destroys the registry when no other thread uses
   // it and no callback runs), so the fields are used without the lock.
   tIOManagerImpl::~tIOManagerImpl() QV_NO_THREAD_SAFETY_ANALYSIS
   {
      tStatus2 local;
      nPAL::syncClose(registryLock, local);
      registryLock = nullptr;

      // Managers that left their digitizers go first: they may still hold
      // items that are tombstones.
      reaper.finish();
      // Every item becomes a tombstone, freed below: no host handle may be
      // used after the registry is gone.
      for (const tItemHandle& handle : items) handle.item->closeForHosts();
      itemNames.clear();
      while (!items.empty()) retired.insert(items.extract(items.begin()));
      if (serverRateItem != nullptr)
      {
         tItem::dispose(serverRateItem);   // the reader period returns to the configured one
         serverRateItem = nullptr;
      }
      // Deleting a digitizer ends its threads, clears its tasks and lets go
      // of its items; in key order.
      for (auto& [name, digitizer] : devices) delete digitizer;
      devices.clear();
      for (const tItemHandle& handle : retired) delete handle.item;
      retired.clear();
      // Unregistering returns at once, even while a request waits for the
      // facade's instance lock that this destructor runs under.
      delete projectURLListener;
      projectURLListener = nullptr;
   }

   uint32_t tIOManagerImpl::retiredItemCount() noexcept
   {
      tStatus2 status;
      const nPAL::tSyncGuard guard(registryLock, status);
      return guard ? static_cast<uint32_t>(retired.size()) : 0;
   }

   // ---- Items ----------------------------------------------------------------------------

   tItem* tIOManagerImpl::findItemByName(const tCaseInsensitiveBasicString& name) const noexcept
   {
      return itemNames.findFirst(name.units(), [&](tItem* item) { return item->name.exactlyEquals(name); });
   }

   bool tIOManagerImpl::listItem(const tItemHandle& handle, const tStatusOrigin& origin, tStatus2& status)
   {
      tItem* item = handle.item;
      if (!allocateOrRecord(status, origin, [&]() QV_REQUIRES(registryLock) { itemNames.add(item->name.units(), item); }))
      {
         return false;
      }
      if (allocateOrRecord(status, origin, [&]() QV_REQUIRES(registryLock) { items.insert(handle); })) return true;
      itemNames.remove(item->name.units(), item);
      return false;
   }

   void tIOManagerImpl::addItem(const tCaseInsensitiveBasicString& name, tItemDataType dataType, tItemHandle& handle,
                                iItemCallback* callback, tStatus2& status)
   {
      if (status.isFatal()) return;
      tAbandonedManagers abandoned(reaper);
      const tNotificationScope notifications;
      const nPAL::tSyncGuard guard(registryLock, status);
      if (!guard) return;
      // Projects announced meanwhile are known before the name is resolved;
      // their failures are not this addition's.
      loadPendingProjects();
      if (tItem* existing = findItemByName(name); existing != nullptr)
      {
         // The data type asked for is not compared with the existing item's.
         handle.item = existing;
         attachCallback(handle, callback, status);
         if (status.isFatal()) handle.item = nullptr;
         return;
      }
      // A new item has no callback yet: attaching cannot fail.
      createNewItem(name, dataType, handle, abandoned, status);
      if (status.isNotFatal()) attachCallback(handle, callback, status);
   }

   void tIOManagerImpl::createNewItem(const tCaseInsensitiveBasicString& name, tItemDataType dataType,
                                      tItemHandle& handle, tAbandonedManagers& abandoned, tStatus2& status)
   {
      if (status.isFatal()) return;
      if (name.exactlyEquals(serverPollingRateName()))
      {
         createServerRateItem(handle, status);
         return;
      }

      tChannelSpecification specification;
      tCaseInsensitiveBasicString projectURL;
      resolveChannel(name, specification, projectURL, status);
      tCaseInsensitiveBasicString deviceName;
      allocateOrRecord(status, nOrigin::kDeviceNameNotAllocated,
                       [&] { deviceName.reserve(specification.getEndpointDeviceIdentifierRef().size() + 1); });
      if (status.isNotFatal()) deviceName = resolveDeviceName(specification, status);
      const tChannelType channelType = status.isNotFatal() ? specification.getChannelType(status) : 0;
      tDigitizer* digitizer = getOrCreateDigitizer(deviceName, status);
      if (status.isNotFatal()) digitizer->addItem(name, projectURL, channelType, dataType, handle, status);
      if (status.isNotFatal() && !listItem(handle, nOrigin::kItemNotListed, status))
      {
         // Not registered: taken away again, with a status of its own.
         tStatus2 undo;
         abandoned.add(digitizer->removeItem(name, tCaseInsensitiveBasicString(), channelType, undo));
         handle.item = nullptr;
      }
      if (status.isNotFatal()) handle.item->publish();
      if (status.isFatal() && digitizer != nullptr) eraseDigitizerIfEmpty(digitizer);
   }

   void tIOManagerImpl::createServerRateItem(tItemHandle& handle, tStatus2& status)
   {
      tServerRateItem* item = nPAL::newObject<tServerRateItem>(status);
      if (item == nullptr) return;
      handle.item = item;
      if (!listItem(handle, nOrigin::kServerRateItemNotListed, status))
      {
         tItem::dispose(item);
         handle.item = nullptr;
         return;
      }
      item->publish();
      serverRateItem = item;
   }

   void tIOManagerImpl::resolveChannel(const tCaseInsensitiveBasicString& name, tChannelSpecification& specification,
                                       tCaseInsensitiveBasicString& projectURL, tStatus2& status)
   {
      // Loaded projects take precedence over the configuration store.
      for (const tProjectRecord& project : projects)
      {
         if (status.isFatal()) return;
         if (const tChannelSpecification* found = findChannel(project.channels, project.channelNames, name))
         {
            specification = *found;
            copyString(projectURL, project.url, {kSourceFile, __LINE__}, status);
            return;
         }
      }
      if (const tChannelSpecification* found = findChannel(zebCatalogue, zebCatalogueNames, name))
      {
         specification = *found;
         projectURL.clear();
         return;
      }
      specification = tChannelSpecification();
      projectURL.clear();
      if (status.isFatal()) return;
      // The store's own answer for a name it cannot resolve, with what the
      // host needs to know: which name, and whether the catalogue exists yet.
      std::string text;
      const bool described = nPAL::attempt([&] {
         text = name.empty() ? std::string("No channel has an empty name.")
                             : "No loaded project and no global channel of the configuration store has the name '" +
                                  name.toUTF8() + "'.";
         if (!catalogueBuilt.load()) text += " refreshZEBItemList builds the list of the store's channels first.";
      });
      status.setCode(nTarvex::kStatusGlobalChannelNotFound, kComponent, kSourceFile, __LINE__,
                     described ? text.c_str() : nullptr);
   }

   tCaseInsensitiveBasicString tIOManagerImpl::resolveDeviceName(const tChannelSpecification& specification,
                                                                 tStatus2& status)
   {
      tCaseInsensitiveBasicString deviceName;
      if (status.isFatal()) return deviceName;
      const tHeldSession held(nTarvex::tURL(), status);
      tStorageSessionReaderWithLock reader(held.session, status);
      tCaseInsensitiveBasicString endpoint;
      copyString(endpoint, specification.getEndpointDeviceIdentifierRef(), nOrigin::kEndpointNameNotCopied, status);
      const tChannelType channelType = status.isNotFatal() ? specification.getChannelType(status) : 0;
      if (status.isFatal()) return deviceName;

      const tDeviceObject endpointObject = findDeviceObject(reader, endpoint, status);
      if (status.isFatal()) return deviceName;
      tSSGUID device;
      switch (endpointObject.storageClass)
      {
      case nTarvex::kStorageClassAlias:
         findAliasedDevice(reader, endpointObject.identifier, deviceName, device, status);
         break;
      case nTarvex::kStorageClassDevice:
         copyString(deviceName, endpoint, nOrigin::kEndpointNameNotCopied, status);
         device = endpointObject.identifier;
         break;
      case nTarvex::kStorageClassModule:
         findModuleDevice(reader, endpointObject.identifier, endpoint, channelType, deviceName, device, status);
         break;
      default:
         findConnectedDevice(reader, endpointObject.identifier, deviceName, device, status);
         break;
      }
      checkAvailability(reader, endpointObject, device, status);
      return deviceName;
   }

   tDigitizer* tIOManagerImpl::getOrCreateDigitizer(const tCaseInsensitiveBasicString& deviceName, tStatus2& status)
   {
      if (status.isFatal()) return nullptr;
      if (auto found = devices.find(deviceName); found != devices.end()) return found->second;
      tDigitizer* digitizer = nPAL::newObject<tDigitizer>(status, deviceName);
      if (digitizer == nullptr) return nullptr;
      if (!allocateOrRecord(status, {kSourceFile, __LINE__},
                            [&]() QV_REQUIRES(registryLock) { devices.emplace(deviceName, digitizer); }))
      {
         delete digitizer;
         return nullptr;
      }
      return digitizer;
   }

   tDigitizer* tIOManagerImpl::findDigitizer(const tCaseInsensitiveBasicString& deviceName) const noexcept
   {
      const auto found = devices.find(deviceName);
      return found != devices.end() ? found->second : nullptr;
   }

   void tIOManagerImpl::eraseDigitizerIfEmpty(tDigitizer* digitizer) noexcept
   {
      if (digitizer == nullptr || !digitizer->isEmpty()) return;
      if (auto entry = devices.find(digitizer->name); entry != devices.end() && entry->second == digitizer)
      {
         devices.erase(entry);
      }
      delete digitizer;
   }

   void tIOManagerImpl::removeItem(tItemHandle& handle, tStatus2& status)
   {
      if (status.isFatal()) return;
      tAbandonedManagers abandoned(reaper);
      tItem* removed = nullptr;
      bool stays = false;
      {
         // The notifications of the items that stay go out after the lock.
         const tNotificationScope notifications;
         const nPAL::tSyncGuard guard(registryLock, status);
         if (!guard) return;
         if (const auto registered = items.find(handle); registered != items.end())
         {
            if (takeOut(registered, false, abandoned, status)) removed = handle.item;
            stays = removed == nullptr;
         }
         else
         {
            // An item the registry took away has its tombstone here; its last
            // word may still be on its way, and is cancelled.
            if (retired.find(handle) != retired.end())
            {
               removed = handle.item;
               removed->silence();
            }
            recordStatus(status, kStatusInvalidItemHandle, nOrigin::kRemoveOfUnregisteredItem);
         }
      }
      // Once this returns, nothing calls the item's callback again.
      nItemActivity::waitForOtherCalls(removed);
      // A removal that failed leaves the item, and so the handle, as they were.
      if (!stays) handle.item = nullptr;
   }

   bool tIOManagerImpl::takeOut(tItemSet::iterator registered, bool lastWord, tAbandonedManagers& abandoned,
                                tStatus2& status)
   {
      tItem* item = registered->item;
      // The manager may let go of the item's name before the item leaves the index.
      const uint64_t nameKey = nPAL::tBasicFoldedNameIndex<tItem*>::keyOf(item->name.units());
      if (item != serverRateItem)
      {
         tDigitizer* digitizer = item->digitizer;
         if (digitizer != nullptr)
         {
            // The manager may let go of the item (and of its name) here.
            const tChannelType channelType = item->channelType;
            tTaskManager* left = digitizer->removeItem(item->name, tCaseInsensitiveBasicString(), channelType, status);
            if (status.isFatal()) return false;
            abandoned.add(left);
         }
      }
      if (lastWord)
      {
         tStatus2 cause;
         recordStatus(cause, kStatusChannelNotInTask, nOrigin::kChannelTakenOutOfTask);
         item->leaveWithLastWord(cause);
      }
      else
      {
         // The host hears nothing more from an item it removes itself.
         item->silence();
      }
      item->closeForHosts();
      itemNames.removeKey(nameKey, item);
      retired.insert(items.extract(registered));
      if (item == serverRateItem)
      {
         tItem::dispose(serverRateItem);   // the reader period returns to the configured one
         serverRateItem = nullptr;
      }
      eraseDigitizerIfEmpty(item->digitizer);
      return true;
   }

   void tIOManagerImpl::takeAway(tItem* item, tAbandonedManagers& abandoned, tStatus2& status)
   {
      tItemHandle key;
      key.item = item;
      const auto registered = items.find(key);
      if (registered == items.end()) return;
      tStatus2 removal;
      takeOut(registered, true, abandoned, removal);
      status.merge(removal);
   }
}
