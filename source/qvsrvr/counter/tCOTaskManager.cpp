/*
 * Creates the item of a counter output channel and passes its pulse writes on to the driver.
 * createItem remembers the data type, reads the configured pair through a temporary task and hands
 * an item holding that pair to adoptNewItem. Later the item's write comes back into
 * writeCounterPulseF64 or writeCounterPulseTicks, which issue the driver call on the manager's own
 * task under its lock. For pairs of doubles, the remembered data type decides which driver call is
 * made.
 */
#include "qvsrvr/counter/tCOTaskManager.h"

#include "qvsrvru/nMiniDAQ.h"
#include "qvsrvr/counter/tCOItem.h"

namespace nQVSRVR100
{
   using namespace nMiniDAQ;

   namespace
   {
      constexpr const char* kFile = "tCOTaskManager";
   }

   // The initial 0 is neither of the two pulse forms held as doubles, so until createItem stores a
   // type, writeCounterPulseF64 falls to its default case and makes no driver call.
   tCOTaskManager::tCOTaskManager(const tCaseInsensitiveBasicString& taskProjectURL, tStatus2& status) noexcept
      : tTaskManager(taskProjectURL, status), pulseDataType(0)
   {
   }

   tCOTaskManager::~tCOTaskManager()
   {
      // A write in progress uses the kind's buffers: it leaves first.
      shutDown();
   }

   // Templated on the getters' value type so that the double and tick forms share one sequence of
   // create, add, read and clear. The status is tested only on entry; after that there is no early
   // return, so the temporary task is cleaned up even when a step in between fails.
   template <class T>
   void tCOTaskManager::readConfiguredPair(const tCaseInsensitiveBasicString& itemName,
                                           const tCaseInsensitiveBasicString& itemProjectURL,
                                           void (*getElement0)(nTarvex::tTask*, T&, tStatus2&),
                                           void (*getElement1)(nTarvex::tTask*, T&, tStatus2&), T& element0,
                                           T& element1, tStatus2& status)
   {
      if (status.isFatal()) return;
      nTarvex::tTask* configurationTask = nullptr;
      tCaseInsensitiveBasicString taskName;
      TarvexCreateTask(&configurationTask, taskName, itemProjectURL, status);
      TarvexAddGlobalChansToTask(configurationTask, itemName, status);
      getElement0(configurationTask, element0, status);
      getElement1(configurationTask, element1, status);
      // Stopped and cleared whatever happened, so that an error of the
      // getters stays the one reported.
      stopAndClearTask(configurationTask, status);
   }

   void tCOTaskManager::createItem(const tCaseInsensitiveBasicString& itemName,
                                   const tCaseInsensitiveBasicString& itemProjectURL, tDigitizer* owningDigitizer,
                                   tItemDataType dataType, tItemHandle& handle, tStatus2& status)
   {
      if (status.isFatal()) return;
      // Stored before the item exists, so a write through the item already finds its form. The
      // release store pairs with the acquire load in writeCounterPulseF64, which runs on the
      // threads of host writes.
      pulseDataType.store(static_cast<uint32_t>(dataType), std::memory_order_release);

      tItem* item = nullptr;
      switch (dataType)
      {
         case kItemDataTypePulseTimeF64:
         case kItemDataTypePulseFrequencyF64:
         {
            // Both forms of doubles use the same item type, so only the choice of getters tells
            // them apart here. A high time of 0.002 and a low time of 0.003 are kept as {0.002,
            // 0.003}; a duty cycle of 0.25 at a frequency of 1000 is kept as {0.25, 1000}.
            const bool byTime = dataType == kItemDataTypePulseTimeF64;
            double element0 = 0.0, element1 = 0.0;
            readConfiguredPair<double>(itemName, itemProjectURL,
                                       byTime ? &TarvexGetCOPulseHighTime : &TarvexGetCOPulseDutyCyc,
                                       byTime ? &TarvexGetCOPulseLowTime : &TarvexGetCOPulseFreq, element0, element1,
                                       status);
            item = nPAL::newObject<tCOItem<double>>(status, itemName, itemProjectURL,
                                                    nTarvex::kChannelTypeCounterOutput, this, owningDigitizer,
                                                    element0, element1);
            break;
         }
         case kItemDataType1DU32:
         {
            uint32_t highTicks = 0, lowTicks = 0;
            readConfiguredPair<uint32_t>(itemName, itemProjectURL, &TarvexGetCOPulseHighTicks,
                                         &TarvexGetCOPulseLowTicks, highTicks, lowTicks, status);
            item = nPAL::newObject<tCOItem<uint32_t>>(status, itemName, itemProjectURL,
                                                      nTarvex::kChannelTypeCounterOutput, this, owningDigitizer,
                                                      highTicks, lowTicks);
            break;
         }
         default:
            // No item holds a pulse in any other form.
            recordStatus(status, kStatusUnsupportedItemDataType, kFile, __LINE__);
            // Returning here skips adoptNewItem, which is why a refused data type adds nothing.
            return;
      }
      adoptNewItem(item, itemProjectURL, handle, status);
   }

   void tCOTaskManager::writeCounterPulseF64(tItem*, const tF64Vector& pulse, tStatus2& status)
   {
      nPAL::tSyncGuard guard(lock, status);
      // The item hands over exactly two values.
      if (status.isFatal() || pulse.size() < 2) return;
      // A kept time pair goes out in its stored order. A kept frequency pair {0.25, 1000} is
      // swapped and goes out as 1000, 0.25; without the swap the driver would take the duty cycle
      // for the frequency.
      switch (pulseDataType.load(std::memory_order_acquire))
      {
         case kItemDataTypePulseTimeF64: TarvexWriteCtrTimeScalar(task, pulse[0], pulse[1], status); break;
         // Stored duty cycle first; the driver takes the frequency first.
         case kItemDataTypePulseFrequencyF64: TarvexWriteCtrFreqScalar(task, pulse[1], pulse[0], status); break;
         default: break;
      }
   }

   void tCOTaskManager::writeCounterPulseTicks(tItem*, const tU32Vector& pulse, tStatus2& status)
   {
      nPAL::tSyncGuard guard(lock, status);
      // The size test protects the two element accesses below. Ticks have a single driver call, so
      // pulseDataType is not consulted.
      if (status.isFatal() || pulse.size() < 2) return;
      TarvexWriteCtrTicksScalar(task, pulse[0], pulse[1], status);
   }

   // Takes no guard because the caller must already hold the lock. The settings go to the
   // manager's own task; the temporary task of readConfiguredPair does not get them.
   void tCOTaskManager::prepareTask(tStatus2& status)
   {
      TarvexSetSampTimingType(task, nTarvex::kSampleTimingImplicit, status);
      TarvexSetSampQuantSampMode(task, nTarvex::kSampleModeContinuous, status);
   }
}
