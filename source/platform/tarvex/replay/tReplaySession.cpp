/*
 * Answers a program's task calls from a recorded run instead of from a device. Each task function
 * turns the call made into a tMadeCall, picks the queue of recorded calls its task follows, and
 * lets match() find the entry that fits. The session then delivers the recorded data and answer()
 * puts the recorded code into the status. Calls that do not fit become divergences, which in
 * strict mode stop the replay. One mutex guards the tasks, cursors and counts, and the private
 * helpers expect their caller to hold it.
 */
#include "platform/tarvex/replay/tReplaySession.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "qvsrvru/tarvex/nTarvexDiagnostics.h"

namespace nTarvex
{
   // Starts out null, so nothing is answered from a log until a session is put here.
   std::atomic<tReplaySession*> tReplaySession::gActive{nullptr};

   namespace
   {
      // How far ahead a call that does not fit the expected one is looked
      // for, before it counts as a call the log does not have.
      constexpr size_t kLookahead = 16;
      // Bounds the memory of a replay that has lost its place; divergences past the hundredth are
      // still counted but their details are dropped.
      constexpr size_t kKeptDivergences = 100;
      // The replay's raw buffer: one slot per channel, room for a pulse pair.
      constexpr uint32_t kSlotBytes = 16;

      // Queues hold pointers to their call list, so the empty list needs an object that outlives
      // each tQueue.
      const std::vector<uint32_t> kNoCalls;

      // Negative codes are failures. Positive ones are warnings and count as success, as does a
      // call for which the log kept no return value.
      bool succeeded(const tRecordedCall& call) noexcept { return !call.hasReturnValue || call.returnValue >= 0; }

      // The text the code was recorded with, taken out of the extended error
      // information: "<text of the code>\n<text>\nTask Name: <name>\nStatus
      // Code: <code>". Text of another shape (an edited log) is taken whole.
      std::string recordedText(const tRecordedCall& call)
      {
         // The lines are views into call.extendedErrorInfo, so they are only good while the call
         // is unchanged.
         std::vector<std::string_view> lines;
         std::string_view text = call.extendedErrorInfo;
         while (true)
         {
            // At the last line find() gives npos, and substr(0, npos) then takes all the rest.
            const size_t end = text.find('\n');
            lines.push_back(text.substr(0, end));
            if (end == std::string_view::npos) break;
            text.remove_prefix(end + 1);
         }
         auto startsWith = [](std::string_view line, std::string_view prefix) {
            return line.substr(0, prefix.size()) == prefix;
         };
         // Two lines are the least that the steps below can take apart: one is popped from the end
         // and one erased from the front. A text that ends in a newline has an empty last line and
         // so is returned whole.
         if (lines.size() < 2 || !startsWith(lines.back(), "Status Code: ")) return call.extendedErrorInfo;
         lines.pop_back();
         lines.erase(lines.begin());
         // The task line is optional. "A\nB\nTask Name: t\nStatus Code: -5" gives "B", while
         // "A\nStatus Code: -5" leaves no lines and gives an empty string, which answer() passes
         // on as a null text.
         if (!lines.empty() && startsWith(lines.back(), "Task Name: ")) lines.pop_back();
         std::string recorded;
         for (std::string_view line : lines)
         {
            if (!recorded.empty()) recorded += '\n';
            recorded += line;
         }
         return recorded;
      }

      // The names of a comma-separated list, trimmed, as the framework takes them.
      std::vector<std::u16string_view> namesOf(std::u16string_view list)
      {
         // The names are views into the list, so the caller must keep the list's string alive.
         // Empty names between commas are kept, so that positions still count: "a, b,,c" gives
         // "a", "b", "" and "c". A trailing comma adds no name, and an empty list gives none.
         std::vector<std::u16string_view> names;
         while (!list.empty())
         {
            // Without a further comma find() gives npos; the minimum turns that into the end of
            // the list.
            const size_t comma = std::min(list.find(u','), list.size());
            std::u16string_view name = list.substr(0, comma);
            // The last name has no comma after it, so the step past the comma is limited to what
            // is left.
            list.remove_prefix(std::min(list.size(), comma + 1));
            while (!name.empty() && (name.front() == u' ' || name.front() == u'\t')) name.remove_prefix(1);
            while (!name.empty() && (name.back() == u' ' || name.back() == u'\t')) name.remove_suffix(1);
            names.push_back(name);
         }
         return names;
      }

      // Sets fits to false for a kind that has no recorded counterpart; the kind returned is then
      // only a filler and must not be used.
      tCallKind readKindOf(uint32_t kind, bool& fits) noexcept
      {
         fits = true;
         switch (kind)
         {
         case kTransferKindCounter: return tCallKind::kReadCounter;
         case kTransferKindDigital: return tCallKind::kReadDigital;
         case kTransferKindAnalog: return tCallKind::kReadAnalog;
         default: fits = false; return tCallKind::kReadAnalog;
         }
      }

      // A write is told apart by its format as well as its kind, since the three counter writes
      // differ only in the format of their pair. As with reads, the result means something only
      // when fits is true.
      tCallKind writeKindOf(uint32_t kind, tScaledDataFormat format, bool& fits) noexcept
      {
         fits = true;
         if (kind == kTransferKindAnalog && format == kScaledFormatF64) return tCallKind::kWriteAnalog;
         if (kind == kTransferKindDigital && format == kScaledFormatDigitalLineBytes) return tCallKind::kWriteDigital;
         if (kind == kTransferKindCounter)
         {
            if (format == kScaledFormatCounterDutyCycleFrequency) return tCallKind::kWriteCounterFrequency;
            if (format == kScaledFormatCounterHighLowTime) return tCallKind::kWriteCounterTime;
            if (format == kScaledFormatCounterHighLowTicks) return tCallKind::kWriteCounterTicks;
         }
         fits = false;
         return tCallKind::kWriteAnalog;
      }

      // Moves one sample of one channel between the replay's raw slot and
      // the caller's buffer: an F64, line bytes (the slot holds line k in
      // bit k), or a pulse pair.
      class tReplayScaler final : public iScaler
      {
      public:
         // index selects the channel's slot in the raw buffer, lines bounds the line bytes, and
         // output gives the direction: true copies from the caller to the slot, false from the
         // slot to the caller.
         tReplayScaler(uint32_t index, uint32_t lines, bool output) noexcept
            : _index(index), _lines(lines), _output(output)
         {
         }

         // Bytes one sample takes in the caller's buffer: two doubles make 16, and two 32-bit tick
         // counts make 8. An unknown format has width 0, so scaleSamples() copies nothing for it.
         uint32_t getScaledWidth(tScaledDataFormat format, tStatus2&) override
         {
            switch (format)
            {
            case kScaledFormatF64: return 8;
            case kScaledFormatDigitalLineBytes: return _lines;
            case kScaledFormatCounterDutyCycleFrequency:
            case kScaledFormatCounterHighLowTime: return 16;
            case kScaledFormatCounterHighLowTicks: return 8;
            default: return 0;
            }
         }

         // Called back by the strategy while tTransfer::run() is in scale(). It works in both
         // directions, so raw is the source for a read and the target for a write.
         void scaleSamples(void* scaled, uint32_t scaledStride, void* raw, const tRawLayout& layout, uint32_t,
                           uint32_t sampleCount, tScaledDataFormat format, tStatus2& status) override
         {
            const uint32_t width = getScaledWidth(format, status);
            for (uint32_t sample = 0; sample < sampleCount; ++sample)
            {
               // With 16-byte slots, channel 2 of sample 0 starts at byte 32. Both addresses are
               // computed from the strides handed in, not from the width.
               uint8_t* slot = static_cast<uint8_t*>(raw) + size_t{sample} * layout.bytesPerSample +
                               size_t{_index} * layout.bytesPerChannel;
               uint8_t* place = static_cast<uint8_t*>(scaled) + size_t{sample} * scaledStride;
               // Numbers and pairs have the same bytes on both sides and are copied as they are;
               // memcpy() makes no demand on the alignment of either buffer.
               if (format != kScaledFormatDigitalLineBytes)
               {
                  if (_output) std::memcpy(slot, place, width);
                  else std::memcpy(place, slot, width);
                  continue;
               }
               uint64_t levels = 0;
               // A write adds its bits to what the slot holds, so it depends on tTransfer having
               // zeroed the buffer; a line that is low sets nothing.
               std::memcpy(&levels, slot, sizeof levels);
               // The bound of 64 keeps the shifts within the width of levels; shifting a 64-bit
               // value by 64 or more is undefined.
               for (uint32_t line = 0; line < _lines && line < 64; ++line)
               {
                  if (_output)
                  {
                     if (place[line] != 0) levels |= uint64_t{1} << line;
                  }
                  else
                  {
                     place[line] = static_cast<uint8_t>((levels >> line) & 1u);
                  }
               }
               if (_output) std::memcpy(slot, &levels, sizeof levels);
            }
         }

      private:
         uint32_t _index;
         uint32_t _lines;
         bool _output;
      };

      // One transfer's raw buffer, identifiers and scalers.
      struct tTransfer
      {
         // One sample for all channels, kSlotBytes each: filled before run() for a read, looked at
         // after run() for a write.
         std::vector<uint8_t> raw;
         nPAL::tVector<uint32_t> ids;
         // Owns the scalers that the scalers list refers to by address, so it must not grow once
         // those addresses are taken.
         std::vector<tReplayScaler> scalerObjects;
         nPAL::tVector<tScaler> scalers;
         tRawLayout layout;

         // lines: the line count of each channel (0 for other channels).
         tTransfer(const std::vector<uint32_t>& lines, bool output)
         {
            // Sets up everything run() hands to the strategy. Channels get the identifiers 0, 1, 2
            // and so on, the same numbers that index their slots.
            const auto count = static_cast<uint32_t>(lines.size());
            raw.assign(size_t{count} * kSlotBytes, 0);
            scalerObjects.reserve(count);
            for (uint32_t i = 0; i < count; ++i)
            {
               ids.push_back(i);
               scalerObjects.emplace_back(i, lines[i], output);
            }
            // Done in a second pass, when scalerObjects is complete and its elements no longer
            // move.
            for (tReplayScaler& scaler : scalerObjects) scalers.push_back(tScaler{&scaler});
            layout.channelCount = count;
            layout.bytesPerChannel = kSlotBytes;
            layout.bytesPerSample = count * kSlotBytes;
         }

         // Has the strategy move exactly one sample. The identifiers and scalers must be set
         // before scale(), which uses them to reach the slots; endScaling() closes the same
         // one-sample transfer.
         void run(iScalingStrategy& strategy, tStatus2& status)
         {
            strategy.setChannelIDVtr(ids, status);
            strategy.setScalerVtr(scalers, status);
            strategy.scale(0, 0, 1, raw.data(), layout, status);
            strategy.endScaling(0, 1, status);
         }

         // The index is not checked; it must be below the number of line counts the transfer was
         // made with.
         uint8_t* slot(size_t index) noexcept { return raw.data() + index * kSlotBytes; }
      };

      // The line counts a strategy declared, where it declared them, else
      // those of the channels: a scaler never writes past the caller's buffer.
      std::vector<uint32_t> linesOf(const std::vector<const tReplayChannel*>& channels, const iScalingStrategy& strategy)
      {
         std::vector<uint32_t> lines;
         const tScalingStrategy* base = strategy.getFrameworkStrategy();
         const nPAL::tVector<uint32_t>* declared = base != nullptr ? base->getLinesPerChannel() : nullptr;
         for (size_t i = 0; i < channels.size(); ++i)
         {
            uint32_t count = channels[i]->lines;
            // The smaller count wins: a channel of 8 lines declared with 4 moves 4, and one of 4
            // declared with 8 also moves 4. A channel past the end of the declared list moves
            // none.
            if (declared != nullptr) count = i < declared->size() ? std::min(count, (*declared)[i]) : 0;
            lines.push_back(count);
         }
         return lines;
      }
   }

   // Lets an attribute report its value without knowing the session. committed() locks the
   // session's mutex, which is not recursive, so this must not be called while the same thread
   // holds it.
   void reportCommittedAttribute(tReplayTask& task, const tAttributeBase& attribute, tStatus2& status)
   {
      task.session().committed(task, attribute, status);
   }

   tReplaySession::tReplaySession(tReplayScript script, const tRunRecord& record, int32_t run, bool strict)
      : _script(std::move(script)), _record(record), _run(run), _strict(strict)
   {
      // Every recorded task gets its own cursor, so calls on different tasks may interleave
      // differently from the recorded run without counting as divergences.
      _taskCursors.assign(_script.tasks().size(), 0);
   }

   // The session owns its tasks; those the program never cleared are deleted here, and their
   // handles are dead from then on.
   tReplaySession::~tReplaySession()
   {
      for (tReplayTask* task : _tasks) delete task;
   }

   // Finds the session that should answer for a handle. A null handle goes to whichever session is
   // active, because the log may hold calls without a task; any other handle must be one this
   // session created, or the result is null.
   tReplaySession* tReplaySession::answering(const tTask* task) noexcept
   {
      tReplaySession* session = active();
      if (session == nullptr || task == nullptr) return session;
      std::lock_guard<std::mutex> lock(session->_mutex);
      return session->ownTask(task) != nullptr ? session : nullptr;
   }

   // Finds what the log derived for the channel at the same place in a recorded addition. If the
   // log added "a,b", position 1 gives the entry for "b" and position 2 gives null.
   const tDerivedChannel* tReplaySession::recordedAt(const tRecordedCall& call, size_t position) const
   {
      // The names are views into this string, so it has to stay alive until the lookup is done.
      const tCaseInsensitiveBasicString list = wideOfUTF8(call.parameters.text);
      const std::vector<std::u16string_view> names = namesOf(list.units());
      return position < names.size() ? _script.findChannel(names[position]) : nullptr;
   }

   // Compares addresses only and never looks into the handle, so a null, foreign or already
   // cleared handle simply gives null. The caller holds the mutex.
   tReplayTask* tReplaySession::ownTask(const tTask* task) const noexcept
   {
      for (tReplayTask* own : _tasks)
      {
         if (own == task) return own;
      }
      return nullptr;
   }

   bool tReplaySession::hasTasks()
   {
      std::lock_guard<std::mutex> lock(_mutex);
      return !_tasks.empty();
   }

   // Chooses the recorded calls that a task is compared with, along with the cursor that match()
   // moves. The queue points into the session, so it is for use at once under the lock.
   tReplaySession::tQueue tReplaySession::queueOf(const tReplayTask* task)
   {
      if (task == nullptr) return tQueue{&_script.tasklessCalls(), &_tasklessCursor, "no task", -1};
      // A task made by a creation that the log lacks has nothing to follow. Its list is empty, so
      // each call on it becomes a divergence with no expected call.
      if (task->recorded() < 0)
      {
         _unrecordedCursor = 0;
         return tQueue{&kNoCalls, &_unrecordedCursor, "a task the log did not create", -1};
      }
      const auto recorded = static_cast<size_t>(task->recorded());
      // No label is needed here: diverge() takes the name from the recorded task when the number
      // is not negative.
      return tQueue{&_script.tasks()[recorded].calls, &_taskCursors[recorded], nullptr, task->recorded()};
   }

   // Without parameters only the kind and the attribute are compared. That is also all that can be
   // compared when the call made brings no parameters, as with attributes whose value is set only
   // later; committed() checks those.
   bool tReplaySession::fits(const tRecordedCall& call, const tMadeCall& made, bool withParameters) const
   {
      if (call.kind != made.kind || call.attribute != made.attribute) return false;
      if (!withParameters || made.parameters == nullptr) return true;
      // A count of 0 means unknown on either side and rules nothing out; 2 channels against a
      // recorded 3 do not fit.
      if (made.count != 0 && call.valueCount != 0 && made.count != call.valueCount) return false;
      if (made.kind == tCallKind::kWriteDigital)
      {
         // Some recorded calls keep only a summary byte per channel instead of a byte per line, so
         // the written levels are compared in the same form.
         const tCallValues* form = call.digitalSummaryOnly ? made.summary : made.parameters;
         return form != nullptr && form->bytes == call.parameters.bytes;
      }
      if (made.kind == tCallKind::kWriteAnalog && call.valueCount > call.parameters.numbers.size())
      {
         // An older log keeps only the first values of a long write.
         tCallValues first = *made.parameters;
         // If the log counts 100 values but holds 8, only the first 8 written are compared. A
         // write of fewer values keeps its own length.
         first.numbers.resize(std::min(first.numbers.size(), call.parameters.numbers.size()));
         return sameValues(first, call.parameters);
      }
      return sameValues(call.parameters, *made.parameters);
   }

   // Stands in an empty value set where the call made has no parameters yet, so that
   // describeCall() always gets one.
   std::string tReplaySession::describeMade(const tMadeCall& made) const
   {
      static const tCallValues kNothing;
      return describeCall(made.kind, made.attribute, made.parameters != nullptr ? *made.parameters : kNothing,
                          made.count);
   }

   // Records one difference. With only expected, a recorded call was not made; with only made, the
   // log has no such call; with both, the parameters differ.
   void tReplaySession::diverge(const tQueue& queue, const tRecordedCall* expected, const tMadeCall* made)
   {
      ++_divergenceCount;
      // Comes before the limit on kept entries, so a strict replay stops whether or not the
      // details are stored.
      if (_strict) _stopped = true;
      if (_divergences.size() >= kKeptDivergences) return;
      nReplay::tDivergence divergence;
      divergence.task = queue.task >= 0 ? _script.tasks()[static_cast<size_t>(queue.task)].name : queue.label;
      if (expected != nullptr)
      {
         divergence.seq = expected->seq;
         divergence.line = expected->line;
         divergence.expected =
            describeCall(expected->kind, expected->attribute, expected->parameters, expected->valueCount);
      }
      else
      {
         divergence.expected = "(none)";
      }
      divergence.made = made != nullptr ? describeMade(*made) : "(none)";
      _divergences.push_back(std::move(divergence));
   }

   // Finds the recorded call that answers the one made and moves the queue's cursor past it. It
   // tries an exact fit at the cursor, then an exact fit further on, then the same kind of call
   // with other parameters. Null means that the log has no answer, or that the replay is stopped
   // or finished.
   const tRecordedCall* tReplaySession::match(const tQueue& queue, const tMadeCall& made)
   {
      if (_stopped || _finished) return nullptr;
      const std::vector<uint32_t>& calls = *queue.calls;
      const auto& all = _script.calls();
      // A reference into the session, so moving it here is what advances the queue for the next
      // call.
      size_t& cursor = *queue.cursor;
      // The normal case. Equal calls made repeatedly take equal entries in log order, since each
      // fit uses up one entry.
      if (cursor < calls.size() && fits(all[calls[cursor]], made, true))
      {
         ++_replayed;
         return &all[calls[cursor++]];
      }
      // Further on: the calls in between were not made.
      const size_t end = std::min(calls.size(), cursor + 1 + kLookahead);
      // With the cursor at 5 and enough calls left, entries 6 to 21 are tried. This comes before
      // the looser comparison: if the log has writes of 1.0 and then 2.0 and the program writes
      // 2.0, the first is reported as not made and the second answers.
      for (size_t ahead = cursor + 1; ahead < end; ++ahead)
      {
         if (!fits(all[calls[ahead]], made, true)) continue;
         for (size_t skipped = cursor; skipped < ahead; ++skipped) diverge(queue, &all[calls[skipped]], nullptr);
         cursor = ahead + 1;
         ++_replayed;
         // In strict mode the skipped calls have just stopped the replay, so the call found is not
         // used.
         return _stopped ? nullptr : &all[calls[ahead]];
      }
      // The call expected, with other parameters: answered from the log.
      if (cursor < calls.size() && fits(all[calls[cursor]], made, false))
      {
         // Must come before the cursor moves on, since both the report and the answer refer to the
         // entry it stands on.
         diverge(queue, &all[calls[cursor]], &made);
         ++_replayed;
         const tRecordedCall* call = &all[calls[cursor++]];
         return _stopped ? nullptr : call;
      }
      // The cursor stays where it is, so an extra call does not use up a recorded one and the next
      // call is compared with the same entry.
      diverge(queue, cursor < calls.size() ? &all[calls[cursor]] : nullptr, &made);
      return nullptr;
   }

   // Carries the recorded result into the caller's status, warnings included. A missing call, a
   // missing return value and 0 all leave the status alone, so in a replay that is not strict an
   // extra call passes without an error.
   void tReplaySession::answer(const tRecordedCall* call, tStatus2& status, bool statusWasFatal) const
   {
      // An error that the caller brought along is kept, and the recorded code does not replace it.
      if (statusWasFatal) return;
      if (_stopped || _finished)
      {
         recordCode(status, kStatusReplayStopped);
         return;
      }
      if (call == nullptr || !call->hasReturnValue || call->returnValue == 0) return;
      const std::string text = recordedText(*call);
      if (call->hasPlace)
      {
         status.setCode(call->returnValue, call->component.c_str(), call->sourceFile.c_str(), call->sourceLine,
                        text.empty() ? nullptr : text.c_str());
      }
      else
      {
         // Where the log says nothing of the place, the status names the
         // log's line.
         status.setCode(call->returnValue, kComponent, "capture log", static_cast<int32_t>(call->line),
                        text.empty() ? nullptr : text.c_str());
      }
   }

   // ---- The task functions ----------------------------------------------------

   void tReplaySession::createTask(tTask** handle, tCaseInsensitiveBasicString& name, tStatus2& status)
   {
      // Follows the queue of creations, which all tasks share. The handle is set to null first, so
      // each way out without a task leaves it null.
      std::lock_guard<std::mutex> lock(_mutex);
      *handle = nullptr;
      tCallValues given;
      // Runs before match(), so running out of memory here does not use up a recorded creation.
      if (!guardAllocation(status, [&] { given.text = utf8Of(name.units()); })) return;
      const tQueue queue{&_script.creations(), &_creationCursor, "task creation", -1};
      const tRecordedCall* call = match(queue, tMadeCall{tCallKind::kCreateTask, 0, &given});
      // A creation that failed in the log fails here too and makes no task. One that the log lacks
      // still makes a task, unless strict mode has stopped the replay.
      if (_stopped || (call != nullptr && !succeeded(*call)))
      {
         answer(call, status, false);
         return;
      }
      // match() leaves the cursor one past the entry it returned, even after looking ahead, so the
      // entry's index is the cursor minus one. The -1 marks a task without a recorded counterpart.
      const int32_t recorded = call != nullptr ? _script.taskOfCreation(_creationCursor - 1) : -1;
      guardAllocation(status, [&] {
         std::string taskName = call != nullptr ? call->createdName : given.text;
         // The recorded name comes first, so that a task named by the framework keeps the name
         // from the log. If that is empty too, a session with two live tasks makes
         // "_replayedTask<2>".
         if (taskName.empty()) taskName = "_replayedTask<" + std::to_string(_tasks.size()) + ">";
         auto* task = new tReplayTask(*this, recorded, taskName);
         // Until the list holds the task nothing owns it, so a failed push_back() has to delete
         // it.
         try
         {
            _tasks.push_back(task);
         }
         catch (...)
         {
            delete task;
            throw;
         }
         // Only an empty name is filled in; a name the caller chose is left as given.
         if (name.empty()) name = wideOfUTF8(taskName);
         *handle = task;
      });
      answer(call, status, false);
   }

   // Adds the channels to the replay's own task, so that later transfers and name listings can use
   // them. The log decides whether the addition succeeds; if it failed there, no channel is added.
   void tReplaySession::addChannels(tTask* task, const tCaseInsensitiveBasicString& names, tStatus2& status)
   {
      // Read before anything can change the status. A call made with a fatal status still takes
      // its place in the log, but it changes nothing in the task and its status is left alone.
      const bool wasFatal = status.isFatal();
      std::lock_guard<std::mutex> lock(_mutex);
      tReplayTask* own = ownTask(task);
      tCallValues given;
      if (!guardAllocation(status, [&] { given.text = utf8Of(names.units()); })) return;
      const tRecordedCall* call = match(queueOf(own), tMadeCall{tCallKind::kAddChannels, 0, &given});
      // A call on a null handle may well be in the log, and then gets the recorded answer. Only
      // when nothing there fits is the handle itself refused.
      if (own == nullptr && call == nullptr && !wasFatal && !_stopped)
      {
         recordCode(status, kStatusInvalidTask, "The task handle is null.");
         return;
      }
      if (own != nullptr && !wasFatal && !_stopped && (call == nullptr || succeeded(*call)))
      {
         // The framework takes the names as a comma-separated list.
         guardAllocation(status, [&] {
            const std::vector<std::u16string_view> list = namesOf(names.units());
            for (size_t position = 0; position < list.size(); ++position)
            {
               const std::u16string_view name = list[position];
               // Empty names, and names the task already holds, are passed over but still count as
               // positions for recordedAt().
               if (name.empty() || own->findChannel(name) != nullptr) continue;
               tReplayChannel channel;
               channel.name = tCaseInsensitiveBasicString(std::u16string(name));
               // A channel the log does not name (a divergent addition) is
               // taken for the one the log added at its place.
               const tDerivedChannel* derived = _script.findChannel(name);
               if (derived == nullptr && call != nullptr) derived = recordedAt(*call, position);
               if (derived != nullptr)
               {
                  channel.type = derived->type;
                  channel.lines = derived->lines;
               }
               own->addChannel(std::move(channel));
            }
         });
      }
      answer(call, status, wasFatal);
   }

   // The action is only compared with the log and its recorded result returned; it changes no
   // state in the replay's task.
   void tReplaySession::control(tTask* task, uint32_t action, tStatus2& status)
   {
      const bool wasFatal = status.isFatal();
      std::lock_guard<std::mutex> lock(_mutex);
      tReplayTask* own = ownTask(task);
      tCallValues given;
      if (!guardAllocation(status, [&] { given.numbers.push_back(action); })) return;
      const tRecordedCall* call = match(queueOf(own), tMadeCall{tCallKind::kControl, 0, &given});
      if (own == nullptr && call == nullptr && !wasFatal && !_stopped)
      {
         recordCode(status, kStatusInvalidTask, "The task handle is null.");
         return;
      }
      answer(call, status, wasFatal);
   }

   // Matches first, because queueOf() reads the task to find its calls, and only then removes and
   // deletes it. The task goes even if the log recorded a failure or the status came in fatal.
   void tReplaySession::destroyTask(tTask* task, tStatus2& status)
   {
      const bool wasFatal = status.isFatal();
      std::lock_guard<std::mutex> lock(_mutex);
      tReplayTask* own = ownTask(task);
      static const tCallValues kNothing;
      const tRecordedCall* call = match(queueOf(own), tMadeCall{tCallKind::kClearTask, 0, &kNothing});
      if (own != nullptr)
      {
         // Taken off the list before the deletion, so that ownTask() no longer recognises the
         // handle. The search cannot miss, since own came from the same list under the same lock.
         _tasks.erase(std::find(_tasks.begin(), _tasks.end(), own));
         delete own;
      }
      // A clearing always clears; a stopped replay does not refuse it.
      if (!_stopped && !_finished) answer(call, status, wasFatal);
   }

   // Lists the channels the replay's task holds now, not those of the recorded run; the log
   // supplies only the result code. If the recorded call failed, the caller's list is not touched.
   void tReplaySession::channelNames(tTask* task, tStringList& channels, tStatus2& status)
   {
      const bool wasFatal = status.isFatal();
      std::lock_guard<std::mutex> lock(_mutex);
      tReplayTask* own = ownTask(task);
      static const tCallValues kNothing;
      const tRecordedCall* call = match(queueOf(own), tMadeCall{tCallKind::kGetTaskChannels, 0, &kNothing});
      if (own != nullptr && !wasFatal && !_stopped && !_finished && (call == nullptr || succeeded(*call)))
      {
         guardAllocation(status, [&] {
            channels.clear();
            for (const tReplayChannel& channel : own->channels()) channels.push_back(channel.name);
         });
      }
      answer(call, status, wasFatal);
   }

   // Answers a getter with one attribute that carries the recorded value. The value is settled
   // here, before the caller asks the attribute for it.
   void tReplaySession::channelAttributes(tTask* task, uint32_t identifier, nPAL::tVector<tAttributeBase*>& attributes,
                                          tStatus2& status)
   {
      const bool wasFatal = status.isFatal();
      std::lock_guard<std::mutex> lock(_mutex);
      tReplayTask* own = ownTask(task);
      static const tCallValues kNothing;
      const tRecordedCall* call = match(queueOf(own), tMadeCall{tCallKind::kGetAttribute, identifier, &kNothing});
      if (own != nullptr && !wasFatal && !_stopped && !_finished && (call == nullptr || succeeded(*call)))
      {
         double value = 0;
         if (call != nullptr && !call->data.numbers.empty())
         {
            // One number serves the whole call. A recorded getter without data gives 0 and does
            // not fall back on the derived channels.
            value = call->data.numbers.front();
         }
         else if (call == nullptr && !own->channels().empty())
         {
            // A getter the log does not have gets what the derived store knows.
            const tDerivedChannel* derived = _script.findChannel(own->channels().front().name.units());
            if (derived != nullptr && (identifier == kAttributeDINumLines || identifier == kAttributeDONumLines))
               value = derived->lines;
            if (derived != nullptr && identifier == kAttributeCOOutputType) value = derived->outputType;
         }
         tAttributeBase* attribute = own->valueAttribute(identifier, value);
         // The task may have no attribute for this identifier; the list then stays as it was.
         if (attribute != nullptr) guardAllocation(status, [&] { attributes.push_back(attribute); });
      }
      answer(call, status, wasFatal);
   }

   // Hands out the attribute that the caller will set, in two steps: the recorded setter is
   // matched now by kind alone, and its value is compared when the attribute reports its committal
   // to committed().
   void tReplaySession::timingAttributes(tTask* task, uint32_t identifier, nPAL::tVector<tAttributeBase*>& attributes,
                                         tStatus2& status)
   {
      const bool wasFatal = status.isFatal();
      if (identifier != kAttributeSampleTimingType && identifier != kAttributeSampleQuantityMode)
      {
         // Refused before match(), so an unsupported property uses up no recorded call.
         if (!wasFatal) TARVEX_RECORDF(status, kStatusPropertyNotSupported, "The property 0x%X is not supported by the task's timing.", identifier);
         return;
      }
      const tCallKind kind =
         identifier == kAttributeSampleTimingType ? tCallKind::kSetTimingType : tCallKind::kSetSampleMode;
      std::lock_guard<std::mutex> lock(_mutex);
      tReplayTask* own = ownTask(task);
      const tRecordedCall* call = match(queueOf(own), tMadeCall{kind});
      if (own != nullptr && !wasFatal && !_stopped && !_finished && (call == nullptr || succeeded(*call)))
      {
         // Remembers which recorded setter this attribute stands for. For a setter that the log
         // lacks this is null, and committed() then has nothing to compare.
         own->expectCommittal(call);
         guardAllocation(status, [&] { attributes.push_back(&own->timing(kind)); });
      }
      answer(call, status, wasFatal);
   }

   // The counterpart of timingAttributes() for the channels to read, with the same two steps, but
   // it returns the attribute itself.
   tAttributeBase* tReplaySession::readAttribute(tTask* task, uint32_t identifier, tStatus2& status)
   {
      const bool wasFatal = status.isFatal();
      if (identifier != kAttributeReadChannelsToRead)
      {
         if (!wasFatal) TARVEX_RECORDF(status, kStatusPropertyNotSupported, "The property 0x%X is not supported by the task's reading.", identifier);
         return nullptr;
      }
      std::lock_guard<std::mutex> lock(_mutex);
      tReplayTask* own = ownTask(task);
      const tRecordedCall* call = match(queueOf(own), tMadeCall{tCallKind::kSetChannelsToRead});
      tAttributeBase* attribute = nullptr;
      if (own != nullptr && !wasFatal && !_stopped && !_finished && (call == nullptr || succeeded(*call)))
      {
         own->expectCommittal(call);
         attribute = &own->readChannels();
      }
      answer(call, status, wasFatal);
      // answer() may have just put a recorded error into the status, so this is checked last; with
      // a fatal status the caller gets no attribute.
      return status.isFatal() ? nullptr : attribute;
   }

   // Second step of a setter: compares the value now set with the one recorded. The call was
   // already matched and counted as replayed, so a difference only adds a divergence. In strict
   // mode that stops the calls that follow, not this one.
   void tReplaySession::committed(tReplayTask& task, const tAttributeBase& attribute, tStatus2&)
   {
      std::lock_guard<std::mutex> lock(_mutex);
      const tRecordedCall* call = task.takeExpectedCommittal();
      if (call == nullptr) return;
      tMadeCall made{call->kind};
      tCallValues given;
      try
      {
         // The attribute is recognised by its address, so the task must hand out the same object
         // here as in readAttribute().
         if (&attribute == &task.readChannels())
         {
            for (const tCaseInsensitiveBasicString& name : task.readChannels().getValue())
            {
               // Joins the names with commas, such as "a,b", the form that the recorded parameters
               // are compared in.
               if (!given.text.empty()) given.text += ',';
               given.text += utf8Of(name.units());
            }
         }
         else
         {
            given.numbers.push_back(task.timing(call->kind).getValue());
         }
      }
      catch (...)
      {
         return;   // nothing to compare with
      }
      made.parameters = &given;
      // The queue serves only to name the task in the report; its cursor is not moved.
      if (!fits(*call, made, true)) diverge(queueOf(&task), call, &made);
   }

   // Returns false and leaves name unchanged for a handle that this session did not create.
   bool tReplaySession::copyTaskName(const tTask* task, tCaseInsensitiveBasicString& name)
   {
      std::lock_guard<std::mutex> lock(_mutex);
      const tReplayTask* own = ownTask(task);
      if (own == nullptr) return false;
      name = wideOfUTF8(own->name());
      return true;
   }

   // ---- Transfers -------------------------------------------------------------

   void tReplaySession::read(tReplayTask& task, uint32_t kind, iScalingStrategy& strategy, uint32_t& samplesRead,
                             tStatus2& status)
   {
      // Matches the read with the log, puts the recorded values into raw slots and lets the
      // caller's strategy scale them into its buffer. The count stays 0 on each way out that
      // delivers nothing.
      samplesRead = 0;
      // A read with a fatal status returns before match() and so uses up no recorded call.
      if (status.isFatal()) return;
      bool known = false;
      const tCallKind callKind = readKindOf(kind, known);
      if (!known)
      {
         TARVEX_RECORDF(status, kStatusTransferDoesNotFitTask, "A read of kind %u does not fit a replayed task.", kind);
         return;
      }
      std::lock_guard<std::mutex> lock(_mutex);
      guardAllocation(status, [&] {
         std::vector<const tReplayChannel*> channels = task.channelsToRead();
         // A counter task holds one channel.
         if (callKind == tCallKind::kReadCounter && channels.size() > 1) channels.erase(channels.begin() + 1, channels.end());
         tCallValues given;
         // A counter read is compared by its timeout; the other reads have no parameters and are
         // compared by their number of channels.
         if (callKind == tCallKind::kReadCounter) given.numbers.push_back(task.readTimeout().getValue());
         const auto count = static_cast<uint32_t>(channels.size());
         const tRecordedCall* call =
            match(queueOf(&task), tMadeCall{callKind, 0, &given, nullptr, callKind == tCallKind::kReadCounter ? 0 : count});
         // No recorded data, a recorded failure or a stopped replay: the caller's buffer is not
         // written and only the status is set.
         if (call == nullptr || !succeeded(*call) || _stopped)
         {
            answer(call, status, false);
            return;
         }
         if (callKind == tCallKind::kReadDigital)
         {
            tTransfer transfer(linesOf(channels, strategy), false);
            size_t offset = 0;
            for (size_t i = 0; i < channels.size(); ++i)
            {
               const uint32_t recordedLines = call->digitalSummaryOnly
                                                 ? 8u
                                                 : (i < call->lineCounts.size() ? call->lineCounts[i] : 0u);
               uint64_t levels = 0;
               for (uint32_t line = 0; line < recordedLines && line < 64; ++line)
               {
                  const bool set = call->digitalSummaryOnly
                                      ? i < call->data.bytes.size() && ((call->data.bytes[i] >> line) & 1u) != 0
                                      : offset + line < call->data.bytes.size() && call->data.bytes[offset + line] != 0;
                  if (set) levels |= uint64_t{1} << line;
               }
               offset += recordedLines;
               std::memcpy(transfer.slot(i), &levels, sizeof levels);
            }
            transfer.run(strategy, status);
         }
         else
         {
            // Channels without a recorded value are left out of the transfer: 4 channels and 2
            // values deliver to the first 2.
            const size_t delivered = std::min(channels.size(), call->data.numbers.size());
            tTransfer transfer(std::vector<uint32_t>(delivered, 0), false);
            for (size_t i = 0; i < delivered; ++i) std::memcpy(transfer.slot(i), &call->data.numbers[i], sizeof(double));
            transfer.run(strategy, status);
         }
         // The strategy may have failed while scaling, and then the count stays 0. A log without a
         // sample count stands for one sample, the number that run() moves.
         if (status.isNotFatal()) samplesRead = call->hasSamples ? call->samples : 1;
         answer(call, status, false);
      });
   }

   // Runs the other way round from read(): the strategy first scales the caller's values into raw
   // slots, these are turned into the form of the log, and only then is the call matched. Nothing
   // is sent anywhere; the recorded result decides the outcome.
   void tReplaySession::write(tReplayTask& task, uint32_t kind, iScalingStrategy& strategy, uint32_t& samplesWritten,
                              tStatus2& status)
   {
      samplesWritten = 0;
      if (status.isFatal()) return;
      // The kind alone does not tell which recorded call this is, so the strategy is asked for its
      // format first.
      const tScaledDataFormat format = strategy.getScaledDataFormat(status);
      bool known = false;
      const tCallKind callKind = writeKindOf(kind, format, known);
      if (!known)
      {
         TARVEX_RECORDF(status, kStatusTransferDoesNotFitTask,
                        "A write of kind %u in format %u does not fit a replayed task.", kind, format);
         return;
      }
      std::lock_guard<std::mutex> lock(_mutex);
      guardAllocation(status, [&] {
         std::vector<const tReplayChannel*> channels = task.outputChannels();
         const bool counter = kind == kTransferKindCounter;
         if (counter && channels.size() > 1) channels.erase(channels.begin() + 1, channels.end());
         const bool digital = callKind == tCallKind::kWriteDigital;
         const std::vector<uint32_t> lines = digital ? linesOf(channels, strategy) : std::vector<uint32_t>(channels.size(), 0);
         tTransfer transfer(lines, true);
         // Has to come before match(), which needs the written values. If the strategy fails here,
         // the recorded call is not used up.
         transfer.run(strategy, status);
         if (status.isFatal()) return;

         // What was written, in the form the log keeps.
         tCallValues given;
         tCallValues summary;
         for (size_t i = 0; i < channels.size(); ++i)
         {
            const uint8_t* slot = transfer.slot(i);
            if (digital)
            {
               uint64_t levels = 0;
               std::memcpy(&levels, slot, sizeof levels);
               for (uint32_t line = 0; line < lines[i]; ++line) given.bytes.push_back(static_cast<uint8_t>((levels >> line) & 1u));
               // The summary keeps the lowest eight lines of each of the first eight channels, one
               // byte per channel; fits() uses it when the log has no more than that.
               if (i < 8) summary.bytes.push_back(static_cast<uint8_t>(levels & 0xFFu));
               continue;
            }
            double first = 0;
            double second = 0;
            // Ticks are two 32-bit counts in the first 8 bytes of the slot. Every such count fits
            // a double exactly, so the comparison loses nothing.
            if (callKind == tCallKind::kWriteCounterTicks)
            {
               uint32_t ticks[2];
               std::memcpy(ticks, slot, sizeof ticks);
               first = ticks[0];
               second = ticks[1];
            }
            else
            {
               // The other formats start with a double. For an analog value only that one is used,
               // and the second half of the slot is still zero.
               std::memcpy(&first, slot, sizeof first);
               std::memcpy(&second, slot + 8, sizeof second);
            }
            // Puts the numbers in the order of the log. A duty cycle of 0.25 at 100 Hz lies in the
            // slot as 0.25, 100 and is compared as 100, 0.25.
            if (callKind == tCallKind::kWriteAnalog)
            {
               given.numbers.push_back(first);
            }
            else if (callKind == tCallKind::kWriteCounterFrequency)
            {
               // The pair holds the duty cycle first; the log, the frequency.
               given.numbers.push_back(second);
               given.numbers.push_back(first);
            }
            else
            {
               given.numbers.push_back(first);
               given.numbers.push_back(second);
            }
         }
         // Passing 0 for a counter tells fits() not to compare channel counts.
         const auto count = counter ? 0u : static_cast<uint32_t>(channels.size());
         const tRecordedCall* call = match(queueOf(&task), tMadeCall{callKind, 0, &given, &summary, count});
         if (!_stopped && (call == nullptr || succeeded(*call)))
         {
            // A write that the log lacks counts as one sample written, so that a replay that is
            // not strict can go on.
            samplesWritten = call != nullptr && call->hasSamples ? call->samples : 1;
         }
         answer(call, status, false);
      });
   }

   // ---- What nReplay reports --------------------------------------------------

   nReplay::tProgress tReplaySession::progress()
   {
      // Takes all the figures under one lock, so they belong together. The total covers the calls
      // held in queues. Calls answered despite other parameters count as replayed and as
      // divergences; skipped ones count only as divergences.
      std::lock_guard<std::mutex> lock(_mutex);
      nReplay::tProgress progress;
      progress.recordedCalls = _script.creations().size() + _script.tasklessCalls().size();
      for (const tRecordedTask& task : _script.tasks()) progress.recordedCalls += task.calls.size();
      progress.replayedCalls = _replayed;
      progress.divergences = _divergenceCount;
      progress.stopped = _stopped;
      progress.finished = _finished;
      return progress;
   }

   std::vector<nReplay::tDivergence> tReplaySession::divergences(size_t most)
   {
      // Copies the earliest entries, at most as many as asked for. As only the first
      // kKeptDivergences are kept, this can be fewer than the count in progress().
      std::lock_guard<std::mutex> lock(_mutex);
      return std::vector<nReplay::tDivergence>(_divergences.begin(),
                                               _divergences.begin() + static_cast<ptrdiff_t>(std::min(most, _divergences.size())));
   }

   // Closes the replay and reports each recorded call that was never made. Afterwards match()
   // finds nothing and answer() gives kStatusReplayStopped, and a second call does nothing.
   void tReplaySession::finish()
   {
      std::lock_guard<std::mutex> lock(_mutex);
      if (_finished) return;
      const auto& all = _script.calls();
      auto leftOver = [&](const tQueue& queue) {
         // Walks on a copy of the cursor, so nextPosition() still tells where the program got to.
         // The check of _stopped ends the walk at the first leftover in strict mode, and at once
         // if the replay had already stopped.
         for (size_t i = *queue.cursor; i < queue.calls->size() && !_stopped; ++i) diverge(queue, &all[(*queue.calls)[i]], nullptr);
      };
      leftOver(tQueue{&_script.creations(), &_creationCursor, "task creation", -1});
      leftOver(tQueue{&_script.tasklessCalls(), &_tasklessCursor, "no task", -1});
      for (size_t task = 0; task < _script.tasks().size(); ++task)
      {
         leftOver(tQueue{&_script.tasks()[task].calls, &_taskCursors[task], nullptr, static_cast<int32_t>(task)});
      }
      // Set last, once every queue has been gone through.
      _finished = true;
   }

   // Gives the index of the next expected call within a recorded task's calls, or within the
   // creations for a negative number. A number beyond the recorded tasks gives 0.
   uint32_t tReplaySession::nextPosition(int32_t task)
   {
      std::lock_guard<std::mutex> lock(_mutex);
      if (task < 0) return static_cast<uint32_t>(_creationCursor);
      if (static_cast<size_t>(task) >= _taskCursors.size()) return 0;
      return static_cast<uint32_t>(_taskCursors[static_cast<size_t>(task)]);
   }
}
