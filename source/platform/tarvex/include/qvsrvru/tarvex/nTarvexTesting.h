// Test control of the simulated driver: the journal of driver operations,
// fault injection, replacing the system store, and a look at the simulated
// devices. Tests and benchmarks use it; the system's own code never does.
//
// Channels are named by their global name or their physical channel name
// (without regard to case); a fault hits whichever task holds the channel
// when the operation comes, so a test need not know task names.
//
// The journal is on by default. Recording a line copies it into a ring of
// fixed lines (the last 4096 are kept) and never allocates; benchmarks that
// want the bare driver switch it off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qvsrvru/tarvex/tarvexExport.h"

namespace nTarvex::nTesting
{
   // ---- journal ---------------------------------------------------------
   //
   // Operations: "createTask", "addChannels", "control" (action "start",
   // "stop", "verify", "commit", "reserve", "unreserve", "abort" or the
   // number), "destroyTask", "read", "write" (values: what was written),
   // "verifyAttributes", "getAttribute" (action: the identifier, "0x1178"),
   // "setAttribute" and "commitAttribute" (action: identifier, values: the
   // value), "notVerified". code is the status code after the operation.
   struct tJournalEntry
   {
      uint64_t sequence = 0;
      std::string operation;
      std::string task;
      std::string channels;   // comma-separated
      std::string action;
      std::string values;     // comma-separated
      int32_t code = 0;
   };

   TARVEX_API void setJournalEnabled(bool enabled) noexcept;
   TARVEX_API bool isJournalEnabled() noexcept;
   TARVEX_API void clearJournal() noexcept;
   TARVEX_API std::vector<tJournalEntry> journal();
   // One line per entry: "control task=_unnamedTask<0> action=start code=0".
   TARVEX_API std::vector<std::string> journalLines();
   // Entries of the operation (and, when given, of the action and of the task).
   TARVEX_API size_t countJournal(const char* operation, const char* action = nullptr, const char* task = nullptr);

   // ---- faults ----------------------------------------------------------

   enum class tFaultPoint
   {
      kAdd,       // MAPIAddChannelsToTask refuses the channel
      kVerify,    // verification of a task that holds the channel fails
      kReserve,   // reserving a task that holds the channel fails
   };

   // times 0: until the faults are cleared.
   TARVEX_API void refuseChannel(const char* channel, tFaultPoint point, int32_t code, uint32_t times = 0);
   // The next count reads (writes) of the task holding the channel fail.
   TARVEX_API void failReads(const char* channel, uint32_t count, int32_t code);
   TARVEX_API void failWrites(const char* channel, uint32_t count, int32_t code);
   // The next count starts of the task holding the channel (of any task when
   // channel is null or empty) fail.
   TARVEX_API void failNextStart(const char* channel, int32_t code, uint32_t count = 1);
   // getChannelAttributeList adds a value that differs from the others.
   TARVEX_API void makeAttributeDisagree(uint32_t identifier, bool disagree = true);
   // A task holding the channel has no reader (writer) while this is set.
   TARVEX_API void makeTaskLackReader(const char* channel, bool lack = true);
   TARVEX_API void makeTaskLackWriter(const char* channel, bool lack = true);
   // A task holding the channel takes its output channels in reverse task
   // order while this is set: its writer's channel list (request 2), its
   // writes and the read-back of digital outputs. Applied when the task's
   // channels change, so set it before adding them.
   TARVEX_API void reverseWriteOrder(const char* channel, bool reverse = true);
   TARVEX_API void clearFaults() noexcept;

   // ---- the system store ------------------------------------------------

   // Uses this store text (or file) as the system store; every call gives the
   // store a new change number. An invalid text makes opening it fail.
   TARVEX_API void replaceSystemStore(const char* jsonText);
   TARVEX_API void replaceSystemStoreFromFile(const char* path);
   // Back to the store the settings name (or the embedded one).
   TARVEX_API void restoreSystemStore() noexcept;
   // The embedded default store.
   TARVEX_API std::string defaultSystemStoreText();

   // Faults, journal, system store, settings and device values back to what
   // they were when the module was loaded, and a replay ended. Tasks that
   // exist stay.
   TARVEX_API void resetAll() noexcept;

   // ---- looking at the simulation ---------------------------------------

   TARVEX_API uint32_t liveTaskCount() noexcept;
   // The name of a task that holds the channel, "" when none does.
   TARVEX_API std::string taskOfChannel(const char* channel);
   // The state of the named task: "unverified", "verified", "reserved",
   // "committed" or "running"; "" when no such task lives.
   TARVEX_API std::string taskState(const char* taskName);
   // The task that has reserved the physical channel, "" when none has.
   TARVEX_API std::string reservationOwner(const char* physicalChannel);
   // What an analog output was last set to (0 before any write).
   TARVEX_API double analogOutputValue(const char* physicalChannel);
   // The line levels of a digital output (line k is bit k).
   TARVEX_API uint64_t digitalOutputLevels(const char* physicalChannel);
   // Whether a counter output generates pulses, and at what frequency (0 when not).
   TARVEX_API double generatedFrequency(const char* physicalChannel);
}
