/*
 * Creates and frees channel records in platform memory; a new record starts with one reference,
 * which belongs to the caller, and dropping the last one destroys it.
 */
#include "platform/tarvex/store/tChannelRecord.h"

#include <new>

namespace nTarvex
{
   void tChannelRecord::releaseReference() const noexcept
   {
      if (_references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
      auto* self = const_cast<tChannelRecord*>(this);
      self->~tChannelRecord();
      nPAL::_memDelete(self);
   }

   tChannelRecord* newChannelRecord()
   {
      void* memory = nPAL::_memNewUsingCRT(sizeof(tChannelRecord), 0, nullptr);
      if (memory == nullptr) throw std::bad_alloc();
      return ::new (memory) tChannelRecord();
   }
}
