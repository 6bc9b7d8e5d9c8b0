// Shared pieces of the C interface tests: a store with a channel of every
// kind, a change callback that records what it hears, and a fixture that
// opens the C interface on that store under a manual clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/tEngineFixture.h"
#include "qvsrvru/qvsrvru.h"

namespace nQVTest
{
   // Dev1: Level (analog input, 1.25 V), Readback (analog input looped back
   // from Setpoint), Setpoint (analog output), Lines (digital input, 4 lines,
   // 1,0,1,1), Keys (digital input, 2 lines, 0,1), Relays (digital output,
   // 4 lines), Lamp (digital output, 1
   // line), Pulse, Strobe and Clock (counter outputs by frequency, time and
   // ticks), Count (counter input).
   std::string cStoreJSON();

   // One notification a change callback heard.
   struct tCHeard
   {
      qvsrvru_item item;
      int32_t dataType;
      std::vector<double> values;   // the elements, whatever their type
      int32_t code;
      std::thread::id thread;
   };

   class tCRecorder
   {
   public:
      // The function to give qvsrvru_add_item, with this recorder as user.
      static void QVSRVRU_CALL record(void* user, qvsrvru_item item, qvsrvru_data_type dataType, const void* data,
                                      uint32_t count, const qvsrvru_status* status);
      std::vector<tCHeard> take();   // returns and forgets what was heard

   private:
      std::mutex _mutex;
      std::vector<tCHeard> _heard;   // guarded by _mutex
   };

   // A callback that, at its first call, removes an item (its own or
   // another) and keeps the remove's code.
   struct tCRemoving
   {
      std::atomic<qvsrvru_item> target{0};
      std::atomic<int32_t> removed{1};   // 1 until the remove ran
      std::atomic<int> calls{0};

      static void QVSRVRU_CALL removeTarget(void* user, qvsrvru_item item, qvsrvru_data_type dataType,
                                            const void* data, uint32_t count, const qvsrvru_status* status);
   };

   class tCInterfaceFixture : public tEngineFixture
   {
   protected:
      void SetUp() override;
      void TearDown() override;

      // Adds the name for the data type; expects the code.
      qvsrvru_item addC(const char* name, int32_t dataType, qvsrvru_change_fn fn = nullptr, void* user = nullptr,
                        int32_t expectedCode = 0);
      // Runs the batch that takes added analog inputs into their task.
      void joinTasks() { runBatch(); }

      bool open = false;
   };
}
