// A host callback for the library's tests: it records every notification it
// hears (from any thread) until the test takes them. Header only, so that
// only the suites that link the library include it.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/services/tMutex.h"
#include "qvsrvru/tIOManager.h"
#include "qvsrvru/tStatus2.h"

namespace nQVTest
{
   // One notification as the callback heard it.
   struct tNotification
   {
      nQVSRVR100::tItemDataType dataType;
      uint32_t count;
      int32_t code;
      int32_t line;                 // where the status's code was recorded
      double value;                 // a single F64 delivered with kItemDataTypeF64; NaN otherwise
      std::vector<double> values;   // the F64 and pulse data types' values, U32 values converted
      std::vector<uint8_t> bytes;   // the Bool and one-byte-per-line data types' bytes
   };

   class tRecordingCallback final : public nQVSRVR100::iItemCallback
   {
   public:
      void valueChanged(nQVSRVR100::tItemDataType dataType, const void* data, uint32_t count,
                        tStatus2& status) override
      {
         tNotification heard{dataType, count, status.getCode(), status.getLine(), std::nan(""), {}, {}};
         if (data != nullptr)
         {
            switch (dataType)
            {
               case nQVSRVR100::kItemDataTypeF64:
               case nQVSRVR100::kItemDataTypePulseTimeF64:
               case nQVSRVR100::kItemDataTypePulseFrequencyF64:
               {
                  const auto* doubles = static_cast<const double*>(data);
                  heard.values.assign(doubles, doubles + count);
                  if (dataType == nQVSRVR100::kItemDataTypeF64 && count == 1) heard.value = doubles[0];
                  break;
               }
               case nQVSRVR100::kItemDataType1DU32:
               {
                  const auto* numbers = static_cast<const uint32_t*>(data);
                  heard.values.assign(numbers, numbers + count);
                  break;
               }
               case nQVSRVR100::kItemDataTypeBool:
               case nQVSRVR100::kItemDataType1DU8:
               case nQVSRVR100::kItemDataType1DBool:
               {
                  const auto* bytes = static_cast<const uint8_t*>(data);
                  heard.bytes.assign(bytes, bytes + count);
                  break;
               }
               default: break;
            }
         }
         nPAL::tMutexGuard guard(_mutex);
         _heard.push_back(heard);
      }

      // Returns and forgets what was heard.
      std::vector<tNotification> take()
      {
         nPAL::tMutexGuard guard(_mutex);
         std::vector<tNotification> heard;
         heard.swap(_heard);
         return heard;
      }

      // What was heard so far, kept.
      std::vector<tNotification> heard()
      {
         nPAL::tMutexGuard guard(_mutex);
         return _heard;
      }

      size_t count()
      {
         nPAL::tMutexGuard guard(_mutex);
         return _heard.size();
      }

   private:
      nPAL::tMutex _mutex;
      std::vector<tNotification> _heard QV_GUARDED_BY(_mutex);
   };
}
