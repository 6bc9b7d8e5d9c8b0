/*
 * Keeps the armed faults and attribute disagreements in one table behind a mutex, and answers the
 * driver's questions about them. Tests add and remove entries; take uses faults up, while matches
 * and disagrees only look. gArmed mirrors the total number of entries so that the checks can
 * return without locking when there are none. Every change to either list must therefore adjust
 * gArmed by the same amount, under the mutex.
 */
#include "platform/tarvex/testing/tFaultTable.h"

#include <algorithm>

#include "platform/services/tMutex.h"
#include "platform/services/nPALContainers.h"
#include "platform/tarvex/nTarvexInternal.h"

namespace nTarvex
{
   // Counts faults and disagreements together. Relaxed order is enough because it is only a hint:
   // the entries themselves are read under the mutex.
   std::atomic<uint32_t> tFaultTable::gArmed{0};

   namespace
   {
      struct tFault
      {
         tFaultKind kind;
         tCaseInsensitiveBasicString channel;
         uint32_t remaining;   // 0: until cleared
         int32_t code;
      };

      struct tTable
      {
         nPAL::tMutex mutex;
         nPAL::tVector<tFault> faults QV_GUARDED_BY(mutex);
         nPAL::tVector<uint32_t> disagreements QV_GUARDED_BY(mutex);
      };

      tTable& table()
      {
         // Never deleted, so the table can still be used while other static objects are being
         // destroyed.
         static tTable* instance = new tTable();
         return *instance;
      }

      // An empty fault channel matches every record; otherwise either the record's global name or
      // its physical name may match.
      bool hits(const tFault& fault, tFaultKind kind, const tChannelRecord& channel) noexcept
      {
         if (fault.kind != kind) return false;
         if (fault.channel.empty()) return true;
         return equalsIgnoringCase(fault.channel.units(), channel.name.units()) ||
                equalsIgnoringCase(fault.channel.units(), channel.physicalChannel.units());
      }
   }

   // Faults are appended without a check for duplicates, so arming the same one twice with count 1
   // gives two occurrences.
   void tFaultTable::arm(tFaultKind kind, const char* channelUTF8, uint32_t count, int32_t code)
   {
      tTable& t = table();
      nPAL::tMutexGuard lock(t.mutex);
      tFault fault{kind, wideOfUTF8(channelUTF8 != nullptr ? channelUTF8 : ""), count, code};
      t.faults.push_back(std::move(fault));
      gArmed.fetch_add(1, std::memory_order_relaxed);
   }

   void tFaultTable::clear() noexcept
   {
      tTable& t = table();
      nPAL::tMutexGuard lock(t.mutex);
      t.faults.clear();
      t.disagreements.clear();
      gArmed.store(0, std::memory_order_relaxed);
   }

   // Compares the stored name itself, not through hits: an empty name removes only faults armed
   // with an empty name, and a physical name does not remove a fault armed by global name.
   void tFaultTable::disarm(tFaultKind kind, const char* channelUTF8)
   {
      const tCaseInsensitiveBasicString channel = wideOfUTF8(channelUTF8 != nullptr ? channelUTF8 : "");
      tTable& t = table();
      nPAL::tMutexGuard lock(t.mutex);
      const auto kept = std::remove_if(t.faults.begin(), t.faults.end(), [&](const tFault& fault) {
         return fault.kind == kind && fault.channel == channel;
      });
      // Must come before the erase, which invalidates kept. With five faults of which two match,
      // end minus kept is 2 and gArmed drops by 2.
      gArmed.fetch_sub(static_cast<uint32_t>(t.faults.end() - kept), std::memory_order_relaxed);
      t.faults.erase(kept, t.faults.end());
   }

   // Faults are tried in the order they were armed and only the first match is used, so two faults
   // on one channel take effect one after the other.
   int32_t tFaultTable::take(tFaultKind kind, const tChannelRecord& channel) noexcept
   {
      if (!armed()) return 0;
      tTable& t = table();
      nPAL::tMutexGuard lock(t.mutex);
      for (auto fault = t.faults.begin(); fault != t.faults.end(); ++fault)
      {
         if (!hits(*fault, kind, channel)) continue;
         // Copied first because the erase below may destroy the fault.
         const int32_t code = fault->code;
         // The test for 0 keeps an unlimited fault from being counted down and wrapping round.
         // Armed with 2, a fault goes to 1 at the first take and is erased at the second.
         if (fault->remaining != 0 && --fault->remaining == 0)
         {
            t.faults.erase(fault);
            gArmed.fetch_sub(1, std::memory_order_relaxed);
         }
         return code;
      }
      return 0;
   }

   bool tFaultTable::matches(tFaultKind kind, const tChannelRecord& channel) noexcept
   {
      if (!armed()) return false;
      tTable& t = table();
      nPAL::tMutexGuard lock(t.mutex);
      return std::any_of(t.faults.begin(), t.faults.end(),
                         [&](const tFault& fault) { return hits(fault, kind, channel); });
   }

   void tFaultTable::setDisagreement(uint32_t identifier, bool on)
   {
      tTable& t = table();
      nPAL::tMutexGuard lock(t.mutex);
      const auto found = std::find(t.disagreements.begin(), t.disagreements.end(), identifier);
      // An identifier is stored at most once, so repeated calls leave gArmed unchanged and one
      // erase is enough to switch it off.
      if (on && found == t.disagreements.end())
      {
         t.disagreements.push_back(identifier);
         gArmed.fetch_add(1, std::memory_order_relaxed);
      }
      else if (!on && found != t.disagreements.end())
      {
         t.disagreements.erase(found);
         gArmed.fetch_sub(1, std::memory_order_relaxed);
      }
   }

   bool tFaultTable::disagrees(uint32_t identifier) noexcept
   {
      if (!armed()) return false;
      tTable& t = table();
      nPAL::tMutexGuard lock(t.mutex);
      return std::find(t.disagreements.begin(), t.disagreements.end(), identifier) != t.disagreements.end();
   }
}
