// Attributes of tasks, channels, timing and readers. An attribute is typed by
// a class identifier; tAttribute<T> holds a value of type T. It may have a
// retrieval step (its value is fetched from the driver when asked) and a
// committal step (a new value is sent to the driver at once, and refused values
// are rolled back by the caller). Its descriptor answers whether it is read
// only. An attribute whose value was set by a caller is in the set state; the
// task must then be verified again before it runs (setAttributeStateNotVerified).
#pragma once

#include <cstdint>

#include "qvsrvru/tStatus2.h"
#include "qvsrvru/tarvex/nTarvexTypes.h"
#include "qvsrvru/tarvex/tarvexExport.h"

namespace nTarvex
{
   class tTask;

   // Class identifiers of attribute value types.
   enum : uint32_t
   {
      kAttributeClassU32 = 0x4101,
      kAttributeClassI32 = 0x4102,
      kAttributeClassF64 = 0x4103,
      kAttributeClassBool = 0x4104,
      kAttributeClassStringVector = 0x4105,
   };

   template <class T>
   struct tAttributeClassOf;
   template <>
   struct tAttributeClassOf<uint32_t>
   {
      static constexpr uint32_t value = kAttributeClassU32;
   };
   template <>
   struct tAttributeClassOf<int32_t>
   {
      static constexpr uint32_t value = kAttributeClassI32;
   };
   template <>
   struct tAttributeClassOf<double>
   {
      static constexpr uint32_t value = kAttributeClassF64;
   };
   template <>
   struct tAttributeClassOf<bool>
   {
      static constexpr uint32_t value = kAttributeClassBool;
   };
   template <>
   struct tAttributeClassOf<tStringVector>
   {
      static constexpr uint32_t value = kAttributeClassStringVector;
   };

   class tAttributeDescriptor
   {
   public:
      virtual ~tAttributeDescriptor() = default;
      virtual uint32_t getIdentifier() const noexcept = 0;
      // Whether the attribute refuses values in its task's current state.
      virtual bool isReadOnly() const noexcept = 0;
   };

   class tAttributeBase
   {
   public:
      virtual ~tAttributeBase() = default;

      virtual uint32_t getClassID() const noexcept = 0;
      virtual const tAttributeDescriptor& getDescriptor() const noexcept = 0;

      // In the set state a caller has given the attribute a value since the
      // task was created.
      virtual bool isSet() const noexcept = 0;

      virtual bool hasRetrievalStrategy() const noexcept = 0;
      // Fetches the current value from the driver into the attribute.
      virtual void _invokeRetrievalStrategy(tStatus2& status) = 0;
      virtual bool hasCommittalStrategy() const noexcept = 0;
      // Sends the attribute's value to the driver at once.
      virtual void _invokeCommittalStrategy(tStatus2& status) = 0;

      // Records the code in the status (by the merge rule) with a description
      // that names this attribute.
      virtual void setStatusAndDescription(tStatus2& status, int32_t code) const = 0;
   };

   // A typed attribute. Values are stored as the caller requested them and as
   // coerced (adjusted to what the device can do); getValue gives the coerced
   // one.
   template <class T>
   class tAttribute : public tAttributeBase
   {
   public:
      static constexpr uint32_t kClassID = tAttributeClassOf<T>::value;

      uint32_t getClassID() const noexcept final { return kClassID; }

      virtual const T& getValue() const noexcept = 0;
      virtual const T& getRequestedValue() const noexcept = 0;

      virtual bool hasCoercion() const noexcept = 0;
      // Adjusts a requested value to one the device can do; records an error
      // for a value it cannot take at all.
      virtual void coerce(T& value, tStatus2& status) const = 0;

      // Stores the requested and coerced values and enters the set state.
      virtual void store(const T& requested, const T& coerced, tStatus2& status) = 0;

      // What a caller remembers before a committal step and puts back when
      // the step fails.
      struct tSnapshot
      {
         bool set = false;
         T requested{};
         T value{};
      };
      virtual tSnapshot snapshot() const = 0;
      virtual void restore(const tSnapshot& snapshot) noexcept = 0;
   };

   // The attribute as a typed attribute of T, or null when it is of another type.
   template <class T>
   tAttribute<T>* asTypedAttribute(tAttributeBase* attribute) noexcept
   {
      if (attribute == nullptr || attribute->getClassID() != tAttribute<T>::kClassID) return nullptr;
      return static_cast<tAttribute<T>*>(attribute);
   }

   // Brings the task's attributes up to date with its channels and settings.
   TARVEX_API void verifyAttributes(tTask* task, tStatus2& status);

   // Appends one attribute per channel of the list (an empty list stands for
   // every channel of the task) to attributes.
   TARVEX_API void getChannelAttributeList(tTask* task, uint32_t identifier, const tStringList& channels,
                                           nPAL::tVector<tAttributeBase*>& attributes, tStatus2& status);

   // Appends the timing attribute of every channel of the list (empty: all).
   TARVEX_API void getTimingAttributePtrList(tTask* task, const tStringList& channels, uint32_t identifier,
                                             nPAL::tVector<tAttributeBase*>& attributes, tStatus2& status);

   // The task's read attribute; records an error and gives null when it has none.
   TARVEX_API tAttributeBase* getReadAttributePtr(tTask* task, uint32_t identifier, tStatus2& status);

   // Marks the task as needing verification before it runs again.
   TARVEX_API void setAttributeStateNotVerified(tTask* task, tStatus2& status);
}
