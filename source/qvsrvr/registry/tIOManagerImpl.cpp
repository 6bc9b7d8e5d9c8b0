#include "qvsrvr/registry/tIOManagerImpl.h"

#include "qvsrvr/registry/nConfigurationFile.h"
#include "qvsrvr/engine/tDigitizer.h"
#include "qvsrvr/facade/tItem.h"
#include "qvsrvr/projectlink/tProjectURLSocketListener.h"
#include "qvsrvr/facade/tServerRateItem.h"
#include "qvsrvr/nStatusOrigins.h"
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
      if (status.isNotFatal()) handle.item->callback.store(callback);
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

   tIOManagerImpl::~tIOManagerImpl()
   {
      tStatus2 local;
      nPAL::syncClose(registryLock, local);
      registryLock = nullptr;

      if (serverRateItem != nullptr)
      {
         tItem::dispose(serverRateItem);
         serverRateItem = nullptr;
      }
      // Deleting a digitizer ends its threads, clears its tasks and deletes
      // its items; in key order.
      for (auto& [name, digitizer] : devices) delete digitizer;
      devices.clear();
      items.clear();
      // Unregistering returns at once, even while a request waits for the
      // facade's instance lock that this destructor runs under.
      delete projectURLListener;
      projectURLListener = nullptr;
      // No host handle may be used after the registry is gone.
      tItem::freeRetiredItems();
   }

   // ---- Items ----------------------------------------------------------------------------

   tItem* tIOManagerImpl::findItemByName(const tCaseInsensitiveBasicString& name) const noexcept
   {
      for (const tItemHandle& handle : items)
      {
         if (handle.item->name.exactlyEquals(name)) return handle.item;
      }
      return nullptr;
   }

   void tIOManagerImpl::addItem(const tCaseInsensitiveBasicString& name, tItemDataType dataType, tItemHandle& handle,
                                iItemCallback* callback, tStatus2& status)
   {
      const nPAL::tSyncGuard guard(registryLock, status);
      if (!guard) return;
      loadPendingProjects(status);
      if (status.isFatal())
      {
         handle.item = nullptr;
      }
      else if (tItem* existing = findItemByName(name); existing != nullptr)
      {
         // The data type asked for is not compared with the existing item's.
         handle.item = existing;
         attachCallback(handle, callback, status);
         if (status.isFatal()) handle.item = nullptr;
      }
      else
      {
         createNewItem(name, dataType, handle, status);
         attachCallback(handle, callback, status);
         if (status.isFatal())
         {
            // Undo with a status of its own: the caller keeps its first error.
            tStatus2 undo;
            removeItemByName(name, undo);
            status.merge(undo);
            handle.item = nullptr;
         }
      }
   }

   void tIOManagerImpl::createNewItem(const tCaseInsensitiveBasicString& name, tItemDataType dataType,
                                      tItemHandle& handle, tStatus2& status)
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
      if (status.isNotFatal() &&
          !allocateOrRecord(status, nOrigin::kItemNotListed, [&]() QV_REQUIRES(registryLock) { items.insert(handle); }))
      {
         // Not registered: the undo by name would not find it.
         tStatus2 undo;
         digitizer->removeItem(name, tCaseInsensitiveBasicString(), channelType, undo);
         handle.item = nullptr;
      }
      if (status.isFatal() && digitizer != nullptr) eraseDigitizerIfEmpty(digitizer);
   }

   void tIOManagerImpl::createServerRateItem(tItemHandle& handle, tStatus2& status)
   {
      serverRateItem = nPAL::newObject<tServerRateItem>(status);
      if (serverRateItem == nullptr) return;
      handle.item = serverRateItem;
      if (!allocateOrRecord(status, nOrigin::kServerRateItemNotListed,
                            [&]() QV_REQUIRES(registryLock) { items.insert(handle); }))
      {
         // The item is not registered, so the caller's undo cannot find it
         // by name: take it away here.
         tItem::dispose(serverRateItem);
         serverRateItem = nullptr;
         handle.item = nullptr;
      }
   }

   void tIOManagerImpl::resolveChannel(const tCaseInsensitiveBasicString& name, tChannelSpecification& specification,
                                       tCaseInsensitiveBasicString& projectURL, tStatus2& status)
   {
      // Loaded projects take precedence over the configuration store.
      for (const tProjectRecord& project : projects)
      {
         if (status.isFatal()) return;
         for (const tChannelSpecification& candidate : project.channels)
         {
            if (candidate.getNameRef() == name)
            {
               specification = candidate;
               copyString(projectURL, project.url, {kSourceFile, __LINE__}, status);
               return;
            }
         }
      }
      for (const tChannelSpecification& candidate : zebCatalogue)
      {
         if (candidate.getNameRef() == name)
         {
            specification = candidate;
            projectURL.clear();
            return;
         }
      }
      // Not found: the empty specification fails in the store's lookups.
      specification = tChannelSpecification();
      projectURL.clear();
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
      for (auto entry = devices.begin(); entry != devices.end(); ++entry)
      {
         if (entry->second == digitizer)
         {
            devices.erase(entry);
            break;
         }
      }
      delete digitizer;
   }

   void tIOManagerImpl::removeItem(tItemHandle& handle, tStatus2& status)
   {
      const nPAL::tSyncGuard guard(registryLock, status);
      if (!guard) return;
      const auto registered = items.find(handle);
      if (registered == items.end()) recordStatus(status, kStatusInvalidItemHandle, nOrigin::kRemoveOfUnregisteredItem);
      if (status.isNotFatal())
      {
         // The host hears nothing more from an item it removes itself.
         handle.item->callback.store(nullptr);
         removeItemByName(handle.item->name, status);
      }
      handle.item = nullptr;
   }

   void tIOManagerImpl::removeItemTakenAway(const tCaseInsensitiveBasicString& name, tStatus2& status)
   {
      tStatus2 removal;
      removeItemByName(name, removal, true);
      status.merge(removal);
   }

   void tIOManagerImpl::removeItemByName(const tCaseInsensitiveBasicString& name, tStatus2& status, bool retire)
   {
      if (status.isFatal()) return;
      tItem* item = findItemByName(name);
      if (item == nullptr) return;
      tItemHandle key;
      key.item = item;
      items.erase(key);

      if (item == serverRateItem)
      {
         tItem::dispose(serverRateItem);   // resets the reader period
         serverRateItem = nullptr;
         return;
      }
      tDigitizer* digitizer = item->digitizer;
      if (digitizer == nullptr) return;
      // The item's callback stays: the host learns of the removal through the
      // item's state change. Copy what outlives the item's removal.
      tCaseInsensitiveBasicString itemName;
      if (!allocateOrRecord(status, {kSourceFile, __LINE__}, [&] { itemName = item->name; })) return;
      const tChannelType channelType = item->channelType;
      if (retire) item->retire();
      digitizer->removeItem(itemName, tCaseInsensitiveBasicString(), channelType, status);
      eraseDigitizerIfEmpty(digitizer);
   }
}
