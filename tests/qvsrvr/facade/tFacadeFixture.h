// Fixture of the facade tests: a clean process state before each test and
// no instance left behind after it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "common/tRecordingCallback.h"
#include "common/tTestEnvironment.h"
#include "qvsrvr/registry/nProcessSettings.h"
#include "qvsrvru/tIOManager.h"
#include "qvsrvr/registry/tIOManagerImpl.h"

namespace nQVTest
{
   // The name as the host passes it: a terminated array of 16-bit units.
   inline std::vector<unsigned short> hostName(const std::u16string& name)
   {
      std::vector<unsigned short> units(name.begin(), name.end());
      units.push_back(0);
      return units;
   }

   class tFacadeTest : public testing::Test
   {
   protected:
      void SetUp() override
      {
         nQVSRVR100::nProcessSettings::resetForTesting();
         nQVSRVR100::tIOManagerImpl::resetProcessStateForTesting();
      }

      void TearDown() override
      {
         // Give back every reference a test took.
         for (; references > 0; --references)
         {
            tStatus2 status;
            nQVSRVR100::tIOManager::releaseInstance(status);
         }
      }

      nQVSRVR100::tIOManager* acquire()
      {
         tStatus2 status;
         nQVSRVR100::tIOManager* manager = nQVSRVR100::tIOManager::getInstance(status);
         EXPECT_EQ(status.getCode(), 0);
         if (manager != nullptr) ++references;
         return manager;
      }

      void release()
      {
         tStatus2 status;
         nQVSRVR100::tIOManager::releaseInstance(status);
         --references;
      }

      tFaultGuard faults;
      int references = 0;
   };
}
