/*
 * Keeps a counter output pulse as two values and moves them between the caller, the task manager
 * and the item. A write copies the caller's pair, sends it through the manager, stores it only if
 * the status is still not fatal, and then notifies with that same pair. A read copies the kept
 * pair and does not involve the manager. The element type selects the manager call through the
 * sendPulse overloads.
 */
#include "qvsrvr/counter/tCOItem.h"

#include <cstring>
#include <type_traits>

#include "qvsrvru/tarvex/nTarvexStatusCodes.h"
#include "qvsrvr/engine/tTaskManager.h"
#include "qvsrvr/nStatusOrigins.h"

namespace nQVSRVR100
{
   namespace
   {
      constexpr const char* kFile = "tCOItem";

      // Where a write with the wrong number of values is recorded.
      template <class T>
      constexpr tStatusOrigin wrongCountOrigin() noexcept
      {
         return std::is_same_v<T, double> ? nOrigin::kPulseF64Count : nOrigin::kPulseTicksCount;
      }

      // The element of the calls that read and write the pair.
      template <class T>
      constexpr tCallElement pulseElement() noexcept
      {
         return std::is_same_v<T, double> ? tCallElement::kF64 : tCallElement::kU32;
      }

      void sendPulse(tTaskManager* manager, tItem* item, const tF64Vector& pair, tStatus2& status)
      {
         manager->writeCounterPulseF64(item, pair, status);
      }

      void sendPulse(tTaskManager* manager, tItem* item, const tU32Vector& pair, tStatus2& status)
      {
         manager->writeCounterPulseTicks(item, pair, status);
      }
   }

   template <class T>
   tCOItem<T>::tCOItem(const tCaseInsensitiveBasicString& itemName, const tCaseInsensitiveBasicString& itemProjectURL,
                       tChannelType itemChannelType, tTaskManager* owningTaskManager, tDigitizer* owningDigitizer,
                       T element0, T element1)
      : tItem(itemName, itemProjectURL, itemChannelType, owningTaskManager, owningDigitizer),
        pulse{element0, element1}
   {
   }

   template <class T>
   tCOItem<T>::~tCOItem() = default;

   template <class T>
   std::array<T, 2> tCOItem<T>::currentPulse() const
   {
      // The pair is returned by value under one lock, so both elements of the snapshot come from
      // the same write.
      nPAL::tMutexGuard guard(pulseMutex);
      return pulse;
   }

   template <class T>
   void tCOItem<T>::read(tItemDataType dataType, void* destination, uint32_t& count, tStatus2& status)
   {
      if (status.isFatal() || !callMoves(dataType, pulseElement<T>(), status)) return;
      const std::array<T, 2> copy = currentPulse();
      // With count 1 on entry, one element is copied and the status records the short buffer; with
      // count 5, two are copied and count becomes 2. With count 0 the destination is not touched.
      const uint32_t fitting = count < 2 ? count : 2;
      if (fitting != 0) std::memcpy(destination, copy.data(), fitting * sizeof(T));
      count = fitting;
      if (fitting < 2) recordStatus(status, kStatusItemBufferTooSmall, kFile, __LINE__);
   }

   template <class T>
   void tCOItem<T>::write(tItemDataType dataType, const void* source, uint32_t& count, tStatus2& status)
   {
      if (status.isFatal() || !callMoves(dataType, pulseElement<T>(), status)) return;
      if (count != 2)
      {
         recordStatus(status, nTarvex::kStatusWrongPulseValueCount, wrongCountOrigin<T>());
         return;
      }
      // Allocated before any mutex is taken or the driver is called, so a failed allocation leaves
      // the kept pair as it was.
      nPAL::tVector<T> pair;
      if (!allocateOrRecord(status, {kFile, __LINE__}, [&] { pair.resize(2); })) return;
      std::memcpy(pair.data(), source, 2 * sizeof(T));

      // A local copy lets notify run after both mutexes are released, without rereading pulse,
      // which another write may have replaced by then.
      std::array<T, 2> written{pair[0], pair[1]};
      {
         nPAL::tMutexGuard writing(writeMutex);
         if (taskManager != nullptr) sendPulse(taskManager, this, pair, status);
         // Leaving here keeps the previous pair and sends no notification.
         if (status.isFatal()) return;
         nPAL::tMutexGuard guard(pulseMutex);
         pulse = written;
      }
      // The callback gets the data type of this write, which need not be the
      // one the item was added with.
      notify(dataType, written.data(), 2, status);
   }

   template <class T>
   uint32_t tCOItem<T>::getNumElements(tStatus2&)
   {
      return 2;
   }

   // Another element type would need a sendPulse overload besides its line here; wrongCountOrigin
   // and pulseElement treat whatever is not double as ticks.
   template class tCOItem<double>;
   template class tCOItem<uint32_t>;
}
