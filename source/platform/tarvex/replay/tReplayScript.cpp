/*
 * Turns the recorded calls of one run into tasks and channels, and writes those channels as a JSON
 * store text. build() takes the calls over, bindTasks() follows the handles to find which task a
 * call belongs to, and deriveChannels() then walks those tasks and collects what their calls
 * reveal about type, line count, output type and device. Tasks, snapshots and creations refer to
 * calls by index into _calls, so the order of that vector must stay as it is after build().
 * storeText() and the lookups read the derived state without changing it.
 */
#include "platform/tarvex/replay/tReplayScript.h"

#include <nlohmann/json.hpp>

#include <map>
#include <numeric>

#include "platform/tarvex/nTarvexInternal.h"

namespace nTarvex
{
   namespace
   {
      // A call logged without a return value counts as succeeded, and so does a positive one: 0
      // and 5 pass, -209029 does not.
      bool succeeded(const tRecordedCall& call) noexcept { return !call.hasReturnValue || call.returnValue >= 0; }

      // The result is a view into the caller's text, so it must be copied before that text goes
      // away. A text of blanks alone gives an empty view.
      std::string_view trimmed(std::string_view text) noexcept
      {
         const size_t first = text.find_first_not_of(" \t");
         if (first == std::string_view::npos) return {};
         const size_t last = text.find_last_not_of(" \t");
         return text.substr(first, last - first + 1);
      }

      // A comma-separated list of channel names, as the framework splits it.
      std::vector<std::string> splitNames(const std::string& list)
      {
         std::vector<std::string> names;
         size_t start = 0;
         // The bound includes list.size() so that the part after the last comma gets its turn. The
         // last pass sets start to size + 1, which ends the loop. "a, ,b" gives "a" and "b", and
         // an empty list gives no names.
         while (start <= list.size())
         {
            size_t comma = list.find(',', start);
            if (comma == std::string::npos) comma = list.size();
            const std::string_view name = trimmed(std::string_view(list).substr(start, comma - start));
            if (!name.empty()) names.emplace_back(name);
            start = comma + 1;
         }
         return names;
      }

      // What the calls on one task show of its channels' type: a transfer or
      // an attribute of one type shows it; otherwise how the task was used
      // suggests one, the stronger suggestion winning.
      struct tEvidence
      {
         // 0 means that nothing has been shown or suggested yet.
         tChannelType type = 0;
         tChannelType guess = 0;
         int32_t guessRank = -1;

         // The first type shown stays; later calls on the same task do not change it.
         void add(tChannelType shown) noexcept
         {
            if (type == 0) type = shown;
         }
         // Equal ranks keep the earlier suggestion. The rank starts at -1 so that a suggestion of
         // rank 0 is still taken when it is the first.
         void suggest(tChannelType suggested, int32_t rank) noexcept
         {
            if (rank <= guessRank) return;
            guess = suggested;
            guessRank = rank;
         }
      };

      void addEvidence(const tRecordedCall& call, tEvidence& evidence) noexcept
      {
         // The call's return value plays no part here: a write that failed shows the type of its
         // task as much as one that worked.
         switch (call.kind)
         {
         case tCallKind::kReadAnalog: evidence.add(kChannelTypeAnalogInput); break;
         case tCallKind::kWriteAnalog: evidence.add(kChannelTypeAnalogOutput); break;
         case tCallKind::kReadCounter: evidence.add(kChannelTypeCounterInput); break;
         case tCallKind::kWriteCounterFrequency:
         case tCallKind::kWriteCounterTime:
         case tCallKind::kWriteCounterTicks:
         case tCallKind::kSetTimingType:
         case tCallKind::kSetSampleMode: evidence.add(kChannelTypeCounterOutput); break;
         case tCallKind::kWriteDigital: evidence.add(kChannelTypeDigitalOutput); break;
         case tCallKind::kGetAttribute:
            // Any attribute other than the three digital ones is taken as a sign of a counter
            // output, so a new getter for another channel type needs its own branch here.
            if (call.attribute == kAttributeDINumLines) evidence.add(kChannelTypeDigitalInput);
            else if (call.attribute == kAttributeDONumLines || call.attribute == kAttributeDOInvertLines)
               evidence.add(kChannelTypeDigitalOutput);
            else evidence.add(kChannelTypeCounterOutput);
            break;
         // Digital outputs are read back too; inputs and outputs alike are
         // read without a further sign.
         case tCallKind::kReadDigital: evidence.suggest(kChannelTypeDigitalInput, 3); break;
         case tCallKind::kSetChannelsToRead: evidence.suggest(kChannelTypeAnalogInput, 2); break;
         case tCallKind::kControl:
            // Outputs are only ever verified; inputs are started.
         {
            // The action is expected as the first number, so a control call must arrive with
            // numbers filled. A task that is both verified (rank 0) and started (rank 1) ends as
            // analog input, in whichever order the two calls came.
            const double action = call.parameters.numbers.front();
            if (action == double{kTaskActionStart}) evidence.suggest(kChannelTypeAnalogInput, 1);
            else if (action == double{kTaskActionVerify}) evidence.suggest(kChannelTypeAnalogOutput, 0);
         }
            break;
         default: break;
         }
      }

      // The counter output type that a call shows (0: none).
      int32_t outputTypeOf(const tRecordedCall& call) noexcept
      {
         switch (call.kind)
         {
         case tCallKind::kWriteCounterFrequency: return kCOOutputFrequency;
         case tCallKind::kWriteCounterTime: return kCOOutputTime;
         case tCallKind::kWriteCounterTicks: return kCOOutputTicks;
         case tCallKind::kGetAttribute:
            switch (call.attribute)
            {
            case kAttributeCOOutputType:
               // Here the type is in the answer and not in the kind of call, so a failed getter or
               // one without data shows nothing. The pulse attributes below show it by being asked
               // for at all.
               return succeeded(call) && !call.data.numbers.empty() ? static_cast<int32_t>(call.data.numbers.front()) : 0;
            case kAttributeCOPulseDutyCycle:
            case kAttributeCOPulseFrequency: return kCOOutputFrequency;
            case kAttributeCOPulseHighTime:
            case kAttributeCOPulseLowTime: return kCOOutputTime;
            case kAttributeCOPulseHighTicks:
            case kAttributeCOPulseLowTicks: return kCOOutputTicks;
            default: return 0;
            }
         default: return 0;
         }
      }

      const char* typeName(tChannelType type) noexcept
      {
         switch (type)
         {
         case kChannelTypeAnalogOutput: return "analogOutput";
         case kChannelTypeCounterInput: return "counterInput";
         case kChannelTypeCounterOutput: return "counterOutput";
         case kChannelTypeDigitalInput: return "digitalInput";
         case kChannelTypeDigitalOutput: return "digitalOutput";
         default: return "analogInput";
         }
      }

      const char* outputTypeName(int32_t outputType) noexcept
      {
         switch (outputType)
         {
         case kCOOutputFrequency: return "frequency";
         case kCOOutputTicks: return "ticks";
         case kCOOutputTime: return "time";
         // Null tells storeText() to leave the entry out, as happens for channels whose output
         // type is 0.
         default: return nullptr;
         }
      }

      bool isDigital(tChannelType type) noexcept
      {
         return type == kChannelTypeDigitalInput || type == kChannelTypeDigitalOutput;
      }

      // Lines of a digital channel whose transfers the log does not detail:
      // the eight that the one-byte summary of each channel covers.
      constexpr uint32_t kDefaultLines = 8;

      // The channels a catalogue listing asks about, one task each: the
      // channel added, at most one of the getters below, and the clearing.
      bool isCatalogueProbe(const tReplayScript& script, const tRecordedTask& task)
      {
         const auto& calls = script.calls();
         // The creating call is not in task.calls, because bindTasks() keeps it apart. That leaves
         // two calls for add and clear, or three with a getter between them.
         if (task.calls.size() < 2 || task.calls.size() > 3) return false;
         if (calls[task.calls.front()].kind != tCallKind::kAddChannels) return false;
         if (calls[task.calls.back()].kind != tCallKind::kClearTask) return false;
         if (task.calls.size() == 2) return true;
         const tRecordedCall& getter = calls[task.calls[1]];
         return getter.kind == tCallKind::kGetAttribute &&
                (getter.attribute == kAttributeCOOutputType || getter.attribute == kAttributeDINumLines ||
                 getter.attribute == kAttributeDONumLines);
      }

      // Disjoint sets over channel indices: a root is its own parent, and two channels are in one
      // group when find() gives the same root.
      struct tGroups
      {
         std::vector<uint32_t> parent;
         // Each step points x at its grandparent, which shortens the path for later searches. With
         // parents 0→1→2, find(0) sets parent[0] to 2 and returns 2.
         uint32_t find(uint32_t x)
         {
            while (parent[x] != x) x = parent[x] = parent[parent[x]];
            return x;
         }
         void join(uint32_t a, uint32_t b) { parent[find(a)] = find(b); }
      };
   }

   void tReplayScript::build(std::vector<tRecordedCall> calls)
   {
      _calls = std::move(calls);
      // Must come before deriveChannels(), which walks the tasks and their call lists built here.
      bindTasks();
      deriveChannels();
   }

   // The channels of the call's task at that point, including those the call itself added. Calls
   // outside any task get snapshot 0, the empty list. The index must be below the number of calls.
   const std::vector<std::string>& tReplayScript::channelsAtCall(size_t call) const noexcept
   {
      return _snapshots[_callSnapshots[call]];
   }

   // Null when no channel has the name. The pointer leads into _channels, so it does not survive
   // another build().
   const tDerivedChannel* tReplayScript::findChannel(std::u16string_view name) const noexcept
   {
      for (const tDerivedChannel& channel : _channels)
      {
         if (equalsIgnoringCase(channel.wideName.units(), name)) return &channel;
      }
      return nullptr;
   }

   std::string tReplayScript::deviceName(uint32_t device) { return "Replay Device " + std::to_string(device); }

   void tReplayScript::bindTasks()
   {
      // Maps each handle in use to its index in _tasks. Handles can be reused within a run, so the
      // handle alone does not identify a task.
      std::map<uint64_t, int32_t> live;
      _callTasks.assign(_calls.size(), -1);
      for (uint32_t i = 0; i < _calls.size(); ++i)
      {
         const tRecordedCall& call = _calls[i];
         if (call.kind == tCallKind::kCreateTask)
         {
            _creations.push_back(i);
            if (!succeeded(call) || call.createdHandle == 0)
            {
               // Keeps _creationTasks in step with _creations: entry n of one belongs to entry n
               // of the other, with -1 for a creation that gave no task.
               _creationTasks.push_back(-1);
               continue;
            }
            const auto task = static_cast<int32_t>(_tasks.size());
            _tasks.push_back(tRecordedTask{call.createdName, i, {}, 0});
            // Replaces an older task under the same handle, so that calls from here on go to the
            // new one.
            live[call.createdHandle] = task;
            _creationTasks.push_back(task);
            continue;
         }
         if (call.handle == 0)
         {
            _taskless.push_back(i);
            continue;
         }
         const auto found = live.find(call.handle);
         if (found == live.end())
         {
            // The handle belongs to no task created earlier in this run. The call keeps -1 in
            // _callTasks and is merely counted.
            ++_unbound;
            continue;
         }
         // Done before the handle is dropped below, so the clearing call is still part of its
         // task; isCatalogueProbe() relies on finding it last. For create(5), add(5), clear(5),
         // create(5), task 0 holds calls 1 and 2, and the last call opens task 1.
         _tasks[static_cast<size_t>(found->second)].calls.push_back(i);
         _callTasks[i] = found->second;
         // The handle may name a later task once this one is cleared.
         if (call.kind == tCallKind::kClearTask) live.erase(found);
      }
   }

   void tReplayScript::deriveChannels()
   {
      struct tFacts
      {
         std::string name;
         tCaseInsensitiveBasicString wideName;
         tChannelType type = 0;
         tChannelType guess = 0;
         uint32_t lines = 0;
         int32_t outputType = 0;
         int32_t probeOrder = -1;   // position among the channels catalogue listings asked about
      };
      std::vector<tFacts> facts;
      // Channel names compare without regard to case, as the store's do.
      auto factsOf = [&](const std::string& name) -> uint32_t {
         const tCaseInsensitiveBasicString wideName = wideOfUTF8(name);
         for (uint32_t i = 0; i < facts.size(); ++i)
         {
            if (facts[i].name == name || equalsIgnoringCase(facts[i].wideName.units(), wideName.units())) return i;
         }
         facts.push_back(tFacts{name, wideName});
         return static_cast<uint32_t>(facts.size() - 1);
      };

      // Snapshot 0 is the empty channel list, used for calls before a task's first successful add
      // and for calls without a task.
      _snapshots.assign(1, {});
      _callSnapshots.assign(_calls.size(), 0);
      std::vector<std::vector<uint32_t>> members(_tasks.size());
      int32_t probes = 0;
      // Tasks in the order of their creation, so that channels are met in
      // the order they first appear.
      for (size_t t = 0; t < _tasks.size(); ++t)
      {
         tRecordedTask& task = _tasks[t];
         std::vector<std::string> channels;
         std::vector<std::string> toRead;
         uint32_t snapshot = 0;
         tEvidence evidence;
         int32_t outputType = 0;
         struct tLines
         {
            const tRecordedCall* call;
            std::vector<std::string> order;
         };
         std::vector<tLines> transfers;
         for (uint32_t index : task.calls)
         {
            const tRecordedCall& call = _calls[index];
            if (call.kind == tCallKind::kAddChannels && succeeded(call))
            {
               for (const std::string& name : splitNames(call.parameters.text))
               {
                  const uint32_t channel = factsOf(name);
                  // A channel added twice to one task is listed once, at its first position.
                  if (std::find(members[t].begin(), members[t].end(), channel) == members[t].end())
                  {
                     members[t].push_back(channel);
                     channels.push_back(facts[channel].name);
                  }
               }
               _snapshots.push_back(channels);
               snapshot = static_cast<uint32_t>(_snapshots.size() - 1);
            }
            // Set after the add above, so that an adding call already sees its own channels.
            _callSnapshots[index] = snapshot;
            if (call.kind == tCallKind::kSetChannelsToRead && succeeded(call)) toRead = splitNames(call.parameters.text);

            addEvidence(call, evidence);
            // The last output type shown in the task wins, unlike the channel type, where the
            // first one does.
            if (const int32_t shownOutput = outputTypeOf(call); shownOutput != 0) outputType = shownOutput;

            const bool digitalTransfer = call.kind == tCallKind::kReadDigital || call.kind == tCallKind::kWriteDigital;
            if (digitalTransfer && !call.lineCounts.empty())
            {
               // Line counts come in buffer order, so they need the channel order in force at this
               // call. A read follows the channels selected for reading, if there are any; a write
               // covers all channels of the task. The list is copied because later calls may
               // change it.
               transfers.push_back({&call, call.kind == tCallKind::kReadDigital && !toRead.empty() ? toRead : channels});
            }
            // The answer does not name its channel, so it can be assigned only when the task holds
            // exactly one.
            if (call.kind == tCallKind::kGetAttribute && succeeded(call) && members[t].size() == 1 &&
                (call.attribute == kAttributeDINumLines || call.attribute == kAttributeDONumLines) &&
                !call.data.numbers.empty())
            {
               facts[members[t].front()].lines = static_cast<uint32_t>(call.data.numbers.front());
            }
         }
         task.type = evidence.type != 0 ? evidence.type : evidence.guess;

         for (uint32_t channel : members[t])
         {
            tFacts& fact = facts[channel];
            // The first task that shows a type settles it for the channel, and likewise for the
            // guess. The output type is overwritten by later tasks that show one.
            if (fact.type == 0) fact.type = evidence.type;
            if (fact.guess == 0) fact.guess = evidence.guess;
            if (outputType != 0) fact.outputType = outputType;
         }
         for (const tLines& transfer : transfers)
         {
            for (size_t i = 0; i < transfer.order.size() && i < transfer.call->lineCounts.size(); ++i)
            {
               // Applied after the task's getters, so a count seen in a transfer replaces one that
               // was asked for. With order {a, b} and counts {8, 4}, a gets 8 lines and b gets 4;
               // surplus names or counts are ignored.
               facts[factsOf(transfer.order[i])].lines = transfer.call->lineCounts[i];
            }
         }
         if (isCatalogueProbe(*this, task) && members[t].size() == 1 && facts[members[t].front()].probeOrder < 0)
         {
            // The first listing that asks about a channel fixes its place; repeated listings leave
            // it alone.
            facts[members[t].front()].probeOrder = probes++;
         }
      }

      // One device for each group of channels that shared a task.
      tGroups groups;
      // Sized only now, because factsOf() can still add channels while the tasks are walked.
      groups.parent.resize(facts.size());
      std::iota(groups.parent.begin(), groups.parent.end(), 0u);
      for (const std::vector<uint32_t>& held : members)
      {
         for (size_t i = 1; i < held.size(); ++i) groups.join(held[0], held[i]);
      }
      std::map<uint32_t, uint32_t> deviceOfGroup;

      std::vector<uint32_t> order(facts.size());
      std::iota(order.begin(), order.end(), 0u);
      // Probed channels come first, in the order they were asked about. The others compare as
      // equal, and the stable sort keeps them in order of first appearance. Probe orders -1, 1,
      // -1, 0 give the channel order 3, 1, 0, 2.
      std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
         const bool probedA = facts[a].probeOrder >= 0;
         const bool probedB = facts[b].probeOrder >= 0;
         if (probedA != probedB) return probedA;
         if (probedA) return facts[a].probeOrder < facts[b].probeOrder;
         return false;
      });
      _channels.clear();
      for (uint32_t index : order)
      {
         const tFacts& fact = facts[index];
         tDerivedChannel channel;
         channel.name = fact.name;
         channel.wideName = fact.wideName;
         channel.type = fact.type != 0 ? fact.type : (fact.guess != 0 ? fact.guess : kChannelTypeAnalogInput);
         // Also true when there was not even a guess and analog input was filled in.
         channel.typeGuessed = fact.type == 0;
         // A recorded count of 0 is treated as unknown and becomes 8. Channels that are not
         // digital carry 0, which storeText() takes as a sign to omit the entry.
         channel.lines = isDigital(channel.type) ? (fact.lines != 0 ? fact.lines : kDefaultLines) : 0;
         channel.outputType = channel.type == kChannelTypeCounterOutput ? fact.outputType : 0;
         // The number is worked out before the insertion and dropped if the group already has one.
         // Groups met in the order A, B, A give devices 1, 2, 1, so the numbers run from 1 without
         // gaps.
         const auto [entry, added] =
            deviceOfGroup.emplace(groups.find(index), static_cast<uint32_t>(deviceOfGroup.size() + 1));
         channel.device = entry->second;
         _channels.push_back(std::move(channel));
      }
      _deviceCount = static_cast<uint32_t>(deviceOfGroup.size());
   }

   std::string tReplayScript::storeText() const
   {
      nlohmann::ordered_json objects = nlohmann::ordered_json::array();
      // Starts at 1 to match the numbers deriveChannels() gave out. Both lists take their names
      // from deviceName(), so each channel's "device" matches an object's "name".
      for (uint32_t device = 1; device <= _deviceCount; ++device)
      {
         objects.push_back({{"class", "device"},
                            {"name", deviceName(device)},
                            {"productType", "Device of a replayed capture log"}});
      }
      nlohmann::ordered_json channels = nlohmann::ordered_json::array();
      for (const tDerivedChannel& channel : _channels)
      {
         nlohmann::ordered_json entry{
            {"name", channel.name}, {"type", typeName(channel.type)}, {"device", deviceName(channel.device)}};
         if (channel.lines != 0) entry["lines"] = channel.lines;
         if (const char* outputType = outputTypeName(channel.outputType)) entry["outputType"] = outputType;
         channels.push_back(std::move(entry));
      }
      nlohmann::ordered_json store{{"format", "tarvex-store"}, {"version", 1}, {"objects", std::move(objects)},
                                   {"channels", std::move(channels)}};
      // Indents by two spaces, with keys in the order they were added. nlohmann's dump() throws on
      // strings that are not valid UTF-8, so channel names have to be valid.
      return store.dump(2);
   }
}
