// tSimAttribute<T>: an attribute of the simulation. It keeps the requested
// and the coerced value and the set state; what it does beyond storing
// (coercion, retrieval, committal, read-only checks) depends on its traits
// and is carried out by its owner.
#pragma once

#include <algorithm>
#include <cstdio>

#include "platform/tarvex/attributes/iAttributeOwner.h"
#include "platform/services/nPALContainers.h"
#include "platform/tarvex/nTarvexInternal.h"
#include "qvsrvru/tarvex/tAttribute.h"

namespace nTarvex
{
   enum class tReadOnly : uint8_t
   {
      kNever,
      kAlways,
      kWhileRunning,
   };

   struct tAttributeTraits
   {
      tReadOnly readOnly = tReadOnly::kNever;
      bool coercion = false;
      bool retrieval = false;
      bool committalWhileRunning = false;   // a running task sends new values to the device at once
   };

   // The name of an attribute for messages ("" when it has none).
   const char* attributeName(uint32_t identifier) noexcept;

   template <class T>
   class tSimAttribute final : public tAttribute<T>, public tAttributeDescriptor, public nPAL::tPlatformObject
   {
   public:
      using typename tAttribute<T>::tSnapshot;

      tSimAttribute(uint32_t identifier, iAttributeOwner& owner, const T& initial, tAttributeTraits traits)
         : _owner(owner), _identifier(identifier), _traits(traits), _requested(initial), _value(initial)
      {
      }

      // tAttributeDescriptor
      uint32_t getIdentifier() const noexcept override { return _identifier; }
      bool isReadOnly() const noexcept override
      {
         return _traits.readOnly == tReadOnly::kAlways ||
                (_traits.readOnly == tReadOnly::kWhileRunning && _owner.isTaskRunning());
      }

      // tAttributeBase
      const tAttributeDescriptor& getDescriptor() const noexcept override { return *this; }
      bool isSet() const noexcept override { return _set; }
      bool hasRetrievalStrategy() const noexcept override { return _traits.retrieval; }
      void _invokeRetrievalStrategy(tStatus2& status) override
      {
         if (status.isNotFatal() && _traits.retrieval) _owner.retrieveAttribute(*this, status);
      }
      bool hasCommittalStrategy() const noexcept override
      {
         return _traits.committalWhileRunning && _owner.isTaskRunning();
      }
      void _invokeCommittalStrategy(tStatus2& status) override
      {
         if (status.isNotFatal() && hasCommittalStrategy()) _owner.commitAttribute(*this, status);
      }
      void setStatusAndDescription(tStatus2& status, int32_t code) const override
      {
         char owner[160];
         _owner.describeOwner(owner, sizeof owner);
         const char* name = attributeName(_identifier);
         if (TARVEX_RECORDF(status, code, "Property 0x%X%s%s%s of %s.", _identifier, name[0] != '\0' ? " (" : "", name,
                            name[0] != '\0' ? ")" : "", owner))
         {
            status.addReportItem(kStatusReportItemPropertyID, _identifier);
         }
      }

      // tAttribute<T>
      const T& getValue() const noexcept override { return _value; }
      const T& getRequestedValue() const noexcept override { return _requested; }
      bool hasCoercion() const noexcept override { return _traits.coercion; }
      void coerce(T& value, tStatus2& status) const override
      {
         if constexpr (std::is_same_v<T, double> || std::is_same_v<T, uint32_t> || std::is_same_v<T, int32_t>)
         {
            if (status.isNotFatal() && _traits.coercion) _owner.coerceValue(_identifier, value, status);
         }
      }
      void store(const T& requested, const T& coerced, tStatus2& status) override
      {
         if (status.isFatal()) return;
         if (!guardAllocation(status, [&] {
                assignKeepingRoom(_requested, requested);
                assignKeepingRoom(_value, coerced);
             }))
         {
            return;
         }
         _set = true;
         _owner.attributeStored(*this, status);
      }
      tSnapshot snapshot() const override { return tSnapshot{_set, _requested, _value}; }
      void restore(const tSnapshot& snapshot) noexcept override
      {
         nPAL::attempt([&] {
            _requested = snapshot.requested;
            _value = snapshot.value;
         });
         _set = snapshot.set;
         _owner.attributeRestored(*this);
      }

      // Framework side: the device's current value, without the set state.
      void assignCurrent(const T& value)
      {
         _value = value;
         if (!_set) _requested = value;
      }

   private:
      // A list that grows (the names to read, set again with a few more at
      // each reconfiguration) gets room that doubles: the assignment then
      // reuses its elements instead of copying every one into new room.
      static void assignKeepingRoom(T& to, const T& from)
      {
         if constexpr (requires { to.capacity(); to.reserve(from.size()); })
         {
            nPAL::reserveGrowing(to, from.size());
         }
         to = from;
      }

      iAttributeOwner& _owner;
      uint32_t _identifier;
      tAttributeTraits _traits;
      bool _set = false;
      T _requested;
      T _value;
   };
}
