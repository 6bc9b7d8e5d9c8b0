#include "platform/tarvex/store/tStoreContent.h"

#include "platform/tarvex/nTarvexInternal.h"

namespace nTarvex
{
   const tStorageAttribute* tStorageObject::findAttribute(uint32_t identifier) const noexcept
   {
      for (const tStorageAttribute& attribute : attributes)
      {
         if (attribute.identifier == identifier) return &attribute;
      }
      return nullptr;
   }

   tStoreContent::~tStoreContent()
   {
      for (const tChannelRecord* record : channels) record->releaseReference();
   }

   const tStorageObject* tStoreContent::findObject(uint32_t storageClass,
                                                   const tCaseInsensitiveBasicString& name) const noexcept
   {
      const tStorageObject* folded = nullptr;
      for (const tStorageObject& object : objects)
      {
         if (object.storageClass != storageClass) continue;
         if (object.name.exactlyEquals(name)) return &object;
         if (folded == nullptr && object.name == name) folded = &object;
      }
      return folded;
   }

   const tStorageObject* tStoreContent::findObject(const tSSGUID& guid) const noexcept
   {
      if (guid.isZero()) return nullptr;
      for (const tStorageObject& object : objects)
      {
         if (object.guid == guid) return &object;
      }
      return nullptr;
   }

   const tStorageObject* tStoreContent::findObjectByName(std::u16string_view name) const noexcept
   {
      const tStorageObject* folded = nullptr;
      for (const tStorageObject& object : objects)
      {
         if (object.name.exactlyEquals(name)) return &object;
         if (folded == nullptr && equalsIgnoringCase(object.name.units(), name)) folded = &object;
      }
      return folded;
   }

   const tChannelRecord* tStoreContent::findGlobalChannel(std::u16string_view name) const noexcept
   {
      for (const tChannelRecord* record : channels)
      {
         if (record->global && equalsIgnoringCase(record->name.units(), name)) return record;
      }
      return nullptr;
   }
}
