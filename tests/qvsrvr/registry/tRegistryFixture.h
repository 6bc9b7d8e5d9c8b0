// Fixture of the registry and catalogue tests: a registry of its own on a
// small system store given as JSON text, under a manual clock, with the
// framework's journal and faults reset between tests.
#pragma once

#include <string>

#include "facade/tFacadeFixture.h"
#include "qvsrvru/tarvex/nTarvexTesting.h"
#include "qvsrvr/registry/tIOManagerImpl.h"
#include "qvsrvr/facade/tItem.h"

namespace nQVTest
{
   class tRegistryTest : public tFacadeTest
   {
   protected:
      void SetUp() override
      {
         tFacadeTest::SetUp();
         nTarvex::nTesting::resetAll();
      }

      void TearDown() override
      {
         destroyRegistry();
         nTarvex::nTesting::resetAll();
         tFacadeTest::TearDown();
      }

      // Replaces the system store and makes a registry whose catalogue is
      // filled from it.
      void makeRegistry(const std::string& storeText)
      {
         nTarvex::nTesting::replaceSystemStore(storeText.c_str());
         tStatus2 status;
         registry = nPAL::newObject<nQVSRVR100::tIOManagerImpl>(status);
         ASSERT_NE(registry, nullptr);
         EXPECT_EQ(registry->refreshZEBItemList(status), 1u);
         EXPECT_EQ(status.getCode(), 0) << status.toString();
      }

      void destroyRegistry()
      {
         delete registry;
         registry = nullptr;
      }

      void add(const std::u16string& name, nQVSRVR100::tItemHandle& handle, tStatus2& status,
               nQVSRVR100::iItemCallback* callback = nullptr,
               nQVSRVR100::tItemDataType dataType = nQVSRVR100::kItemDataTypeF64)
      {
         registry->addItem(nQVSRVR100::tCaseInsensitiveBasicString(name), dataType, handle, callback, status);
      }

      tScopedManualClock clock;
      nQVSRVR100::tIOManagerImpl* registry = nullptr;
   };
}
