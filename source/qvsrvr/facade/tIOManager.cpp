#include "qvsrvru/tIOManager.h"

#include <new>

#include "qvsrvr/registry/tIOManagerImpl.h"
#include "qvsrvr/facade/tItem.h"
#include "qvsrvr/facade/tItemActivity.h"
#include "qvsrvr/facade/tNotificationScope.h"
#include "qvsrvr/facade/tServerRateItem.h"
#include "qvsrvr/nStatusOrigins.h"
#include "platform/services/iThread.h"
#include "platform/services/nPALMemory.h"
#include "platform/services/tCriticalSection.h"
#include "qvsrvr/engine/tManagerReaper.h"
#include "qvsrvr/engine/tOwnedThread.h"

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
         uint32_t instanceCount QV_GUARDED_BY(instanceLock) = 0;
         tIOManager* instance QV_GUARDED_BY(instanceLock) = nullptr;
         // The last release is under way: callbacks are suspended while it
         // waits for those in progress, and a getInstance meanwhile keeps the
         // instance alive (the release then ends without destroying it).
         bool closing QV_GUARDED_BY(instanceLock) = false;
         // Destroys an instance whose last release came on a thread that
         // must not wait for the engine's threads (a callback's).
         nQVSRVR100::tOwnedThread teardown QV_GUARDED_BY(instanceLock);

         tFacadeState() noexcept
         {
            instanceLock.initialize();
            serverPollingRateName();
         }
         ~tFacadeState()
         {
            endTeardownThread();
            instanceLock.destroy();
         }

         // Waits for a teardown thread that has finished its work.
         void endTeardownThread() noexcept QV_NO_THREAD_SAFETY_ANALYSIS
         {
            teardown.end();
         }
      };

      tFacadeState gFacade;

      // No allocation failure may leave the library as an exception.
      template <class F>
      void guarded(tStatus2& status, F&& step) noexcept
      {
         allocateOrRecord(status, {kFile, __LINE__}, step);
      }

      // Data the call would move through a null pointer is refused, and
      // nothing is touched.
      bool dataIsThere(const void* data, uint32_t count, tStatus2& status) noexcept
      {
         if (data != nullptr || count == 0) return true;
         status.setCode(nPAL::kStatusInvalidArgument, kComponent, kFile, __LINE__,
                        "The data pointer is null, but the count is not 0.");
         return false;
      }

      // A registry that could not be made answers every call with -50352.
      bool registryIsThere(const tIOManagerImpl* impl, tStatus2& status) noexcept
      {
         if (status.isFatal()) return false;
         if (impl != nullptr) return true;
         status.setCode(kStatusOutOfMemory, kComponent, kFile, __LINE__, "The registry could not be made.");
         return false;
      }

      void readThroughHandle(tItemHandle& handle, tItemDataType dataType, void* data, uint32_t& count,
                             tStatus2& status) noexcept
      {
         const tItemActivity access(handle.item, tItemActivity::tKind::kAccess);
         if (!access)
         {
            recordStatus(status, kStatusInvalidItemHandle, nOrigin::kReadThroughNoItem);
            return;
         }
         guarded(status, [&] { handle.item->read(dataType, data, count, status); });
      }

      void writeThroughHandle(tItemHandle& handle, tItemDataType dataType, const void* data, uint32_t count,
                              tStatus2& status) noexcept
      {
         const tItemActivity access(handle.item, tItemActivity::tKind::kAccess);
         if (!access)
         {
            recordStatus(status, kStatusInvalidItemHandle, nOrigin::kWriteThroughNoItem);
            return;
         }
         guarded(status, [&] { handle.item->write(dataType, data, count, status); });
      }
   }

   // The instance's construction and destruction, which only the facade may
   // do (the destructor is private).
   class tIOManagerLifetime
   {
   public:
      static tIOManager* construct(void* memory) { return ::new (memory) tIOManager(); }
      static void destroy(tIOManager* instance) noexcept
      {
         instance->~tIOManager();
         nPAL::_memDelete(instance);
      }

      // The second half of the last release: when no callback runs any more
      // on another thread, the instance goes, unless a getInstance came
      // meanwhile. The caller's thread may wait for the engine's threads.
      static void finishRelease() noexcept
      {
         nItemActivity::waitForCallsOfOtherThreads();
         nPAL::tCriticalSectionGuard lock(gFacade.instanceLock);
         gFacade.closing = false;
         if (--gFacade.instanceCount == 0 && gFacade.instance != nullptr)
         {
            destroy(gFacade.instance);
            gFacade.instance = nullptr;
         }
         nItemActivity::resumeCalls();
      }
   };

   namespace
   {
      // Finishes a last release that came on a thread that must not wait for
      // the engine's threads (a callback's).
      class tTeardownThread final : public nPAL::iThread, public nPAL::tPlatformObject
      {
      public:
         int32_t run(int32_t) override
         {
            tIOManagerLifetime::finishRelease();
            return 0;
         }
      };
   }

   tIOManager::tIOManager() : impl(nullptr)
   {
      // The registry's own problems (configuration file, listener) never
      // reach the host: it is built with a status of its own.
      tStatus2 local;
      impl = nPAL::newObject<tIOManagerImpl>(local);
   }

   tIOManager::~tIOManager()
   {
      if (impl != nullptr)
      {
         impl->~tIOManagerImpl();
         nPAL::_memDelete(impl);
         impl = nullptr;
      }
   }

   tIOManager* tIOManager::getInstance(tStatus2& status)
   {
      if (status.isFatal()) return nullptr;
      nPAL::tCriticalSectionGuard lock(gFacade.instanceLock);
      ++gFacade.instanceCount;
      if (gFacade.instance == nullptr)
      {
         void* memory = nPAL::_memNewUsingCRT(sizeof(tIOManager), 0, nullptr);
         if (memory == nullptr)
         {
            nPAL::recordOutOfMemory(status);
         }
         else if (!nPAL::attempt([&]() QV_REQUIRES(gFacade.instanceLock) {
                     gFacade.instance = tIOManagerLifetime::construct(memory);
                  }))
         {
            nPAL::_memDelete(memory);
            nPAL::recordOutOfMemory(status);
         }
         if (status.isFatal())
         {
            --gFacade.instanceCount;
            gFacade.instance = nullptr;
         }
      }
      return gFacade.instance;
   }

   // The last reference goes in two halves. First no callback may start any
   // more; then, without the instance lock (a callback still running may
   // call getInstance or releaseInstance), the release waits for the
   // callbacks in progress; a getInstance meanwhile keeps the instance. The
   // instance is then destroyed under the lock: no host code runs on the
   // engine's threads any more, so nothing they do can wait for that lock.
   // A last release on a thread that must not wait for the engine's threads
   // (inside a callback) leaves the second half to a thread of its own.
   void tIOManager::releaseInstance(tStatus2& status)
   {
      if (status.isFatal()) return;
      {
         nPAL::tCriticalSectionGuard lock(gFacade.instanceLock);
         if (gFacade.instanceCount == 0) return;
         // While a last release is under way its own reference stays counted.
         if (gFacade.closing)
         {
            if (gFacade.instanceCount > 1) --gFacade.instanceCount;
            return;
         }
         if (gFacade.instanceCount > 1 || gFacade.instance == nullptr)
         {
            --gFacade.instanceCount;
            return;
         }
         gFacade.closing = true;
         nItemActivity::suspendCalls();
         if (!nEngineThread::callerMayDeleteManagers())
         {
            // The previous teardown has returned (it cleared `closing`).
            gFacade.teardown.end();
            tStatus2 started;
            gFacade.teardown.start(nPAL::newObject<tTeardownThread>(started), started);
            if (started.isNotFatal()) return;
            // The reference stays: a later release, on another thread, may
            // succeed.
            gFacade.closing = false;
            nItemActivity::resumeCalls();
            status.merge(started);
            return;
         }
      }
      tIOManagerLifetime::finishRelease();
   }

   void tIOManager::AddItem(const unsigned short* name, tItemDataType dataType, tItemHandle& handle,
                            iItemCallback* callback, tStatus2& status)
   {
      if (!registryIsThere(impl, status)) return;
      guarded(status, [&] {
         impl->addItem(tCaseInsensitiveBasicString::fromUnsignedShort(name), dataType, handle, callback, status);
      });
      if (status.isFatal()) handle.item = nullptr;
   }

   void tIOManager::RemoveItem(tItemHandle& handle, iItemCallback*, tStatus2& status)
   {
      if (!registryIsThere(impl, status)) return;
      guarded(status, [&] { impl->removeItem(handle, status); });
   }

   void tIOManager::ReadItemF64(tItemHandle& handle, double& value, tStatus2& status)
   {
      if (!registryIsThere(impl, status)) return;
      uint32_t count = 1;
      readThroughHandle(handle, kItemDataTypeF64, &value, count, status);
   }

   void tIOManager::ReadItemBool(tItemHandle& handle, bool& value, tStatus2& status)
   {
      if (!registryIsThere(impl, status)) return;
      uint32_t count = 1;
      readThroughHandle(handle, kItemDataTypeBool, &value, count, status);
   }

   void tIOManager::ReadItem1DU8(tItemHandle& handle, uint8_t* data, uint32_t& count, tStatus2& status)
   {
      if (!registryIsThere(impl, status)) return;
      if (dataIsThere(data, count, status)) readThroughHandle(handle, kItemDataType1DU8, data, count, status);
   }

   void tIOManager::ReadItem1DBool(tItemHandle& handle, bool* data, uint32_t& count, tStatus2& status)
   {
      if (!registryIsThere(impl, status)) return;
      if (dataIsThere(data, count, status)) readThroughHandle(handle, kItemDataType1DBool, data, count, status);
   }

   void tIOManager::ReadItem1DU32(tItemHandle& handle, uint32_t* data, uint32_t& count, tStatus2& status)
   {
      if (!registryIsThere(impl, status)) return;
      if (dataIsThere(data, count, status)) readThroughHandle(handle, kItemDataType1DU32, data, count, status);
   }

   void tIOManager::ReadItem1DF64(tItemHandle& handle, double* data, uint32_t& count, tStatus2& status)
   {
      if (!registryIsThere(impl, status)) return;
      if (dataIsThere(data, count, status)) readThroughHandle(handle, kItemDataTypePulseTimeF64, data, count, status);
   }

   void tIOManager::WriteItemF64(tItemHandle& handle, const double& value, tStatus2& status)
   {
      if (!registryIsThere(impl, status)) return;
      writeThroughHandle(handle, kItemDataTypeF64, &value, 1, status);
   }

   void tIOManager::WriteItemBool(tItemHandle& handle, const bool& value, tStatus2& status)
   {
      if (!registryIsThere(impl, status)) return;
      writeThroughHandle(handle, kItemDataTypeBool, &value, 1, status);
   }

   void tIOManager::WriteItem1DU8(tItemHandle& handle, const uint8_t* data, uint32_t count, tStatus2& status)
   {
      if (!registryIsThere(impl, status)) return;
      if (dataIsThere(data, count, status)) writeThroughHandle(handle, kItemDataType1DU8, data, count, status);
   }

   void tIOManager::WriteItem1DBool(tItemHandle& handle, const bool* data, uint32_t count, tStatus2& status)
   {
      if (!registryIsThere(impl, status)) return;
      if (dataIsThere(data, count, status)) writeThroughHandle(handle, kItemDataType1DBool, data, count, status);
   }

   void tIOManager::WriteItem1DU32(tItemHandle& handle, const uint32_t* data, uint32_t count, tStatus2& status)
   {
      if (!registryIsThere(impl, status)) return;
      if (dataIsThere(data, count, status)) writeThroughHandle(handle, kItemDataType1DU32, data, count, status);
   }

   void tIOManager::WriteItem1DF64(tItemHandle& handle, const double* data, uint32_t count, tStatus2& status)
   {
      if (!registryIsThere(impl, status)) return;
      if (dataIsThere(data, count, status)) writeThroughHandle(handle, kItemDataTypePulseFrequencyF64, data, count, status);
   }

   uint32_t tIOManager::refreshZEBItemList(tStatus2& status)
   {
      if (!registryIsThere(impl, status)) return 0;
      uint32_t result = 0;
      guarded(status, [&] { result = impl->refreshZEBItemList(status); });
      return result;
   }

   void tIOManager::GetZEBItems(iTarvexItemAdder<const unsigned short*>& names,
                                iTarvexItemAdder<tChannelType>& channelTypes,
                                iTarvexItemAdder<tItemDataType>& dataTypes, tStatus2& status)
   {
      if (!registryIsThere(impl, status)) return;
      guarded(status, [&] { impl->GetZEBItems(names, channelTypes, dataTypes, status); });
   }

   uint32_t tIOManager::refreshProjectItemList(tStatus2& status)
   {
      if (!registryIsThere(impl, status)) return 0;
      uint32_t result = 0;
      guarded(status, [&] { result = impl->refreshProjectItemList(status); });
      return result;
   }

   void tIOManager::GetProjectItems(iTarvexItemAdder<const unsigned short*>& names,
                                    iTarvexItemAdder<tChannelType>& channelTypes,
                                    iTarvexItemAdder<tItemDataType>& dataTypes, tStatus2& status)
   {
      if (!registryIsThere(impl, status)) return;
      guarded(status, [&] { impl->GetProjectItems(names, channelTypes, dataTypes, status); });
   }
}
