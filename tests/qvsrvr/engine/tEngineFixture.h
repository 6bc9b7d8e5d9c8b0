// Shared pieces of the engine tests: a small store of one device with
// constant and looped-back analog channels, and a fixture that runs the library through its facade under a
// manual clock, so that each batch and each poll happens when the test steps
// the clock by one period.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/tRecordingCallback.h"
#include "common/tTestEnvironment.h"
#include "qvsrvru/tIOManager.h"
#include "qvsrvru/tStatus2.h"

namespace nQVTest
{
   // Dev1 with ai0 = 1.25 V, ai1 = 2.5 V, ai2 = 3.75 V (constant), ai3 looped
   // back from ao0, and the outputs ao0 and ao1; plus "Dev1/weird", a channel
   // of a type no task manager takes.
   std::string engineStoreJSON();
   // Dev1 with `inputs` constant analog inputs Dev1/ai<i> = i (for benchmarks
   // and large tasks).
   std::string manyInputsStoreJSON(uint32_t inputs);

   class tEngineFixture : public testing::Test
   {
   protected:
      void SetUp() override;
      void TearDown() override;

      // Uses another store (before the first add).
      void useStore(const std::string& json);
      nQVSRVR100::tItemHandle add(const char16_t* name, nQVSRVR100::iItemCallback* callback = nullptr,
                                  int32_t expectedCode = 0);
      void remove(nQVSRVR100::tItemHandle& handle);
      double readF64(nQVSRVR100::tItemHandle& handle, int32_t& code);
      void writeF64(nQVSRVR100::tItemHandle& handle, double value, int32_t expectedCode = 0);
      // Lets the engine's threads reach their pauses, then advances the clock
      // by one batch period (the batch runs) or one reader period (a poll).
      void settle();
      void runBatch();
      void runPoll();
      uint32_t itemState(const nQVSRVR100::tItemHandle& handle) const;

      tScopedManualClock clock;   // first: outlives every thread of the library
      nQVSRVR100::tIOManager* io = nullptr;
      tFaultGuard faults;
   };
}
