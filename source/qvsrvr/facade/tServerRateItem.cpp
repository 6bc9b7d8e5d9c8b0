#include "qvsrvr/facade/tServerRateItem.h"

#include <cstring>

#include "platform/services/iClock.h"
#include "qvsrvr/nStatusOrigins.h"
#include "qvsrvr/registry/nProcessSettings.h"

namespace nQVSRVR100
{
   const tCaseInsensitiveBasicString& serverPollingRateName() noexcept
   {
      // Built on first use, which the library's load step makes happen
      // before any export can be called.
      static const tCaseInsensitiveBasicString name(u"Server Polling Rate");
      return name;
   }

   tServerRateItem::tServerRateItem()
      : tItem(serverPollingRateName(), tCaseInsensitiveBasicString(), 10102, nullptr, nullptr),
        rate(nProcessSettings::defaultServerPollingRate.load())
   {
   }

   namespace
   {
      void setReaderPeriod(uint32_t period) noexcept
      {
         nProcessSettings::readerPeriod.store(period);
         // Readers in a pause of the old period look at the new one now.
         nPAL::wakeSleepers();
      }

      void resetReaderPeriod() noexcept
      {
         setReaderPeriod(nProcessSettings::periodOfRate(nProcessSettings::defaultServerPollingRate.load()));
      }
   }

   tServerRateItem::~tServerRateItem()
   {
      resetReaderPeriod();
   }

   void tServerRateItem::releaseResources() noexcept
   {
      resetReaderPeriod();
      tItem::releaseResources();
   }

   void tServerRateItem::read(tItemDataType dataType, void* destination, uint32_t& count, tStatus2& status)
   {
      if (status.isFatal() || !callMovesOneF64(dataType, count, status)) return;
      const double current = rate.load();
      std::memcpy(destination, &current, sizeof current);
      count = 1;
   }

   void tServerRateItem::write(tItemDataType dataType, const void* source, uint32_t& count, tStatus2& status)
   {
      if (status.isFatal() || !callMovesOneF64(dataType, count, status)) return;
      double value = 0.0;
      std::memcpy(&value, source, sizeof value);
      if (!nProcessSettings::isAcceptedRate(value))
      {
         recordStatus(status, kStatusServerRateOutOfRange, nOrigin::kServerRateOutOfRange);
         return;
      }
      setReaderPeriod(nProcessSettings::periodOfRate(value));
      if (value == rate.load()) return;
      rate.store(value);
      notify(kItemDataTypeF64, &value, 1, status);
   }
}
