/*
 * Sets up the store and the callbacks that the C interface tests share. SetUp installs the store
 * and then opens the interface, and the open flag records whether a reference is left for TearDown
 * to give back. A callback finds its object through the user pointer it was added with. The
 * recorder may be called on a reader thread while a test takes what was heard, so both sides go
 * through its mutex.
 */
#include "tCInterfaceFixture.h"

namespace nQVTest
{
   std::string cStoreJSON()
   {
      return R"({
  "objects": [ { "class": "device", "name": "Dev1" } ],
  "channels": [
    { "name": "Level", "type": "analogInput", "device": "Dev1", "physicalChannel": "Dev1/ai0", "signal": { "model": "constant", "value": 1.25 } },
    { "name": "Readback", "type": "analogInput", "device": "Dev1", "physicalChannel": "Dev1/ai1", "signal": { "model": "loopback", "source": "Dev1/ao0" } },
    { "name": "Setpoint", "type": "analogOutput", "device": "Dev1", "physicalChannel": "Dev1/ao0" },
    { "name": "Lines", "type": "digitalInput", "device": "Dev1", "physicalChannel": "Dev1/port0", "lines": 4, "pattern": { "model": "static", "value": 13 } },
    { "name": "Keys", "type": "digitalInput", "device": "Dev1", "physicalChannel": "Dev1/port3", "lines": 2, "pattern": { "model": "static", "value": 2 } },
    { "name": "Relays", "type": "digitalOutput", "device": "Dev1", "physicalChannel": "Dev1/port1", "lines": 4 },
    { "name": "Lamp", "type": "digitalOutput", "device": "Dev1", "physicalChannel": "Dev1/port2/line0", "lines": 1 },
    { "name": "Pulse", "type": "counterOutput", "device": "Dev1", "physicalChannel": "Dev1/ctr0", "outputType": "frequency", "frequency": 1000, "dutyCycle": 0.25 },
    { "name": "Strobe", "type": "counterOutput", "device": "Dev1", "physicalChannel": "Dev1/ctr1", "outputType": "time", "highTime": 0.002, "lowTime": 0.003 },
    { "name": "Clock", "type": "counterOutput", "device": "Dev1", "physicalChannel": "Dev1/ctr2", "outputType": "ticks", "highTicks": 250, "lowTicks": 750 },
    { "name": "Count", "type": "counterInput", "device": "Dev1", "physicalChannel": "Dev1/ctr3", "measurement": "edgeCount", "initialCount": 7 }
  ]
})";
   }

   void QVSRVRU_CALL tCRecorder::record(void* user, qvsrvru_item item, qvsrvru_data_type dataType, const void* data,
                                        uint32_t count, const qvsrvru_status* status)
   {
      tCHeard heard{item, dataType, {}, status->code, std::this_thread::get_id()};
      // A notification without data leaves values empty, whatever its count says.
      for (uint32_t i = 0; data != nullptr && i < count; ++i)
      {
         switch (dataType)
         {
         case QVSRVRU_BOOL:
         case QVSRVRU_1D_U8:
         case QVSRVRU_1D_BOOL: heard.values.push_back(static_cast<const uint8_t*>(data)[i]); break;
         case QVSRVRU_1D_U32: heard.values.push_back(static_cast<const uint32_t*>(data)[i]); break;
         // The pulse types arrive here too, as pairs of doubles.
         default: heard.values.push_back(static_cast<const double*>(data)[i]); break;
         }
      }
      auto* recorder = static_cast<tCRecorder*>(user);
      std::lock_guard<std::mutex> guard(recorder->_mutex);
      recorder->_heard.push_back(heard);
   }

   std::vector<tCHeard> tCRecorder::take()
   {
      std::lock_guard<std::mutex> guard(_mutex);
      std::vector<tCHeard> heard;
      // Taking and emptying are one step under the lock, so a notification from another thread
      // lands either in this result or in the next.
      heard.swap(_heard);
      return heard;
   }

   void QVSRVRU_CALL tCRemoving::removeTarget(void* user, qvsrvru_item, qvsrvru_data_type, const void*, uint32_t,
                                              const qvsrvru_status*)
   {
      auto* self = static_cast<tCRemoving*>(user);
      // Only the first call removes; a later one must not overwrite the code in removed.
      if (self->calls++ == 0) self->removed = qvsrvru_remove_item(self->target, nullptr);
   }

   void tCInterfaceFixture::SetUp()
   {
      tEngineFixture::SetUp();
      useStore(cStoreJSON());
      // A failed open leaves SetUp here with open still false, so TearDown does not close what was
      // never opened.
      ASSERT_EQ(qvsrvru_open(nullptr), 0);
      open = true;
   }

   void tCInterfaceFixture::TearDown()
   {
      // A test that gives back the last reference itself must set open to false, or this close
      // would return QVSRVRU_NOT_OPEN and fail the test.
      if (open)
      {
         EXPECT_EQ(qvsrvru_close(nullptr), 0);
      }
      tEngineFixture::TearDown();
   }

   qvsrvru_item tCInterfaceFixture::addC(const char* name, int32_t dataType, qvsrvru_change_fn fn, void* user,
                                         int32_t expectedCode)
   {
      qvsrvru_item item = 0;
      qvsrvru_status status;
      EXPECT_EQ(qvsrvru_add_item(name, dataType, fn, user, &item, &status), expectedCode) << name;
      EXPECT_EQ(status.code, expectedCode);
      // A handle is expected exactly when the code is not an error; a refused add must leave 0.
      EXPECT_EQ(item != 0, expectedCode >= 0) << name;
      return item;
   }
}
