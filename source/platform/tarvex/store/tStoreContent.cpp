/*
 * Answers look-ups by name and guid over the parsed lists through indexes that hold positions, not
 * pointers, so growth of a list leaves them valid. An entry is found only once indexObject or
 * indexChannel has entered it. The name indexes supply candidates, and the predicates passed to
 * findFirst decide, so class, global scope and case are settled here.
 */
#include "platform/tarvex/store/tStoreContent.h"

#include "platform/tarvex/nTarvexInternal.h"
#include "platform/tarvex/store/nStoreFile.h"

namespace nTarvex
{
   namespace
   {
      uint64_t hashOf(const tSSGUID& guid) noexcept
      {
         return nStoreFile::hashBytes(guid.bytes, sizeof guid.bytes);
      }
   }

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
      // Gives back the one reference held for each record, including those listed before a parse
      // failed.
      for (const tChannelRecord* record : channels) record->releaseReference();
   }

   void tStoreContent::indexObject(size_t position)
   {
      const tStorageObject& object = objects[position];
      _objectNames.add(object.name.units(), static_cast<uint32_t>(position));
      // A zero guid counts as none and stays out of the index. Name and guid must be final by now,
      // as later changes would not reach the indexes.
      if (!object.guid.isZero()) _guids.emplace(hashOf(object.guid), static_cast<uint32_t>(position));
   }

   void tStoreContent::indexChannel(size_t position)
   {
      _channelNames.add(channels[position]->name.units(), static_cast<uint32_t>(position));
   }

   const tStorageObject* tStoreContent::findObject(uint32_t storageClass,
                                                   const tCaseInsensitiveBasicString& name) const noexcept
   {
      // The class is tested inside the predicate, so a device and an alias of the same name do not
      // hide each other.
      uint32_t found = _objectNames.findFirst(name.units(), [&](uint32_t position) {
         return objects[position].storageClass == storageClass && objects[position].name.exactlyEquals(name);
      });
      if (found == nPAL::tFoldedNameIndex::kNone)
      {
         found = _objectNames.findFirst(name.units(), [&](uint32_t position) {
            return objects[position].storageClass == storageClass && objects[position].name == name;
         });
      }
      return found != nPAL::tFoldedNameIndex::kNone ? &objects[found] : nullptr;
   }

   const tStorageObject* tStoreContent::findObject(const tSSGUID& guid) const noexcept
   {
      if (guid.isZero()) return nullptr;
      const tStorageObject* first = nullptr;
      const auto range = _guids.equal_range(hashOf(guid));
      for (auto candidate = range.first; candidate != range.second; ++candidate)
      {
         const tStorageObject& object = objects[candidate->second];
         // equal_range promises no file order, and different guids may share a hash. So the guid
         // is compared in full, and the lowest address, which is the lowest position in the list,
         // wins.
         if (object.guid == guid && (first == nullptr || &object < first)) first = &object;
      }
      return first;
   }

   const tStorageObject* tStoreContent::findObjectByName(std::u16string_view name) const noexcept
   {
      // With "DEV1" listed before "dev1", a search for "dev1" passes over the first and returns
      // the second.
      uint32_t found = _objectNames.findFirst(name, [&](uint32_t position) {
         return objects[position].name.exactlyEquals(name);
      });
      if (found == nPAL::tFoldedNameIndex::kNone)
      {
         found = _objectNames.findFirst(name, [&](uint32_t position) {
            return equalsIgnoringCase(objects[position].name.units(), name);
         });
      }
      return found != nPAL::tFoldedNameIndex::kNone ? &objects[found] : nullptr;
   }

   const tChannelRecord* tStoreContent::findGlobalChannel(std::u16string_view name) const noexcept
   {
      const uint32_t found = _channelNames.findFirst(name, [&](uint32_t position) {
         return channels[position]->global && equalsIgnoringCase(channels[position]->name.units(), name);
      });
      return found != nPAL::tFoldedNameIndex::kNone ? channels[found] : nullptr;
   }

   // The parser asks this before it indexes a channel, which keeps channel names unique without
   // regard to case.
   const tChannelRecord* tStoreContent::findChannel(std::u16string_view name) const noexcept
   {
      const uint32_t found = _channelNames.findFirst(name, [&](uint32_t position) {
         return equalsIgnoringCase(channels[position]->name.units(), name);
      });
      return found != nPAL::tFoldedNameIndex::kNone ? channels[found] : nullptr;
   }
}
