// tChannelSpecification: one channel as the configuration store describes
// it. Copies are cheap (the record is shared and never changed). Two
// specifications are equal only when everything about the channel is equal.
#pragma once

#include <cstdint>

#include "qvsrvru/tStatus2.h"
#include "qvsrvru/tarvex/nTarvexTypes.h"
#include "qvsrvru/tarvex/tarvexExport.h"

namespace nTarvex
{
   struct tChannelRecord;   // the framework's description of a channel

   class TARVEX_API tChannelSpecification
   {
   public:
      tChannelSpecification() noexcept;
      tChannelSpecification(const tChannelSpecification& other) noexcept;
      tChannelSpecification& operator=(const tChannelSpecification& other) noexcept;
      // A move hands the reference over (sorting a list of them counts nothing).
      tChannelSpecification(tChannelSpecification&& other) noexcept : _record(other._record) { other._record = nullptr; }
      tChannelSpecification& operator=(tChannelSpecification&& other) noexcept;
      ~tChannelSpecification();

      // The channel's global name; empty for an empty specification.
      const tCaseInsensitiveBasicString& getNameRef() const noexcept;
      // Records an error for an empty specification.
      tChannelType getChannelType(tStatus2& status) const;
      // The storage name of the object (device, module, accessory or alias)
      // that carries the channel.
      const tCaseInsensitiveBasicString& getEndpointDeviceIdentifierRef() const noexcept;
      bool isGlobal(tStatus2& status) const;
      bool wasVerified(tStatus2& status) const;
      // Engineering units of the channel's scaled values, for display ("V",
      // "Hz", ...); empty when the store gives none.
      const tCaseInsensitiveBasicString& getUnitsRef() const noexcept;

      friend TARVEX_API bool operator==(const tChannelSpecification& a, const tChannelSpecification& b) noexcept;
      friend bool operator!=(const tChannelSpecification& a, const tChannelSpecification& b) noexcept
      {
         return !(a == b);
      }

      // Framework side: wraps a shared record (adds a reference).
      explicit tChannelSpecification(const tChannelRecord* record) noexcept;
      const tChannelRecord* record() const noexcept { return _record; }

   private:
      const tChannelRecord* _record;
   };

   using tChannelSpecificationVector = nPAL::tVector<tChannelSpecification>;
}
