// iAttributeOwner: what holds a simulated attribute (a task channel, or the
// task for its read and reader attributes) and gives it its behaviour: the
// coercion of requested values, fetching the value from the device,
// committing a value to the device, and what changes when a value is stored.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvsrvru/tStatus2.h"
#include "qvsrvru/tarvex/nTarvexTypes.h"

namespace nTarvex
{
   class tAttributeBase;

   class iAttributeOwner
   {
   public:
      virtual bool isTaskRunning() const noexcept = 0;
      // Writes "channel 'Name' of task 'Task'" or the like, for messages.
      virtual void describeOwner(char* buffer, size_t capacity) const noexcept = 0;

      virtual void coerceValue(uint32_t, double&, tStatus2&) const {}
      virtual void coerceValue(uint32_t, uint32_t&, tStatus2&) const {}
      virtual void coerceValue(uint32_t, int32_t&, tStatus2&) const {}

      // Refreshes the attribute's value from the device.
      virtual void retrieveAttribute(tAttributeBase&, tStatus2&) {}
      // Sends the attribute's value to the device at once; records an error
      // when the device refuses it.
      virtual void commitAttribute(tAttributeBase&, tStatus2&) {}
      // A caller stored a value, or put a remembered one back.
      virtual void attributeStored(tAttributeBase&, tStatus2&) {}
      virtual void attributeRestored(tAttributeBase&) noexcept {}

   protected:
      ~iAttributeOwner() = default;
   };
}
