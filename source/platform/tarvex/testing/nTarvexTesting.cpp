/*
 * Gives tests their controls over the simulated driver: they arm faults, swap the system store,
 * and read back the journal, the tasks and the physical channels. The functions keep no state of
 * their own but pass each call to the shared fault table, journal, store broker, task registry and
 * channel table. What one test sets there can therefore still be in force in the next, until it is
 * used up, undone or put back by resetAll. Names arrive as UTF-8 and are widened for lookups.
 */
#include "qvsrvru/tarvex/nTarvexTesting.h"

#include <cstring>

#include "platform/tarvex/nTarvexInternal.h"
#include "platform/tarvex/nTarvexSettingsInternal.h"
#include "platform/tarvex/signals/tPhysicalChannelState.h"
#include "platform/tarvex/store/nDefaultStore.h"
#include "platform/tarvex/store/tStoreBroker.h"
#include "platform/tarvex/task/tSimTask.h"
#include "platform/tarvex/task/tTaskRegistry.h"
#include "platform/tarvex/testing/tFaultTable.h"
#include "platform/tarvex/testing/tJournal.h"
#include "qvsrvru/tarvex/nTarvexReplay.h"

namespace nTarvex::nTesting
{
   namespace
   {
      // Compares exactly, case included; neither pointer may be null, so callers test their
      // optional filters first.
      bool sameText(const char* a, const char* b) noexcept { return std::strcmp(a, b) == 0; }

      // A null name is looked up as the empty name. The result can be null, and each caller turns
      // that into its own empty or zero answer.
      tPhysicalChannelState* physicalOf(const char* name)
      {
         return tPhysicalChannelTable::find(wideOfUTF8(name != nullptr ? name : ""));
      }
   }

   void setJournalEnabled(bool enabled) noexcept { tJournal::setEnabled(enabled); }
   bool isJournalEnabled() noexcept { return tJournal::enabled(); }
   void clearJournal() noexcept { tJournal::clear(); }

   // Copies the lines out while forEach holds the journal's lock, so the returned entries stay
   // valid after the ring overwrites or clears its own.
   std::vector<tJournalEntry> journal()
   {
      std::vector<tJournalEntry> entries;
      tJournal::forEach([&](uint64_t sequence, const tJournalLine& line) {
         tJournalEntry entry;
         entry.sequence = sequence;
         entry.operation = line.operation;
         entry.task = line.task;
         entry.channels = line.channels;
         entry.action = line.action;
         entry.values = line.values;
         entry.code = line.code;
         entries.push_back(std::move(entry));
      });
      return entries;
   }

   // Empty fields are left out but the code is always written: a line with operation "write", task
   // "T1", code 0 and nothing else becomes "write task=T1 code=0".
   std::vector<std::string> journalLines()
   {
      std::vector<std::string> lines;
      tJournal::forEach([&](uint64_t, const tJournalLine& line) {
         std::string text = line.operation;
         auto field = [&](const char* name, const char* value) {
            if (value[0] == '\0') return;
            text += ' ';
            text += name;
            text += '=';
            text += value;
         };
         field("task", line.task);
         field("channels", line.channels);
         field("action", line.action);
         field("values", line.values);
         text += " code=" + std::to_string(line.code);
         lines.push_back(std::move(text));
      });
      return lines;
   }

   // A null filter accepts every line, while an empty string accepts only lines whose field is
   // empty. Only lines still in the ring are counted, so the result never exceeds
   // tJournal::kCapacity.
   size_t countJournal(const char* operation, const char* action, const char* task)
   {
      size_t count = 0;
      tJournal::forEach([&](uint64_t, const tJournalLine& line) {
         if (operation != nullptr && !sameText(line.operation, operation)) return;
         if (action != nullptr && !sameText(line.action, action)) return;
         if (task != nullptr && !sameText(line.task, task)) return;
         ++count;
      });
      return count;
   }

   // The count goes on unchanged, so times 0 refuses the channel until the fault is disarmed or
   // cleared, unlike the zero count of failReads, which arms nothing.
   void refuseChannel(const char* channel, tFaultPoint point, int32_t code, uint32_t times)
   {
      // Any point other than kAdd and kVerify is treated as a refusal at reserve.
      const tFaultKind kind = point == tFaultPoint::kAdd      ? tFaultKind::kRefuseAdd
                              : point == tFaultPoint::kVerify ? tFaultKind::kRefuseVerify
                                                              : tFaultKind::kRefuseReserve;
      tFaultTable::arm(kind, channel, times, code);
   }

   void failReads(const char* channel, uint32_t count, int32_t code)
   {
      // The fault table takes a count of 0 as "until cleared", so a request for zero failures must
      // stop here or it would fail every read.
      if (count != 0) tFaultTable::arm(tFaultKind::kFailRead, channel, count, code);
   }

   void failWrites(const char* channel, uint32_t count, int32_t code)
   {
      if (count != 0) tFaultTable::arm(tFaultKind::kFailWrite, channel, count, code);
   }

   // A null or empty channel arms a fault that hits whichever channel is checked first, so it can
   // fail the start of any task.
   void failNextStart(const char* channel, int32_t code, uint32_t count)
   {
      if (count != 0) tFaultTable::arm(tFaultKind::kFailStart, channel, count, code);
   }

   void makeAttributeDisagree(uint32_t identifier, bool disagree) { tFaultTable::setDisagreement(identifier, disagree); }

   // Armed with count 0, the lack lasts until it is switched off. The code is 0 too, so the fault
   // can be told from "none" only through tFaultTable::matches, not through take.
   void makeTaskLackReader(const char* channel, bool lack)
   {
      if (lack) tFaultTable::arm(tFaultKind::kLackReader, channel, 0, 0);
      else tFaultTable::disarm(tFaultKind::kLackReader, channel);
   }

   void makeTaskLackWriter(const char* channel, bool lack)
   {
      // Two calls with true add two faults; a single call with false removes both, since disarm
      // takes out all that have this kind and name.
      if (lack) tFaultTable::arm(tFaultKind::kLackWriter, channel, 0, 0);
      else tFaultTable::disarm(tFaultKind::kLackWriter, channel);
   }

   void reverseWriteOrder(const char* channel, bool reverse)
   {
      if (reverse) tFaultTable::arm(tFaultKind::kReverseWriteOrder, channel, 0, 0);
      else tFaultTable::disarm(tFaultKind::kReverseWriteOrder, channel);
   }

   void clearFaults() noexcept { tFaultTable::clear(); }

   void replaceSystemStore(const char* jsonText) { tStoreBroker::instance().replaceSystemStoreText(jsonText != nullptr ? jsonText : ""); }

   void replaceSystemStoreFromFile(const char* path)
   {
      tStoreBroker::instance().replaceSystemStoreFile(path != nullptr ? path : "");
   }

   void restoreSystemStore() noexcept { tStoreBroker::instance().restoreSystemStore(); }

   std::string defaultSystemStoreText() { return std::string(nDefaultStore::text()); }

   // Brings the shared state back to a common starting point between tests. Recording is switched
   // on again even if a test had turned it off, and journal sequence numbers restart at 0.
   void resetAll() noexcept
   {
      nReplay::stop();
      tFaultTable::clear();
      tJournal::clear();
      tJournal::setEnabled(true);
      tStoreBroker::instance().restoreSystemStore();
      tStoreBroker::instance().clearCache();
      nSettings::restoreLoadedSettings();
      tPhysicalChannelTable::resetValues();
   }

   uint32_t liveTaskCount() noexcept { return tTaskRegistry::instance().count(); }

   std::string taskOfChannel(const char* channel)
   {
      const tCaseInsensitiveBasicString wanted = wideOfUTF8(channel != nullptr ? channel : "");
      std::string found;
      tTaskRegistry::instance().forEach([&](tSimTask& task) {
         // The first task found to hold the channel wins; once a name is stored, the remaining
         // tasks are visited but no longer asked.
         if (found.empty() && task.holdsChannel(wanted.units())) found = utf8Of(task.name().units());
      });
      return found;
   }

   std::string taskState(const char* taskName)
   {
      // Indexed by the numeric value of the task's state, so order and length must follow that
      // enumeration: a state of 2 gives "reserved". A new state needs its name here at the same
      // position.
      static const char* const kNames[] = {"unverified", "verified", "reserved", "committed", "running"};
      const tCaseInsensitiveBasicString wanted = wideOfUTF8(taskName != nullptr ? taskName : "");
      std::string state;
      tTaskRegistry::instance().forEach([&](tSimTask& task) {
         if (task.name() == wanted) state = kNames[static_cast<int>(task.state())];
      });
      // Still empty when no task has the name, which sets an unknown task apart from an
      // "unverified" one.
      return state;
   }

   std::string reservationOwner(const char* physicalChannel)
   {
      tPhysicalChannelState* state = physicalOf(physicalChannel);
      if (state == nullptr) return std::string();
      tCaseInsensitiveBasicString name;
      // The channel stores an owner value, not a name, so the registry has to translate it; name
      // stays empty unless the registry fills it in.
      tTaskRegistry::instance().copyNameOf(state->owner.load(std::memory_order_acquire), name);
      return utf8Of(name.units());
   }

   // An unknown channel also gives 0.0, so a test expecting 0.0 does not prove that the channel
   // exists.
   double analogOutputValue(const char* physicalChannel)
   {
      tPhysicalChannelState* state = physicalOf(physicalChannel);
      return state != nullptr ? state->analogOutput() : 0.0;
   }

   // An unknown channel reads as 0, the same as a channel with all levels low.
   uint64_t digitalOutputLevels(const char* physicalChannel)
   {
      tPhysicalChannelState* state = physicalOf(physicalChannel);
      return state != nullptr ? state->digitalLevels.load(std::memory_order_acquire) : 0;
   }

   double generatedFrequency(const char* physicalChannel)
   {
      tPhysicalChannelState* state = physicalOf(physicalChannel);
      return state != nullptr ? state->generatedFrequency() : 0.0;
   }
}
