/*
 * Implements a channel specification as a counted handle to a channel record, where a null record
 * means an empty specification. Constructors, assignments and the destructor keep the record's
 * reference count in step with the handles that point to it. Getters without a status fall back to
 * a shared empty text, while those with one go through checkRecord, which reports an empty
 * specification as an error.
 */
#include "qvsrvru/tarvex/tChannelSpecification.h"

#include "platform/tarvex/nTarvexInternal.h"
#include "platform/tarvex/store/tChannelRecord.h"

namespace nTarvex
{
   namespace
   {
      // The getters return references, so the empty text has to outlive the call; a static object
      // does.
      const tCaseInsensitiveBasicString& emptyText() noexcept
      {
         static const tCaseInsensitiveBasicString empty;
         return empty;
      }

      // An already fatal status gives false even when there is a record, so callers then return 0
      // or false without reading it.
      bool checkRecord(const tChannelRecord* record, tStatus2& status) noexcept
      {
         if (status.isFatal()) return false;
         if (record != nullptr) return true;
         recordCode(status, kStatusGlobalChannelNotFound, "The channel specification is empty.");
         return false;
      }
   }

   tChannelSpecification::tChannelSpecification() noexcept : _record(nullptr) {}

   // Adds a reference of its own, so whatever reference the caller holds stays the caller's to
   // release.
   tChannelSpecification::tChannelSpecification(const tChannelRecord* record) noexcept : _record(record)
   {
      if (_record != nullptr) _record->addReference();
   }

   tChannelSpecification::tChannelSpecification(const tChannelSpecification& other) noexcept : _record(other._record)
   {
      if (_record != nullptr) _record->addReference();
   }

   tChannelSpecification& tChannelSpecification::operator=(const tChannelSpecification& other) noexcept
   {
      // The new reference is taken before the old one is released. On self-assignment with a count
      // of 1 the count goes 1, 2, 1; the other order would drop it to 0 while the record is still
      // needed.
      if (other._record != nullptr) other._record->addReference();
      if (_record != nullptr) _record->releaseReference();
      _record = other._record;
      return *this;
   }

   tChannelSpecification& tChannelSpecification::operator=(tChannelSpecification&& other) noexcept
   {
      // The other releases what this held.
      const tChannelRecord* held = _record;
      // The two handles swap records, so no count changes.
      _record = other._record;
      other._record = held;
      return *this;
   }

   tChannelSpecification::~tChannelSpecification()
   {
      if (_record != nullptr) _record->releaseReference();
   }

   const tCaseInsensitiveBasicString& tChannelSpecification::getNameRef() const noexcept
   {
      return _record != nullptr ? _record->name : emptyText();
   }

   tChannelType tChannelSpecification::getChannelType(tStatus2& status) const
   {
      return checkRecord(_record, status) ? _record->type : 0;
   }

   const tCaseInsensitiveBasicString& tChannelSpecification::getEndpointDeviceIdentifierRef() const noexcept
   {
      return _record != nullptr ? _record->endpoint : emptyText();
   }

   bool tChannelSpecification::isGlobal(tStatus2& status) const
   {
      return checkRecord(_record, status) && _record->global;
   }

   bool tChannelSpecification::wasVerified(tStatus2& status) const
   {
      return checkRecord(_record, status) && _record->verified;
   }

   const tCaseInsensitiveBasicString& tChannelSpecification::getUnitsRef() const noexcept
   {
      return _record != nullptr ? _record->units : emptyText();
   }

   // Equality rests on the type and the canonical form alone; differing units or verified marks do
   // not make two specifications unequal. Two empty ones are equal, an empty and a filled one are
   // not.
   bool operator==(const tChannelSpecification& a, const tChannelSpecification& b) noexcept
   {
      if (a._record == b._record) return true;
      if (a._record == nullptr || b._record == nullptr) return false;
      return a._record->type == b._record->type && a._record->canonical == b._record->canonical;
   }
}
