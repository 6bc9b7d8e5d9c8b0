/*
 * Answers lookups in the content of one session while holding that session's lock from
 * construction to destruction. The constructor keeps the outcome of lockForReader, and each lookup
 * returns early on a fatal status, then refuses with kStatusInvalidSession if the lock is not
 * held. Objects are found by class and name or by identifier, and attributes by their number
 * within the object.
 */
#include "qvsrvru/tarvex/tStorageSession.h"

#include "platform/tarvex/nTarvexInternal.h"
#include "platform/tarvex/store/tStoreSession.h"

namespace nTarvex
{
   namespace
   {
      // Supplies the word for the not-found message. A class not listed here reads as "object",
      // and the message prints the class number beside it, which still tells such classes apart.
      const char* className(uint32_t storageClass) noexcept
      {
         switch (storageClass)
         {
         case kStorageClassDevice: return "device";
         case kStorageClassModule: return "module";
         case kStorageClassAccessory: return "accessory";
         case kStorageClassChassis: return "chassis";
         case kStorageClassAlias: return "alias";
         case kStorageClassConnector: return "connector";
         default: return "object";
         }
      }
   }

   // A null session or an already fatal status leaves _locked false; the reader can still be
   // built, but its lookups then give no data.
   tStorageSessionReaderWithLock::tStorageSessionReaderWithLock(iStorageSession* session, tStatus2& status)
      : _session(session), _locked(iStorageSession::lockForReader(session, status))
   {
   }

   tStorageSessionReaderWithLock::~tStorageSessionReaderWithLock()
   {
      // Only a lock that was taken may be released. The test also protects the dereference,
      // because _session can be null when _locked is false.
      if (_locked) _session->lock()->release();
   }

   tSSGUID tStorageSessionReaderWithLock::getObjectGUIDFromName(uint32_t storageClass,
                                                                const tCaseInsensitiveBasicString& name,
                                                                tStatus2& status)
   {
      if (status.isFatal()) return {};
      // The comma operator records the code first and then yields the empty identifier as the
      // return value.
      if (!_locked) return recordCode(status, kStatusInvalidSession), tSSGUID{};
      const tStorageObject* object = _session->content().findObject(storageClass, name);
      if (object == nullptr)
      {
         TARVEX_RECORDF(status, kStatusStorageObjectNotFound, "The configuration store has no %s (class %u) named '%s'.",
                        className(storageClass), storageClass, tShortUTF8(name.units()).c_str());
         return {};
      }
      return object->guid;
   }

   // Text is copied as it stands and a number is written in decimal, so a stored 42 reads as "42".
   // When the object or the attribute is not found, value keeps its earlier contents.
   void tStorageSessionReaderWithLock::getAttributeString(const tSSGUID& object, uint32_t attribute,
                                                          tCaseInsensitiveBasicString& value, tStatus2& status)
   {
      if (status.isFatal()) return;
      if (!_locked) return (void)recordCode(status, kStatusInvalidSession);
      const tStorageObject* found = _session->content().findObject(object);
      if (found == nullptr) return (void)recordCode(status, kStatusStorageObjectNotFound, "No storage object has this identifier.");
      const tStorageAttribute* entry = found->findAttribute(attribute);
      if (entry == nullptr)
      {
         TARVEX_RECORDF(status, kStatusStorageAttributeMissing, "The storage object '%s' has no attribute %u.",
                        tShortUTF8(found->name.units()).c_str(), attribute);
         return;
      }
      guardAllocation(status, [&] {
         if (entry->isText)
         {
            value = entry->text;
         }
         else
         {
            value = wideOfUTF8(std::to_string(entry->number));
         }
      });
   }

   // Nothing is converted here: a text entry is refused with kStatusStorageAttributeWrongType even
   // if it reads "42". Since 0 can also be a stored number, callers have to look at the status to
   // tell a failure from a value.
   uint32_t tStorageSessionReaderWithLock::getAttributeU32(const tSSGUID& object, uint32_t attribute, tStatus2& status)
   {
      if (status.isFatal()) return 0;
      if (!_locked) return recordCode(status, kStatusInvalidSession), 0;
      const tStorageObject* found = _session->content().findObject(object);
      if (found == nullptr) return recordCode(status, kStatusStorageObjectNotFound, "No storage object has this identifier."), 0;
      const tStorageAttribute* entry = found->findAttribute(attribute);
      if (entry == nullptr)
      {
         TARVEX_RECORDF(status, kStatusStorageAttributeMissing, "The storage object '%s' has no attribute %u.",
                        tShortUTF8(found->name.units()).c_str(), attribute);
         return 0;
      }
      if (entry->isText)
      {
         TARVEX_RECORDF(status, kStatusStorageAttributeWrongType, "The attribute %u of '%s' is text, not a number.",
                        attribute, tShortUTF8(found->name.units()).c_str());
         return 0;
      }
      return entry->number;
   }

   tSSGUID tStorageSessionReaderWithLock::getParent(const tSSGUID& object, tStatus2& status)
   {
      if (status.isFatal()) return {};
      if (!_locked) return recordCode(status, kStatusInvalidSession), tSSGUID{};
      const tStoreContent& content = _session->content();
      const tStorageObject* found = content.findObject(object);
      if (found == nullptr) return recordCode(status, kStatusStorageObjectNotFound, "No storage object has this identifier."), tSSGUID{};
      // The parent is a position in content.objects, and a negative one means there is none. So 0
      // is a real parent, the first object, while -1 ends here with an error.
      if (found->parent < 0)
      {
         TARVEX_RECORDF(status, kStatusStorageObjectHasNoParent, "The storage object '%s' has no parent.",
                        tShortUTF8(found->name.units()).c_str());
         return {};
      }
      return content.objects[static_cast<size_t>(found->parent)].guid;
   }

   // The number belongs to the snapshot being read, so it stays the same for this reader even if
   // the store has changed since.
   uint64_t tStorageSessionReaderWithLock::getLastChangeNumber(tStatus2& status)
   {
      if (status.isFatal()) return 0;
      if (!_locked) return recordCode(status, kStatusInvalidSession), 0;
      return _session->changeNumber();
   }
}
