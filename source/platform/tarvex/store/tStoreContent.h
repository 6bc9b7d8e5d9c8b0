// tStoreContent: what one configuration store file holds, parsed: its storage
// objects (devices, modules, accessories, chassis, aliases, connectors) and
// its channels, in file order. A session owns one; it never changes once the
// parser has filled it. The look-ups by name and by guid go through indexes
// that the parser fills with the lists, and find what a walk over the list
// in file order would find.
#pragma once

#include <cstdint>

#include <unordered_map>

#include "platform/services/nPALContainers.h"
#include "platform/strings/tFoldedNameIndex.h"
#include "qvsrvru/tarvex/nTarvexTypes.h"
#include "platform/tarvex/store/tChannelRecord.h"
#include "qvsrvru/tarvex/tStorageSession.h"

namespace nTarvex
{
   struct tStorageAttribute
   {
      uint32_t identifier = 0;
      bool isText = false;
      tCaseInsensitiveBasicString text;
      uint32_t number = 0;
   };

   struct tStorageObject
   {
      uint32_t storageClass = 0;
      tCaseInsensitiveBasicString name;
      tSSGUID guid;
      int32_t parent = -1;   // index of the parent object, -1 when none
      nPAL::tVector<tStorageAttribute> attributes;

      const tStorageAttribute* findAttribute(uint32_t identifier) const noexcept;
   };

   class tStoreContent : public nPAL::tPlatformObject
   {
   public:
      tStoreContent() = default;
      ~tStoreContent();
      tStoreContent(const tStoreContent&) = delete;
      tStoreContent& operator=(const tStoreContent&) = delete;

      nPAL::tVector<tStorageObject> objects;
      nPAL::tVector<const tChannelRecord*> channels;   // one reference each

      // Enter the object or channel at that position of its list into the
      // indexes; the parser calls them as it fills the lists. They throw
      // std::bad_alloc.
      void indexObject(size_t position);
      void indexChannel(size_t position);

      // Exact name first, then without regard to case; null when none.
      const tStorageObject* findObject(uint32_t storageClass, const tCaseInsensitiveBasicString& name) const noexcept;
      const tStorageObject* findObject(const tSSGUID& guid) const noexcept;
      // Any class, exact name first, then without regard to case.
      const tStorageObject* findObjectByName(std::u16string_view name) const noexcept;
      // A global channel by name, without regard to case; null when none.
      const tChannelRecord* findGlobalChannel(std::u16string_view name) const noexcept;
      // Any channel by name, without regard to case; null when none.
      const tChannelRecord* findChannel(std::u16string_view name) const noexcept;

   private:
      nPAL::tFoldedNameIndex _objectNames;
      nPAL::tFoldedNameIndex _channelNames;
      std::unordered_multimap<uint64_t, uint32_t, std::hash<uint64_t>, std::equal_to<uint64_t>,
                              nPAL::tAllocator<std::pair<const uint64_t, uint32_t>>>
         _guids;   // hash of the guid, position
   };
}
