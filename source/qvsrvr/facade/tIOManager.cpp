/*
 * Hands a host one shared, counted instance and passes its item calls on to the registry object
 * behind it. getInstance builds the instance on the first call and releaseInstance destroys it on
 * the last, both under one process-wide lock. Adding, removing and listing go to the registry,
 * while reads and writes go straight to the item in the handle, under an access object that spans
 * the call. Item calls do nothing when the status is already fatal on entry, and steps that may
 * allocate run through one guard that turns an allocation failure into a status.
 */
#include "qvsrvru/tIOManager.h"

#include <new>

#include "qvsrvr/registry/tIOManagerImpl.h"
#include "qvsrvr/facade/tItem.h"
#include "qvsrvr/facade/tServerRateItem.h"
#include "qvsrvr/nStatusOrigins.h"
#include "platform/services/nPALMemory.h"
#include "platform/services/tCriticalSection.h"

namespace nQVSRVR100
{
   namespace
   {
      constexpr const char* kFile = "tIOManager";

      // The facade's process-wide state. The lock exists from the loading of
      // the library to its unloading (static objects of a module are made
      // before its entry runs and destroyed after it).
      struct tFacadeState
      {
         nPAL::tCriticalSection instanceLock;
         // Counts the getInstance calls not yet released. Outside the lock, instance is non-null
         // exactly while this is above zero; both functions rely on that.
         uint32_t instanceCount QV_GUARDED_BY(instanceLock) = 0;
         tIOManager* instance QV_GUARDED_BY(instanceLock) = nullptr;

         tFacadeState() noexcept
         {
            instanceLock.initialize();
            serverPollingRateName();
         }
         ~tFacadeState() { instanceLock.destroy(); }
      };

      tFacadeState gFacade;

      // No allocation failure may leave the library as an exception.
      template <class F>
      void guarded(tStatus2& status, F&& step) noexcept
      {
         // kFile and __LINE__ are those of this helper, so a failure recorded here carries the
         // same place for every caller. As the helper is noexcept, an exception that got past
         // allocateOrRecord would end the process.
         allocateOrRecord(status, {kFile, __LINE__}, step);
      }

      // The data pointer is untyped, so dataType must describe what it really points to: the
      // compiler cannot catch a mismatch. The count goes by reference down to the item, which may
      // change it.
      void readThroughHandle(tItemHandle& handle, tItemDataType dataType, void* data, uint32_t& count,
                             tStatus2& status) noexcept
      {
         // Must stay a named local: it lives until the function returns and so covers the whole
         // read. Made as a temporary, it would end before the item is used.
         tItemAccess access(handle.item);
         if (!access)
         {
            recordStatus(status, kStatusInvalidItemHandle, nOrigin::kReadThroughNoItem);
            return;
         }
         guarded(status, [&] { handle.item->read(dataType, data, count, status); });
      }

      // Works as the read does, but the count goes by value, so the caller's count cannot change.
      void writeThroughHandle(tItemHandle& handle, tItemDataType dataType, const void* data, uint32_t count,
                              tStatus2& status) noexcept
      {
         tItemAccess access(handle.item);
         if (!access)
         {
            recordStatus(status, kStatusInvalidItemHandle, nOrigin::kWriteThroughNoItem);
            return;
         }
         guarded(status, [&] { handle.item->write(dataType, data, count, status); });
      }
   }

   tIOManager::tIOManager() : impl(nullptr)
   {
      // The registry's own problems (configuration file, listener) never
      // reach the host: it is built with a status of its own.
      tStatus2 local;
      // If this yields null, the object still exists with a null impl, which is why each method
      // tests impl before using it.
      impl = nPAL::newObject<tIOManagerImpl>(local);
   }

   tIOManager::~tIOManager()
   {
      if (impl != nullptr)
      {
         // The destructor call and the freeing are separate steps, and the order matters: the
         // registry's destructor still needs the memory that _memDelete gives back.
         impl->~tIOManagerImpl();
         nPAL::_memDelete(impl);
         impl = nullptr;
      }
   }

   tIOManager* tIOManager::getInstance(tStatus2& status)
   {
      if (status.isFatal()) return nullptr;
      nPAL::tCriticalSectionGuard lock(gFacade.instanceLock);
      // Counted before the instance exists; the failure branch below takes it back. Two successful
      // calls from a count of 0 leave 2 and build one object, so two releases are needed to
      // destroy it.
      ++gFacade.instanceCount;
      if (gFacade.instance == nullptr)
      {
         void* memory = nPAL::_memNewUsingCRT(sizeof(tIOManager), 0, nullptr);
         if (memory == nullptr)
         {
            nPAL::recordOutOfMemory(status);
         }
         else if (!nPAL::attempt([&]() QV_REQUIRES(gFacade.instanceLock) {
                     // The assignment happens only once the constructor has returned, so if it
                     // throws, instance is still null and just the raw memory has to be freed.
                     gFacade.instance = ::new (memory) tIOManager();
                  }))
         {
            nPAL::_memDelete(memory);
            nPAL::recordOutOfMemory(status);
         }
         // The status was not fatal on entry, so a fatal one here means that the allocation or the
         // construction failed. The count goes back from 1 to 0, and a later call starts afresh.
         if (status.isFatal())
         {
            --gFacade.instanceCount;
            gFacade.instance = nullptr;
         }
      }
      return gFacade.instance;
   }

   void tIOManager::releaseInstance(tStatus2& status)
   {
      if (status.isFatal()) return;
      nPAL::tCriticalSectionGuard lock(gFacade.instanceLock);
      // A surplus release ends here; without the test the unsigned count would wrap from 0 to its
      // largest value.
      if (gFacade.instanceCount == 0) return;
      // The comparison sees the count before the decrement: at 2 it drops to 1 and the instance
      // stays, at 1 it drops to 0 and the instance goes.
      if (gFacade.instanceCount-- == 1 && gFacade.instance != nullptr)
      {
         // Runs with the lock held, so a getInstance on another thread waits until the teardown is
         // complete and then builds a new instance.
         gFacade.instance->~tIOManager();
         nPAL::_memDelete(gFacade.instance);
         gFacade.instance = nullptr;
      }
   }

   void tIOManager::AddItem(const unsigned short* name, tItemDataType dataType, tItemHandle& handle,
                            iItemCallback* callback, tStatus2& status)
   {
      if (impl == nullptr || status.isFatal()) return;
      // The name is converted inside the step, because building the string may allocate as well.
      guarded(status, [&] {
         impl->addItem(tCaseInsensitiveBasicString::fromUnsignedShort(name), dataType, handle, callback, status);
      });
      // Clears whatever the registry may have stored before it failed, so that the host is not
      // left with a pointer to an item that may already be freed.
      if (status.isFatal()) handle.item = nullptr;
   }

   void tIOManager::RemoveItem(tItemHandle& handle, iItemCallback*, tStatus2& status)
   {
      if (impl == nullptr || status.isFatal()) return;
      guarded(status, [&] { impl->removeItem(handle, status); });
      // The handle is emptied whatever the outcome of the removal, so the host cannot use it
      // again. The callback argument plays no part; the handle alone designates the item.
      handle.item = nullptr;
   }

   void tIOManager::ReadItemF64(tItemHandle& handle, double& value, tStatus2& status)
   {
      if (impl == nullptr || status.isFatal()) return;
      // The read takes its count by reference, so a scalar needs a local one; what comes back in
      // it is dropped.
      uint32_t count = 1;
      readThroughHandle(handle, kItemDataTypeF64, &value, count, status);
   }

   void tIOManager::ReadItemBool(tItemHandle& handle, bool& value, tStatus2& status)
   {
      if (impl == nullptr || status.isFatal()) return;
      uint32_t count = 1;
      readThroughHandle(handle, kItemDataTypeBool, &value, count, status);
   }

   // The host's own count is passed through, so a change the item makes to it reaches the host.
   void tIOManager::ReadItem1DU8(tItemHandle& handle, uint8_t* data, uint32_t& count, tStatus2& status)
   {
      if (impl == nullptr || status.isFatal()) return;
      readThroughHandle(handle, kItemDataType1DU8, data, count, status);
   }

   void tIOManager::ReadItem1DBool(tItemHandle& handle, bool* data, uint32_t& count, tStatus2& status)
   {
      if (impl == nullptr || status.isFatal()) return;
      readThroughHandle(handle, kItemDataType1DBool, data, count, status);
   }

   void tIOManager::ReadItem1DU32(tItemHandle& handle, uint32_t* data, uint32_t& count, tStatus2& status)
   {
      if (impl == nullptr || status.isFatal()) return;
      readThroughHandle(handle, kItemDataType1DU32, data, count, status);
   }

   void tIOManager::ReadItem1DF64(tItemHandle& handle, double* data, uint32_t& count, tStatus2& status)
   {
      if (impl == nullptr || status.isFatal()) return;
      readThroughHandle(handle, kItemDataTypePulseTimeF64, data, count, status);
   }

   // A scalar is written as an array of one element, through the same path as the array types.
   void tIOManager::WriteItemF64(tItemHandle& handle, const double& value, tStatus2& status)
   {
      if (impl == nullptr || status.isFatal()) return;
      writeThroughHandle(handle, kItemDataTypeF64, &value, 1, status);
   }

   void tIOManager::WriteItemBool(tItemHandle& handle, const bool& value, tStatus2& status)
   {
      if (impl == nullptr || status.isFatal()) return;
      writeThroughHandle(handle, kItemDataTypeBool, &value, 1, status);
   }

   void tIOManager::WriteItem1DU8(tItemHandle& handle, const uint8_t* data, uint32_t count, tStatus2& status)
   {
      if (impl == nullptr || status.isFatal()) return;
      writeThroughHandle(handle, kItemDataType1DU8, data, count, status);
   }

   void tIOManager::WriteItem1DBool(tItemHandle& handle, const bool* data, uint32_t count, tStatus2& status)
   {
      if (impl == nullptr || status.isFatal()) return;
      writeThroughHandle(handle, kItemDataType1DBool, data, count, status);
   }

   void tIOManager::WriteItem1DU32(tItemHandle& handle, const uint32_t* data, uint32_t count, tStatus2& status)
   {
      if (impl == nullptr || status.isFatal()) return;
      writeThroughHandle(handle, kItemDataType1DU32, data, count, status);
   }

   void tIOManager::WriteItem1DF64(tItemHandle& handle, const double* data, uint32_t count, tStatus2& status)
   {
      if (impl == nullptr || status.isFatal()) return;
      writeThroughHandle(handle, kItemDataTypePulseFrequencyF64, data, count, status);
   }

   uint32_t tIOManager::refreshZEBItemList(tStatus2& status)
   {
      if (impl == nullptr) return 0;
      // Stays the result when the step fails before it can assign one.
      uint32_t result = 0;
      // Unlike the item calls, the list calls do not test for a fatal status first: the registry
      // is called anyway and receives that status.
      guarded(status, [&] { result = impl->refreshZEBItemList(status); });
      return result;
   }

   void tIOManager::GetZEBItems(iTarvexItemAdder<const unsigned short*>& names,
                                iTarvexItemAdder<tChannelType>& channelTypes,
                                iTarvexItemAdder<tItemDataType>& dataTypes, tStatus2& status)
   {
      if (impl == nullptr) return;
      // The results go out through the three adders, not a return value, so the host's adder
      // objects must stay valid for the whole call.
      guarded(status, [&] { impl->GetZEBItems(names, channelTypes, dataTypes, status); });
   }

   uint32_t tIOManager::refreshProjectItemList(tStatus2& status)
   {
      if (impl == nullptr) return 0;
      // As with the other refresh, 0 is returned both without a registry and when the step is cut
      // short, so only the status can tell a failure from an empty result.
      uint32_t result = 0;
      guarded(status, [&] { result = impl->refreshProjectItemList(status); });
      return result;
   }

   void tIOManager::GetProjectItems(iTarvexItemAdder<const unsigned short*>& names,
                                    iTarvexItemAdder<tChannelType>& channelTypes,
                                    iTarvexItemAdder<tItemDataType>& dataTypes, tStatus2& status)
   {
      if (impl == nullptr) return;
      guarded(status, [&] { impl->GetProjectItems(names, channelTypes, dataTypes, status); });
   }
}
