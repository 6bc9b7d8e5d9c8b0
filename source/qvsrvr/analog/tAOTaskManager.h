// tAOTaskManager: one analog output channel in a driver task of its own. A
// write sends one sample of every channel of the task (the written value for
// the item written, the stored values for the others); a read returns the last
// value written without reaching the driver. The task is verified, never
// started, by the manager: the write itself runs it on demand.
#pragma once

#include "qvsrvr/engine/tTaskManager.h"

namespace nQVSRVR100
{
   class tAOTaskManager final : public tTaskManager
   {
   public:
      tAOTaskManager(const tCaseInsensitiveBasicString& taskProjectURL, tStatus2& status) noexcept;
      ~tAOTaskManager() override;

      // Analog output items accept every item data type: the value is one F64.
      void createItem(const tCaseInsensitiveBasicString& itemName, const tCaseInsensitiveBasicString& itemProjectURL,
                      tDigitizer* owningDigitizer, tItemDataType dataType, tItemHandle& handle,
                      tStatus2& status) override;
      // The item's last written value; no driver call, no lock.
      void readF64(tItem* item, double* destination, tStatus2& status) override;
      void writeF64(tItem* item, double value, tStatus2& status) override;

   protected:
      // Numbers the items in task order and sizes the write buffer.
      void prepareTask(tStatus2& status) override QV_REQUIRES(lock);

   private:
      // One value per channel, in the order of itemsInTask.
      tF64Vector writeBuffer QV_GUARDED_BY(lock);
      // The task revision writeBuffer was prepared for: a driver write from a
      // buffer prepared for another revision could read past its end.
      uint64_t preparedRevision QV_GUARDED_BY(lock) = ~uint64_t{0};
   };
}
