/*
 * Turns a recorded list of driver calls into host actions, sorted by where in the recording each
 * has to start. The constructor does the work in passes: it groups the calls by task and notes the
 * creations, finds the runs of catalogue probes, then walks the calls again to plan additions,
 * writes and read-backs. Telling probes from ordinary tasks needs the finished grouping, so the
 * first pass must end before the others begin. Digital writes are compared with line states kept
 * from earlier writes, so they must be planned in recorded order. Afterwards the plan is only
 * read, and onlyReleaseLeft measures a replay's progress against the same grouping.
 */
#include "tReplayPlan.h"

#include <algorithm>

namespace nQVReplay
{
   namespace
   {
      using nTarvex::nReplay::tCall;
      using namespace nQVSRVR100;

      bool is(const tCall& call, const char* function) { return call.function == function; }

      // The action is the first logged value. A control call logged without values matches no
      // action, and the empty test must come before front().
      bool isControl(const tCall& call, uint32_t action)
      {
         return is(call, "TarvexTaskControl") && !call.values.empty() && call.values.front() == action;
      }

      // planWrite has a branch for each analog and counter name and takes whatever remains as a
      // digital write, so a name added here needs its own branch there.
      bool isWrite(const tCall& call)
      {
         return is(call, "TarvexWriteAnalogNChan1Samp1DF64") || is(call, "TarvexWriteDigitalU8") ||
                is(call, "TarvexWriteCtrFreqScalar") || is(call, "TarvexWriteCtrTimeScalar") ||
                is(call, "TarvexWriteCtrTicksScalar");
      }

      // Splits at commas, trims blanks and drops empty names. For "a, b," the pieces are "a", " b"
      // and "", which gives a and b. Without a further comma, find returns npos and min turns it
      // into the list's size, so start ends one past the size and the loop stops.
      std::vector<std::string> namesOf(const std::string& list)
      {
         std::vector<std::string> names;
         size_t start = 0;
         while (start <= list.size())
         {
            const size_t comma = std::min(list.find(',', start), list.size());
            std::string name = list.substr(start, comma - start);
            name.erase(0, name.find_first_not_of(" \t"));
            name.erase(name.find_last_not_of(" \t") + 1);
            if (!name.empty()) names.push_back(name);
            start = comma + 1;
         }
         return names;
      }

      // An action anchored at the call, on the task's first channel.
      tAction actionAt(const tCall& call, tActionKind kind)
      {
         // The caller must have checked that the call has channels, because front() of an empty
         // vector is undefined.
         tAction action;
         action.kind = kind;
         action.task = call.task;
         action.position = call.position;
         action.seq = call.seq;
         action.channel = call.channels.front();
         return action;
      }

      // Calls that come with the addition of a channel: the stop and
      // unreserve before it, and the additions and verifications of the
      // channels added with it.
      bool belongsToAddition(const tCall& call)
      {
         return is(call, "TarvexAddGlobalChansToTask") || isControl(call, 1) || isControl(call, 5) ||
                isControl(call, 2);
      }
   }

   tReplayPlan::tReplayPlan(std::vector<tCall> calls, std::vector<nTarvex::nReplay::tChannel> channels)
      : _calls(std::move(calls)), _channels(std::move(channels))
   {
      for (size_t i = 0; i < _calls.size(); ++i)
      {
         const tCall& call = _calls[i];
         if (call.task >= 0)
         {
            // Grows only when the handle lies past the end; an unconditional resize would cut off
            // the call lists of higher tasks.
            if (static_cast<size_t>(call.task) >= _tasks.size()) _tasks.resize(static_cast<size_t>(call.task) + 1);
            _tasks[static_cast<size_t>(call.task)].push_back(i);
         }
         if (is(call, "TarvexCreateTask"))
         {
            _creations.push_back(i);
            // A created task may have no calls of its own. It still needs an entry, since
            // isCatalogueProbe indexes _tasks with createdTask in the next pass.
            if (call.createdTask >= 0 && static_cast<size_t>(call.createdTask) >= _tasks.size())
            {
               _tasks.resize(static_cast<size_t>(call.createdTask) + 1);
            }
         }
      }
      // One entry per task, sized once _tasks has stopped growing, because planWrite indexes it by
      // task without a check.
      _lines.resize(_tasks.size());

      bool listing = false;   // within a run of catalogue probes
      for (size_t creation = 0; creation < _creations.size(); ++creation)
      {
         const tCall& call = _calls[_creations[creation]];
         const bool probe = call.createdTask >= 0 && isCatalogueProbe(static_cast<size_t>(call.createdTask));
         // Only the first probe of a run makes an action. Creations of probe, probe, ordinary
         // task, probe give two listings, at positions 0 and 3.
         if (probe && !listing)
         {
            tAction action;
            action.kind = tActionKind::kListCatalogue;
            action.position = static_cast<uint32_t>(creation);
            action.seq = call.seq;
            _actions.push_back(action);
         }
         // A creation that gave no task neither ends a run nor starts one.
         if (call.createdTask >= 0) listing = probe;
      }
      for (const tCall& call : _calls)
      {
         // The additions on probe tasks belong to a listing already planned above; without this
         // test each listed channel would also become an added item.
         if (call.task < 0 || isCatalogueProbe(static_cast<size_t>(call.task))) continue;
         if (is(call, "TarvexAddGlobalChansToTask"))
         {
            for (const std::string& name : namesOf(call.text))
            {
               // The list is shared by all tasks, so a channel added again later, on the same or
               // another task, makes no second action.
               if (std::find(_added.begin(), _added.end(), name) != _added.end()) continue;
               _added.push_back(name);
               // Several names in one call get the same anchor; their order in the text survives
               // because the sort below is stable.
               tAction action = anchorOfAddition(static_cast<size_t>(call.task), call.position);
               action.kind = tActionKind::kAddItem;
               action.channel = name;
               action.dataType = dataTypeOf(name);
               _actions.push_back(action);
            }
         }
         else if (isWrite(call))
         {
            planWrite(call);
         }
         else if (is(call, "TarvexGetDOInvertLines") && !call.channels.empty())
         {
            tAction action = actionAt(call, tActionKind::kReadBack);
            action.dataType = dataTypeOf(action.channel);
            _actions.push_back(action);
         }
      }
      // An addition's anchor can lie well before the call that revealed it, so the actions are not
      // yet in order of seq. Stability keeps actions with equal seq in the order they were
      // planned.
      std::stable_sort(_actions.begin(), _actions.end(),
                       [](const tAction& a, const tAction& b) { return a.seq < b.seq; });
   }

   // A catalogue listing asks about each channel on a task of its own: the
   // channel added, at most one getter, and the clearing.
   bool tReplayPlan::isCatalogueProbe(size_t task) const
   {
      // A probe has two or three calls: the addition first, the clearing last and, with three, one
      // of the getters below between them. A longer task counts as ordinary even if it starts and
      // ends the same way.
      const std::vector<size_t>& calls = _tasks[task];
      if (calls.size() < 2 || calls.size() > 3) return false;
      if (!is(_calls[calls.front()], "TarvexAddGlobalChansToTask") || !is(_calls[calls.back()], "TarvexClearTask"))
      {
         return false;
      }
      if (calls.size() == 2) return true;
      const tCall& getter = _calls[calls[1]];
      return is(getter, "TarvexGetCOOutputType") || is(getter, "TarvexGetDINumLines") ||
             is(getter, "TarvexGetDONumLines");
   }

   // The position must be the index of the addition in the task's own call list. The walk back
   // stops at the first call that is not part of an addition: with add, write, stop, unreserve,
   // add and position 4, it stops after the write and the anchor is 2, the stop.
   tAction tReplayPlan::anchorOfAddition(size_t task, uint32_t position) const
   {
      const std::vector<size_t>& calls = _tasks[task];
      uint32_t first = position;
      while (first > 0 && belongsToAddition(_calls[calls[first - 1]])) --first;
      tAction anchor;
      // Reaching 0 means that nothing but addition calls came before, so the creation itself
      // belongs to the action and the anchor moves to the creation queue, with task left at -1.
      if (first > 0)
      {
         anchor.task = static_cast<int32_t>(task);
         anchor.position = first;
         anchor.seq = _calls[calls[first]].seq;
         return anchor;
      }
      // From the task's creation on; a task created just before for the same
      // channel (the manager's own task, when the channel's configuration is
      // read on a task of its own) is made by the same addition.
      size_t creation = 0;
      while (creation < _creations.size() && _calls[_creations[creation]].createdTask != static_cast<int32_t>(task))
      {
         ++creation;
      }
      const std::vector<std::string> channels = namesOf(_calls[calls[position]].text);
      // Steps back over each directly preceding creation whose task, after leading control calls 1
      // and 5, adds exactly the same names in the same order. A creation without a task, or a task
      // that differs, ends the walk.
      while (creation > 0)
      {
         const int32_t before = _calls[_creations[creation - 1]].createdTask;
         if (before < 0) break;
         const std::vector<size_t>& earlier = _tasks[static_cast<size_t>(before)];
         size_t add = 0;
         while (add < earlier.size() && (isControl(_calls[earlier[add]], 1) || isControl(_calls[earlier[add]], 5))) ++add;
         if (add == earlier.size() || !is(_calls[earlier[add]], "TarvexAddGlobalChansToTask") ||
             namesOf(_calls[earlier[add]].text) != channels)
         {
            break;
         }
         --creation;
      }
      anchor.position = static_cast<uint32_t>(creation);
      anchor.seq = creation < _creations.size() ? _calls[_creations[creation]].seq : 0;
      return anchor;
   }

   void tReplayPlan::planWrite(const tCall& call)
   {
      // Without a channel there is no item to write, and actionAt below relies on there being one.
      if (call.channels.empty()) return;
      tAction action = actionAt(call, tActionKind::kWrite);
      const std::vector<double>& v = call.values;
      if (is(call, "TarvexWriteAnalogNChan1Samp1DF64"))
      {
         if (v.empty()) return;
         action.values = {v.front()};
      }
      else if (is(call, "TarvexWriteCtrFreqScalar"))
      {
         // The log has the frequency first; the item, the duty cycle.
         if (v.size() < 2) return;
         action.values = {v[1], v[0]};
      }
      else if (is(call, "TarvexWriteCtrTimeScalar") || is(call, "TarvexWriteCtrTicksScalar"))
      {
         // Time and tick pairs keep the order of the log, unlike the frequency pair above.
         if (v.size() < 2) return;
         action.values = {v[0], v[1]};
      }
      else
      {
         // A digital write carries every channel of the task; the item
         // written is the one whose lines changed.
         std::vector<std::vector<uint8_t>>& held = _lines[static_cast<size_t>(call.task)];
         // States are held by the channel's index in the task, not by its name. Resizing keeps the
         // earlier ones and gives added channels an empty state, filled with zeros below.
         held.resize(call.channels.size());
         size_t offset = 0;
         size_t written = 0;
         bool found = false;
         for (size_t i = 0; i < call.channels.size(); ++i)
         {
            std::vector<uint8_t> lines;
            if (i < call.lineCounts.size())
            {
               const size_t count = call.lineCounts[i];
               for (size_t line = 0; line < count && offset + line < call.lines.size(); ++line)
               {
                  lines.push_back(call.lines[offset + line]);
               }
               offset += count;
            }
            else if (i < call.lines.size())
            {
               // An older log: the summary of the first eight lines.
               const std::string& name = call.channels[i];
               const auto channel = std::find_if(_channels.begin(), _channels.end(),
                                                 [&](const auto& c) { return c.name == name; });
               const uint32_t count = channel != _channels.end() ? std::min<uint32_t>(channel->lines, 8) : 8;
               // Bit 0 is the first line: a summary of 5 for a channel of three lines gives 1,0,1.
               // A channel that is not in the list is taken to have eight.
               for (uint32_t line = 0; line < count; ++line) lines.push_back((call.lines[i] >> line) & 1u);
            }
            // Until written, a channel holds zeros.
            if (held[i].empty()) held[i].assign(lines.size(), 0);
            // The first channel that differs names the write, but the loop goes on, since the
            // states of the later channels must be updated too. If nothing differs, written stays
            // 0 and the write goes to the first channel.
            if (!found && lines != held[i])
            {
               found = true;
               written = i;
            }
            held[i] = lines;
         }
         action.channel = call.channels[written];
         for (uint8_t line : held[written]) action.values.push_back(line);
      }
      action.dataType = dataTypeOf(action.channel);
      _actions.push_back(action);
   }

   // A channel missing from the list gets the F64 type. A digital channel is an array of booleans
   // from two lines up, and a counter output that is neither frequency nor ticks is taken as pulse
   // time.
   tItemDataType tReplayPlan::dataTypeOf(const std::string& channel) const
   {
      const auto found =
         std::find_if(_channels.begin(), _channels.end(), [&](const auto& c) { return c.name == channel; });
      if (found == _channels.end()) return kItemDataTypeF64;
      switch (found->type)
      {
      case nTarvex::kChannelTypeCounterOutput:
         if (found->outputType == nTarvex::kCOOutputFrequency) return kItemDataTypePulseFrequencyF64;
         if (found->outputType == nTarvex::kCOOutputTicks) return kItemDataType1DU32;
         return kItemDataTypePulseTimeF64;
      case nTarvex::kChannelTypeDigitalInput:
      case nTarvex::kChannelTypeDigitalOutput: return found->lines > 1 ? kItemDataType1DBool : kItemDataTypeBool;
      default: return kItemDataTypeF64;
      }
   }

   // False while a creation is still to come. A task beyond the end of nextPositions counts as not
   // started, so all its calls are checked; a task with no calls left passes.
   bool tReplayPlan::onlyReleaseLeft(const std::vector<uint32_t>& nextPositions, uint32_t nextCreation) const
   {
      if (nextCreation < _creations.size()) return false;
      for (size_t task = 0; task < _tasks.size(); ++task)
      {
         const uint32_t next = task < nextPositions.size() ? nextPositions[task] : 0;
         for (size_t i = next; i < _tasks[task].size(); ++i)
         {
            const tCall& call = _calls[_tasks[task][i]];
            if (!isControl(call, 1) && !is(call, "TarvexClearTask")) return false;
         }
      }
      return true;
   }
}
