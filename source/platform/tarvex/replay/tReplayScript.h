// tReplayScript: what a replay follows, made from the calls of one run of a
// capture log. Task handles differ from run to run, so the calls are sorted
// onto the tasks by creation: the n-th task a replay creates stands for the
// n-th task the run created, and a call belongs to the task whose handle it
// names, from that task's creation until its clearing (a later task may get
// the same handle). Calls that name no task (a null handle) form a queue of
// their own, and calls on handles the run did not create cannot be replayed.
//
// The script also derives the devices and channels that the log names: each
// channel's type from the calls made on the tasks that held it (reads and
// writes, the attributes asked for, and as a last resort how the task was
// started), its lines from the digital transfers, its output type from the
// counter writes and getters, and one device for each group of channels
// that shared a task. storeText() writes them as a configuration store.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/tarvex/replay/tReplayLog.h"
#include "qvsrvru/tarvex/nTarvexTypes.h"

namespace nTarvex
{
   struct tRecordedTask
   {
      std::string name;              // the name the run gave the task
      uint32_t creation = 0;         // its creation call (index into calls())
      std::vector<uint32_t> calls;   // its other calls, in order (indices into calls())
      tChannelType type = 0;         // the channel type derived for its channels (0: unknown)
   };

   struct tDerivedChannel
   {
      std::string name;
      tCaseInsensitiveBasicString wideName;
      tChannelType type = 0;
      uint32_t lines = 0;           // digital channels; 0 when the log does not tell
      int32_t outputType = 0;       // counter outputs (kCOOutput*); 0 when the log does not tell
      uint32_t device = 0;          // numbers the devices from 1
      bool typeGuessed = false;     // the calls did not show the type; it was guessed
   };

   class tReplayScript
   {
   public:
      // Takes the calls of a run (ordered by seq). Throws std::bad_alloc.
      void build(std::vector<tRecordedCall> calls);

      const std::vector<tRecordedCall>& calls() const noexcept { return _calls; }
      // The creation calls, in order, and the task each made (-1: it failed).
      const std::vector<uint32_t>& creations() const noexcept { return _creations; }
      int32_t taskOfCreation(size_t creation) const noexcept { return _creationTasks[creation]; }
      const std::vector<uint32_t>& tasklessCalls() const noexcept { return _taskless; }
      const std::vector<tRecordedTask>& tasks() const noexcept { return _tasks; }
      // The task a call belongs to (-1: none), and the channels that task
      // held when the call was made, in task order.
      int32_t taskOfCall(size_t call) const noexcept { return _callTasks[call]; }
      const std::vector<std::string>& channelsAtCall(size_t call) const noexcept;
      uint32_t unboundCalls() const noexcept { return _unbound; }

      // Store order: the channels that catalogue listings asked about, in
      // the order they were asked, then the others as they first appear.
      const std::vector<tDerivedChannel>& channels() const noexcept { return _channels; }
      const tDerivedChannel* findChannel(std::u16string_view name) const noexcept;
      uint32_t deviceCount() const noexcept { return _deviceCount; }
      static std::string deviceName(uint32_t device);
      // The configuration store of the channels. Throws std::bad_alloc.
      std::string storeText() const;

   private:
      void bindTasks();
      void deriveChannels();

      std::vector<tRecordedCall> _calls;
      std::vector<uint32_t> _creations;
      std::vector<int32_t> _creationTasks;
      std::vector<uint32_t> _taskless;
      std::vector<tRecordedTask> _tasks;
      std::vector<int32_t> _callTasks;
      std::vector<uint32_t> _callSnapshots;              // per call: index into _snapshots
      std::vector<std::vector<std::string>> _snapshots;  // channel lists of tasks as they changed
      uint32_t _unbound = 0;
      std::vector<tDerivedChannel> _channels;
      uint32_t _deviceCount = 0;
   };
}
