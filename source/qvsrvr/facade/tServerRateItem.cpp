/*
 * Implements the item that holds the polling rate. A write checks its value and then passes it to
 * the reader period, the stored rate and the callback, in that order, while a read returns only
 * the stored rate. Destroying the item puts the configured period back.
 */
#include "qvsrvr/facade/tServerRateItem.h"

#include <cstring>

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

   tServerRateItem::~tServerRateItem()
   {
      // The default is loaded again, so one changed since construction counts.
      nProcessSettings::readerPeriod.store(
         nProcessSettings::periodOfRate(nProcessSettings::defaultServerPollingRate.load()));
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
      // Refused before anything is stored: period and rate keep their values.
      if (!nProcessSettings::isAcceptedRate(value))
      {
         recordStatus(status, kStatusServerRateOutOfRange, nOrigin::kServerRateOutOfRange);
         return;
      }
      nProcessSettings::readerPeriod.store(nProcessSettings::periodOfRate(value));
      if (value == rate.load()) return;
      rate.store(value);
      // The rate is stored by now, so a callback that reads the item gets the new value.
      notify(kItemDataTypeF64, &value, 1, status);
   }
}
