/*
 * Simulates a task: channels of one type, the tables a transfer needs for them, and a state that
 * climbs from unverified through verified, reserved and committed to running. Channels named in a
 * list are resolved in the stores, checked, and then appended together or not at all, which sends
 * the task back to unverified. Reserving claims the physical channels through an atomic owner
 * pointer shared by all tasks, and a start or a transfer first climbs the steps still lacking.
 * Callers hold the task's lock; _membership is a second lock, for name lookups made without the
 * first.
 */
#include "platform/tarvex/task/tSimTask.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/services/iClock.h"
#include "platform/services/nPALContainers.h"
#include "platform/tarvex/store/tStoreBroker.h"
#include "platform/tarvex/task/tTaskRegistry.h"
#include "platform/tarvex/testing/tFaultTable.h"
#include "platform/tarvex/testing/tJournal.h"

namespace nTarvex
{
   void journalAttribute(const tSimTask& task, const tCaseInsensitiveBasicString* channel, const char* operation,
                         tAttributeBase& attribute, int32_t code) noexcept;

   namespace
   {
      const char* actionName(uint32_t action) noexcept
      {
         switch (action)
         {
         case kTaskActionStart: return "start";
         case kTaskActionStop: return "stop";
         case kTaskActionVerify: return "verify";
         case kTaskActionCommit: return "commit";
         case kTaskActionReserve: return "reserve";
         case kTaskActionUnreserve: return "unreserve";
         case kTaskActionAbort: return "abort";
         // Null tells control that the action is unknown, and it then journals the number in place
         // of a name.
         default: return nullptr;
         }
      }

      bool isKnownType(tChannelType type) noexcept
      {
         return type == kChannelTypeAnalogInput || type == kChannelTypeAnalogOutput ||
                type == kChannelTypeCounterInput || type == kChannelTypeCounterOutput ||
                type == kChannelTypeDigitalInput || type == kChannelTypeDigitalOutput;
      }

      bool isCounter(tChannelType type) noexcept
      {
         return type == kChannelTypeCounterInput || type == kChannelTypeCounterOutput;
      }

      // Exact equality of two names as one comparison of their bytes (the
      // comparison of string views goes unit by unit).
      bool sameUnits(std::u16string_view a, std::u16string_view b) noexcept
      {
         // An empty view may hold a null pointer, which memcmp must not be given even for zero
         // bytes, hence the test of a.empty(). The comparison minds case: names that differ only
         // in case are unequal here.
         return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
      }

      // The result is a view into the same text and lives no longer than that. A name of nothing
      // but spaces and tabs comes back empty, which addChannelsLocked takes as no name.
      std::u16string_view trimmed(std::u16string_view text) noexcept
      {
         while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
         while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
         return text;
      }

      void recordRefusal(tStatus2& status, int32_t code, const char* point, const tChannelRecord& record)
      {
         TARVEX_RECORDF(status, code, "The channel '%s' was refused at %s (a fault armed by a test).",
                        tShortUTF8(record.name.units()).c_str(), point);
      }
   }

   // NaN compares unequal to every number, so no timeout can pass for the applied one until a real
   // value has been stored.
   tSimTask::tSimTask(const tCaseInsensitiveBasicString& name, const tCaseInsensitiveBasicString& projectURL)
      : _name(name), _projectURL(projectURL), _reader(*this), _writer(*this),
        _appliedReadTimeout(std::numeric_limits<double>::quiet_NaN())
   {
   }

   // The lock and the two attributes can fail to be made, and a constructor has no status to say
   // so. A task must have been opened successfully before channels are added, since the table
   // methods read _channelsToRead without a null check.
   void tSimTask::open(tStatus2& status)
   {
      _lock = nPAL::syncOpen(nPAL::tSyncParameters{}, status);
      if (status.isFatal()) return;
      guardAllocation(status, [&] {
         _channelsToRead = new tSimAttribute<tStringVector>(kAttributeReadChannelsToRead, *this, tStringVector{},
                                                            tAttributeTraits{});
         _readTimeout = new tSimAttribute<double>(kAttributeReadTimeout, *this, kDefaultReadTimeout,
                                                  tAttributeTraits{tReadOnly::kNever, true, false, false});
      });
   }

   // The destructor itself does not call releaseResources. MAPIDestroyTask runs stopAndRelease
   // first, so that no physical channel goes on naming a deleted task as its owner.
   tSimTask::~tSimTask()
   {
      for (tTaskChannel* channel : _channels) delete channel;
      for (tAttributeBase* twin : _twins) delete twin;
      delete _channelsToRead;
      delete _readTimeout;
      tStatus2 local;
      nPAL::syncClose(_lock, local);
   }

   // Digital outputs count here as well as in hasWriterChannels, because their values can be read
   // back; analog and counter outputs can only be written.
   bool tSimTask::hasReaderChannels() const noexcept
   {
      const tChannelType type = channelType();
      return type == kChannelTypeAnalogInput || type == kChannelTypeCounterInput ||
             type == kChannelTypeDigitalInput || type == kChannelTypeDigitalOutput;
   }

   bool tSimTask::hasWriterChannels() const noexcept
   {
      const tChannelType type = channelType();
      return type == kChannelTypeAnalogOutput || type == kChannelTypeCounterOutput || type == kChannelTypeDigitalOutput;
   }

   iTaskReader* tSimTask::getReader() noexcept
   {
      if (!hasReaderChannels()) return nullptr;
      // A fault on a single channel is enough to make the whole task look as if it had no reader;
      // getWriter does the same with its own kind of fault.
      if (tFaultTable::armed())
      {
         for (const tTaskChannel* channel : _channels)
         {
            if (tFaultTable::matches(tFaultKind::kLackReader, channel->record())) return nullptr;
         }
      }
      return &_reader;
   }

   iTaskWriter* tSimTask::getWriter() noexcept
   {
      if (!hasWriterChannels()) return nullptr;
      if (tFaultTable::armed())
      {
         for (const tTaskChannel* channel : _channels)
         {
            if (tFaultTable::matches(tFaultKind::kLackWriter, channel->record())) return nullptr;
         }
      }
      return &_writer;
   }

   // The index proposes positions and the lambda confirms them against the real name. The bound
   // check matters after a failed addition: should reindexing fail too, the index may still hold
   // positions past the end of _channels.
   tTaskChannel* tSimTask::findChannel(std::u16string_view name) const noexcept
   {
      const uint32_t found = _channelNames.findFirst(name, [&](uint32_t position) {
         return position < _channels.size() && equalsIgnoringCase(_channels[position]->name().units(), name);
      });
      return found != nPAL::tFoldedNameIndex::kNone ? _channels[found] : nullptr;
   }

   tTaskChannel* tSimTask::findPhysicalChannel(std::u16string_view name) const noexcept
   {
      const uint32_t found = _physicalNames.findFirst(name, [&](uint32_t position) {
         return position < _channels.size() &&
                equalsIgnoringCase(_channels[position]->record().physicalChannel.units(), name);
      });
      return found != nPAL::tFoldedNameIndex::kNone ? _channels[found] : nullptr;
   }

   bool tSimTask::holdsChannel(std::u16string_view name) const
   {
      // This takes _membership and not the task's lock. appendChannels holds the same mutex
      // through its whole change, rollback included, so a lookup sees the channels either before
      // or after an addition and never halfway.
      std::lock_guard<std::mutex> membership(_membership);
      return findChannel(name) != nullptr || findPhysicalChannel(name) != nullptr;
   }

   tRawLayout tSimTask::rawLayout() const noexcept
   {
      tRawLayout layout;
      layout.channelCount = channelCount();
      // Each channel takes one 64-bit slot whatever its type, so a sample of 3 channels is 24
      // bytes long.
      layout.bytesPerChannel = sizeof(uint64_t);
      layout.bytesPerSample = layout.channelCount * layout.bytesPerChannel;
      return layout;
   }

   const tCaseInsensitiveBasicString* tSimTask::unknownChannelToRead() const noexcept
   {
      // The index is a place in the list of names to read, with -1 for none. The pointer returned
      // leads into the attribute's own value, so it must not be kept across a new setting of the
      // list.
      if (_unknownToRead < 0) return nullptr;
      return &_channelsToRead->getValue()[static_cast<size_t>(_unknownToRead)];
   }

   // ---- channels ------------------------------------------------------------

   tSimTask::tStoreSessions::~tStoreSessions()
   {
      tStoreBroker::instance().releaseSession(project);
      tStoreBroker::instance().releaseSession(system);
   }

   void tSimTask::openStoreSessions(tStoreSessions& sessions, tStatus2& status)
   {
      tStoreBroker& broker = tStoreBroker::instance();
      sessions.system = broker.getSession(tURL(), status);
      // The project session is optional and stays null for a task without a project, which is why
      // resolveChannel tests it but uses the system session unchecked.
      if (status.isNotFatal() && !_projectURL.empty()) sessions.project = broker.getSession(tURL(_projectURL), status);
   }

   void tSimTask::resolveChannel(const tStoreSessions& sessions, std::u16string_view name,
                                 const tChannelRecord*& record, bool& deviceUnavailable, tStatus2& status)
   {
      record = nullptr;
      deviceUnavailable = false;
      // The project is searched first, so its channel hides one of the same name in the system
      // store.
      if (sessions.project != nullptr) record = sessions.project->content().findGlobalChannel(name);
      if (record == nullptr) record = sessions.system->content().findGlobalChannel(name);
      if (record == nullptr)
      {
         TARVEX_RECORDF(status, kStatusGlobalChannelNotFound, "The global channel '%s' is not in the configuration store%s.",
                        tShortUTF8(name).c_str(), _projectURL.empty() ? "" : " nor in the task's project");
         return;
      }
      // The record leaves with a reference that the caller must release, because it has to stay
      // usable until the task's channels are made from it.
      record->addReference();
      // The device is looked up in the system store even when the channel came from the project. A
      // missing device, a missing attribute or one holding text all leave the channel available;
      // an unavailable device does not stop the addition but makes reserveLocked refuse later.
      if (const tStorageObject* device = sessions.system->content().findObjectByName(record->endpoint.units()))
      {
         const tStorageAttribute* unavailable = device->findAttribute(kStorageAttributeUnavailable);
         deviceUnavailable = unavailable != nullptr && !unavailable->isText && unavailable->number != 0;
      }
   }

   void tSimTask::addChannels(std::u16string_view names, tStatus2& status)
   {
      if (status.isFatal()) return;
      if (isRunning())
      {
         recordCode(status, kStatusTaskRunning, "Channels cannot be added to a running task.");
      }
      else
      {
         addChannelsLocked(names, status);
      }
      // A refused addition is journaled too, with its code; a call that came in with a fatal
      // status has returned above and leaves no line.
      if (tJournal::enabled())
      {
         tJournalLine line;
         journalLine(line);
         line.setOperation("addChannels");
         line.addChannel(names);
         line.code = status.getCode();
         tJournal::append(line);
      }
   }

   // Adding a list of channels is done in steps: each name is resolved in
   // the stores and checked against the task and the names before it
   // (resolveChannel, checkJoining); when all of them can join, their task
   // channels are made and the tables rebuilt at once (appendChannels); then
   // the task must be verified again. A failure of any step leaves the task
   // as it was.
   void tSimTask::addChannelsLocked(std::u16string_view names, tStatus2& status)
   {
      // The pending list owns one reference per entry, and its destructor gives them back on
      // success and failure alike.
      tPendingChannels pending;
      tStoreSessions sessions;   // opened at the first name
      bool any = false;
      size_t start = 0;
      // The bound is <= so that the end of the text closes the last name. For "a, b" (4 units) the
      // comma at 1 gives "a" and start 2; no further comma is found, so the rest gives "b" and
      // start becomes 5, which ends the loop. After "a," the last turn sees an empty name and
      // skips it.
      while (status.isNotFatal() && start <= names.size())
      {
         size_t comma = names.find(u',', start);
         if (comma == std::u16string_view::npos) comma = names.size();
         const std::u16string_view name = trimmed(names.substr(start, comma - start));
         start = comma + 1;
         // Empty places are passed over, so "a,,b" adds two channels; only a list without one real
         // name ends in the error after the loop.
         if (name.empty()) continue;
         any = true;
         const tChannelRecord* record = nullptr;
         bool unavailable = false;
         // Opening waits for the first real name, so an empty list never touches a store, and
         // later names share the same sessions.
         if (sessions.system == nullptr) openStoreSessions(sessions, status);
         if (status.isFatal()) break;
         guardAllocation(status, [&] { resolveChannel(sessions, name, record, unavailable, status); });
         if (record == nullptr || status.isFatal())
         {
            // Resolving can fail after the reference was taken, for instance while the device is
            // looked up. No entry owns the record yet, so it is released by hand.
            if (record != nullptr) record->releaseReference();
            break;
         }
         if (!guardAllocation(status, [&] { pending.entries.push_back(tPendingChannel{record, unavailable}); }))
         {
            record->releaseReference();
            break;
         }
         // The order counts: checkJoining reads the record from the last entry, so the entry goes
         // in first, and it is indexed only after passing, so that a name does not find itself as
         // a duplicate.
         checkJoining(pending, name, status);
         if (status.isNotFatal()) guardAllocation(status, [&] { pending.index(); });
      }
      if (status.isNotFatal() && !any) recordCode(status, kStatusChannelNameListEmpty, "The list of channel names is empty.");
      if (status.isNotFatal()) appendChannels(pending, status);
   }

   tSimTask::tPendingChannels::~tPendingChannels()
   {
      for (const tPendingChannel& entry : entries) entry.record->releaseReference();
   }

   void tSimTask::tPendingChannels::index()
   {
      const tChannelRecord& record = *entries.back().record;
      const auto position = static_cast<uint32_t>(entries.size() - 1);
      names.add(record.name.units(), position);
      physicalNames.add(record.physicalChannel.units(), position);
   }

   // Both the name and the physical channel are searched, so two different names for one physical
   // channel in the same list are caught as well. With 3 entries the positions 0 and 1 count as
   // earlier and 2 is the record under test.
   bool tSimTask::tPendingChannels::holds(const tChannelRecord& record) const
   {
      // The newest entry is the record itself and not yet in the indexes.
      const auto before = [&](uint32_t position) { return position + 1 < entries.size(); };
      return names.findFirst(record.name.units(), [&](uint32_t position) {
                return before(position) && entries[position].record->name == record.name;
             }) != nPAL::tFoldedNameIndex::kNone ||
             physicalNames.findFirst(record.physicalChannel.units(), [&](uint32_t position) {
                return before(position) && entries[position].record->physicalChannel == record.physicalChannel;
             }) != nPAL::tFoldedNameIndex::kNone;
   }

   void tSimTask::checkJoining(const tPendingChannels& pending, std::u16string_view name, tStatus2& status)
   {
      const tChannelRecord& record = *pending.entries.back().record;
      // The type of the task: its channels', else the first pending channel's.
      const tChannelType type = !_channels.empty() ? channelType() : pending.entries.front().record->type;
      // With 2 channels in the task and 3 pending, the newest has 4 before it. For the first name
      // of an empty task this is 0 and the type compared is its own, so the mixing check cannot
      // refuse it.
      const size_t count = _channels.size() + pending.entries.size() - 1;   // channels before this one
      const tShortUTF8 text(name);
      if (const int32_t code = tFaultTable::take(tFaultKind::kRefuseAdd, record); code != 0)
      {
         TARVEX_RECORDF(status, code, "The channel '%s' was refused at add (a fault armed by a test).", text.c_str());
      }
      else if (!isKnownType(record.type))
      {
         TARVEX_RECORDF(status, kStatusChannelTypeNotSupported, "The channel '%s' has the channel type %d.", text.c_str(),
                        record.type);
      }
      else if (count != 0 && record.type != type)
      {
         TARVEX_RECORDF(status, kStatusChannelTypesCannotMix,
                        "The channel '%s' (type %d) cannot join a task of channels of type %d.", text.c_str(),
                        record.type, type);
      }
      else if (isCounter(record.type) && count >= 1)
      {
         // Mixed types were refused one step earlier, so this is reached by a second counter
         // channel of the same type.
         TARVEX_RECORDF(status, kStatusCounterTaskHoldsOneChannel,
                        "The counter channel '%s' cannot join a task that holds a channel already.", text.c_str());
      }
      else if (findChannel(record.name.units()) != nullptr || findPhysicalChannel(record.physicalChannel.units()) != nullptr)
      {
         // The physical channel is checked besides the name because claimResources accepts a
         // channel the task owns already; two channels on one physical channel would go unnoticed
         // there.
         TARVEX_RECORDF(status, kStatusChannelAlreadyInTask, "The channel '%s' (physical channel %s) is in the task already.",
                        text.c_str(), tShortUTF8(record.physicalChannel.units()).c_str());
      }
      else if (pending.holds(record))
      {
         TARVEX_RECORDF(status, kStatusChannelAlreadyInTask, "The channel '%s' is named twice.", text.c_str());
      }
   }

   void tSimTask::appendChannels(const tPendingChannels& pending, tStatus2& status)
   {
      const size_t before = _channels.size();
      {
         std::lock_guard<std::mutex> membership(_membership);
         guardAllocation(status, [&] {
            // Room for all the new channels is made first, so the push_back of a channel just
            // created needs no memory and cannot lose it by failing.
            nPAL::reserveGrowing(_channels, before + pending.entries.size());
            for (const tPendingChannel& entry : pending.entries)
            {
               tPhysicalChannelState* physical = tPhysicalChannelTable::findOrCreate(entry.record->physicalChannel);
               tPhysicalChannelState* source =
                  entry.record->source.empty() ? nullptr : tPhysicalChannelTable::findOrCreate(entry.record->source);
               // The size is read before push_back runs, so it is the position the new channel is
               // about to take. indexChannel must come afterwards, since it reads the channel from
               // _channels.
               _channels.push_back(new tTaskChannel(*this, *entry.record, static_cast<uint32_t>(_channels.size()),
                                                    *physical, source, entry.deviceUnavailable));
               indexChannel(_channels.size() - 1);
               _channelsToVerify.push_back(static_cast<uint32_t>(_channels.size() - 1));
            }
            extendTables(before);
         });
         if (status.isFatal())
         {
            // Taking channels off the end down to the old count restores the list, as additions go
            // nowhere else. Their positions may stay in _channelsToVerify: verifyChannels skips
            // those past the end, and one taken over by a later channel merely gets that channel
            // verified twice.
            while (_channels.size() > before)
            {
               delete _channels.back();
               _channels.pop_back();
            }
            // Rebuilding what was there before needs no more memory than it
            // had; should it fail all the same, the indexes stay complete.
            nPAL::attempt([&] {
               reindexChannels();
               rebuildTables();
            });
         }
      }
      if (status.isNotFatal() && _channels.size() != before)
      {
         // Claims made earlier do not cover the new channels, so a reserved or committed task
         // gives them all back and must climb again. A running task cannot come here, because
         // addChannels refuses it.
         if (_state >= tState::kReserved) releaseResources();
         _state = _stateBeforeStart = tState::kUnverified;
      }
   }

   void tSimTask::indexChannel(size_t position)
   {
      const tTaskChannel& channel = *_channels[position];
      // Growing to position + 1 serves both callers: appending at the end, and reindexing from 0
      // after a clear. The units kept here let rebuildReadList compare names without going through
      // the channel objects.
      if (_channelNameUnits.size() <= position) _channelNameUnits.resize(position + 1);
      _channelNameUnits[position] = channel.name().units();
      _channelNames.add(channel.name().units(), static_cast<uint32_t>(position));
      _physicalNames.add(channel.record().physicalChannel.units(), static_cast<uint32_t>(position));
   }

   void tSimTask::reindexChannels()
   {
      _channelNames.clear();
      _physicalNames.clear();
      _channelNameUnits.clear();
      for (size_t i = 0; i < _channels.size(); ++i) indexChannel(i);
   }

   // Here first is the number of channels there were before: when 2 join 3, it is 3 and the loop
   // handles 3 and 4. If a push fails midway, appendChannels takes the channels out again and
   // rebuilds the tables whole.
   void tSimTask::extendTables(size_t first)
   {
      // Reversing the write order (a fault) and reading the channels of a
      // list with a name the task did not hold take the whole tables again.
      const tStringVector& names = _channelsToRead->getValue();
      // Digital outputs without a list read in write order, so their read list is a copy of the
      // write list and is made anew by the full rebuild.
      if (first == 0 || tFaultTable::armed() || (!names.empty() && _unknownToRead >= 0) ||
          (names.empty() && channelType() == kChannelTypeDigitalOutput))
      {
         rebuildTables();
         return;
      }
      // The tables grow as vectors do (by doubling), so that adding one
      // channel at a time costs no copy of them.
      const size_t count = _channels.size();
      _raw.resize(count, 0);
      for (size_t i = first; i < count; ++i)
      {
         _inputScalers.push_back(tScaler{_channels[i]->inputScaler()});
         _outputScalers.push_back(tScaler{_channels[i]->outputScaler()});
         if (_channels[i]->isOutput()) _writeChannelIDs.push_back(static_cast<uint32_t>(i));
         // A list of names to read names none of the new channels (it had no
         // unknown name); without a list every channel is read, in order.
         if (names.empty()) _readChannelIDs.push_back(static_cast<uint32_t>(i));
      }
   }

   void tSimTask::rebuildTables()
   {
      const size_t count = _channels.size();
      _inputScalers.assign(count, tScaler{});
      _outputScalers.assign(count, tScaler{});
      _writeChannelIDs.clear();
      _writeChannelIDs.reserve(count);
      for (size_t i = 0; i < count; ++i)
      {
         _inputScalers[i].scaler = _channels[i]->inputScaler();
         _outputScalers[i].scaler = _channels[i]->outputScaler();
         if (_channels[i]->isOutput()) _writeChannelIDs.push_back(static_cast<uint32_t>(i));
      }
      if (tFaultTable::armed())
      {
         for (const tTaskChannel* channel : _channels)
         {
            if (tFaultTable::matches(tFaultKind::kReverseWriteOrder, channel->record()))
            {
               // One match reverses the list and the loop must stop there, since a second reversal
               // would restore the normal order.
               std::reverse(_writeChannelIDs.begin(), _writeChannelIDs.end());
               break;
            }
         }
      }
      _raw.assign(count, 0);
      // This has to come last: for digital outputs it copies _writeChannelIDs, which must be
      // complete and already reversed if a fault asks for that.
      rebuildReadList();
   }

   void tSimTask::rebuildReadList()
   {
      const tStringVector& names = _channelsToRead->getValue();
      _unknownToRead = -1;
      if (names.empty() && channelType() == kChannelTypeDigitalOutput)
      {
         // The read-back of digital outputs takes the channels as a write does.
         _readChannelIDs = _writeChannelIDs;
         return;
      }
      if (names.empty())
      {
         _readChannelIDs.clear();
         _readChannelIDs.reserve(_channels.size());
         for (size_t i = 0; i < _channels.size(); ++i) _readChannelIDs.push_back(static_cast<uint32_t>(i));
         return;
      }
      // A list set again mostly repeats the one before (the same names, some
      // added at the end): a name that exactly equals the channel read at
      // its place before is that channel, since no two channels of a task
      // have names equal without regard to case. Only the other names are
      // looked up.
      nPAL::tVector<uint32_t> before;
      // Suppose the list was "a", "c" with the channels {0, 2} and is now "a", "c", "b". The first
      // two places match and are taken over, and only "b" is looked up; if it is channel 1 the
      // result is {0, 2, 1}. A name given twice is read twice.
      before.swap(_readChannelIDs);
      _readChannelIDs.reserve(names.size());
      for (size_t i = 0; i < names.size(); ++i)
      {
         // Places can shift when an unknown name was left out of the earlier list. That costs only
         // extra lookups, because an old entry is taken over only if its name equals the new one.
         // A name that differs in case falls through to findChannel, which finds the same channel.
         if (i < before.size() && before[i] < _channelNameUnits.size() && sameUnits(_channelNameUnits[before[i]], names[i].units()))
         {
            _readChannelIDs.push_back(before[i]);
            continue;
         }
         const tTaskChannel* channel = findChannel(names[i].units());
         if (channel == nullptr)
         {
            // An unknown name is not an error at this point, as a channel added later may supply
            // it. Only the first is remembered, and verifyLocked reports it if it is still unknown
            // by then.
            if (_unknownToRead < 0) _unknownToRead = static_cast<int32_t>(i);
            continue;
         }
         _readChannelIDs.push_back(channel->index());
      }
   }

   void tSimTask::channelNames(tStringList& names, tStatus2& status) const
   {
      guardAllocation(status, [&] {
         names.clear();
         for (const tTaskChannel* channel : _channels) names.push_back(channel->name());
      });
   }

   // ---- states --------------------------------------------------------------

   void tSimTask::control(uint32_t action, tStatus2& status)
   {
      if (status.isFatal()) return;
      switch (action)
      {
      case kTaskActionStart: startLocked(status); break;
      case kTaskActionStop: stopLocked(); break;
      case kTaskActionVerify: verifyLocked(status); break;
      case kTaskActionCommit: commitLocked(status); break;
      case kTaskActionReserve: reserveLocked(status); break;
      case kTaskActionUnreserve: unreserveLocked(); break;
      case kTaskActionAbort: abortLocked(); break;
      default: TARVEX_RECORDF(status, kStatusInvalidTaskAction, "The task control action %u is not known.", action); break;
      }
      // The largest 32-bit number has 10 digits, so with its terminator it fits well within 16
      // characters.
      char unknown[16];
      const char* name = actionName(action);
      if (name == nullptr)
      {
         formatText(unknown, sizeof unknown, "%u", action);
         name = unknown;
      }
      journalControl(name, status.getCode());
   }

   void tSimTask::verifyLocked(tStatus2& status)
   {
      // A state of verified or above is trusted without another look, which is why changes have to
      // lower it through markNotVerified or appendChannels.
      if (status.isFatal() || _state >= tState::kVerified) return;
      if (_channels.empty())
      {
         TARVEX_RECORDF(status, kStatusTaskHasNoChannels, "The task '%s' contains no channels.", tShortUTF8(_name.units()).c_str());
         return;
      }
      if (!verifyChannels(status)) return;
      // The list of names to read is checked last, so a channel that fails verification is
      // reported before an unknown name. After either failure the task stays unverified.
      if (const tCaseInsensitiveBasicString* unknown = unknownChannelToRead(); unknown != nullptr)
      {
         TARVEX_RECORDF(status, kStatusChannelNotInTask, "The channel to read '%s' is not in the task '%s'.",
                        tShortUTF8(unknown->units()).c_str(), tShortUTF8(_name.units()).c_str());
         return;
      }
      _state = tState::kVerified;
   }

   // A channel that passed verification passes again as long as it has not
   // changed, so only the channels added or changed since the last
   // verification are verified, in task order; the first that fails is the
   // one a walk over every channel would find. Faults armed by a test are
   // taken channel by channel in task order, so then every channel is walked.
   bool tSimTask::verifyChannels(tStatus2& status)
   {
      if (tFaultTable::armed() || _verifyEveryChannel)
      {
         for (const tTaskChannel* channel : _channels)
         {
            if (const int32_t code = tFaultTable::take(tFaultKind::kRefuseVerify, channel->record()); code != 0)
            {
               recordRefusal(status, code, "verify", channel->record());
               return false;
            }
            channel->verify(status);
            if (status.isFatal()) return false;
         }
         // The marks are set only after every channel has passed. A failure therefore leaves
         // _channelsToVerify and the marks as they were, and the next verification goes over the
         // same channels again.
         for (tTaskChannel* channel : _channels) channel->setVerified(true);
      }
      else
      {
         // Positions were added in the order of the changes. If channel 4 changed before channel
         // 1, sorting still verifies 1 first, so the first error is the one in task order.
         std::sort(_channelsToVerify.begin(), _channelsToVerify.end());
         for (uint32_t position : _channelsToVerify)
         {
            // Positions of channels taken out again by a failed addition are skipped.
            if (position < _channels.size()) _channels[position]->verify(status);
            if (status.isFatal()) return false;
         }
         for (uint32_t position : _channelsToVerify)
         {
            if (position < _channels.size()) _channels[position]->setVerified(true);
         }
      }
      _channelsToVerify.clear();
      _verifyEveryChannel = false;
      return true;
   }

   void tSimTask::channelChanged(tTaskChannel& channel) noexcept
   {
      // An unmarked channel is waiting for verification already, so repeated changes put it in the
      // list once.
      if (!channel.isVerified()) return;
      channel.setVerified(false);
      // This runs where nothing may be thrown. If the list cannot grow, the flag makes the next
      // verification walk all channels, so the change is not lost.
      if (!nPAL::attempt([&] { _channelsToVerify.push_back(channel.index()); })) _verifyEveryChannel = true;
   }

   void tSimTask::reserveLocked(tStatus2& status)
   {
      if (status.isFatal() || _state >= tState::kReserved) return;
      verifyLocked(status);
      if (status.isFatal()) return;
      // All refusals come before the first claim, so a refused channel leaves nothing to hand
      // back.
      for (const tTaskChannel* channel : _channels)
      {
         if (const int32_t code = tFaultTable::take(tFaultKind::kRefuseReserve, channel->record()); code != 0)
         {
            recordRefusal(status, code, "reserve", channel->record());
            return;
         }
         if (channel->deviceUnavailable())
         {
            TARVEX_RECORDF(status, kStatusDeviceUnavailable, "The device '%s' of the channel '%s' is reserved elsewhere or disabled.",
                           tShortUTF8(channel->record().endpoint.units()).c_str(), tShortUTF8(channel->name().units()).c_str());
            return;
         }
      }
      if (claimResources(status)) _state = tState::kReserved;
   }

   void tSimTask::commitLocked(tStatus2& status)
   {
      if (status.isFatal() || _state >= tState::kCommitted) return;
      reserveLocked(status);
      if (status.isNotFatal()) _state = tState::kCommitted;
   }

   void tSimTask::startLocked(tStatus2& status)
   {
      if (isRunning())
      {
         TARVEX_RECORDF(status, kStatusTaskRunning, "The task '%s' is running already.", tShortUTF8(_name.units()).c_str());
         return;
      }
      // Start faults are taken before the state moves, so a refusal here needs no undoing. The
      // test of armed() in the condition skips the walk when no fault is armed.
      for (size_t i = 0; i < _channels.size() && tFaultTable::armed(); ++i)
      {
         const tChannelRecord& record = _channels[i]->record();
         if (const int32_t code = tFaultTable::take(tFaultKind::kFailStart, record); code != 0)
         {
            recordRefusal(status, code, "start", record);
            return;
         }
      }
      const tState before = _state;
      commitLocked(status);
      if (status.isFatal())
      {
         // A failed start takes back the steps it climbed: a task that was unverified is
         // unverified again even if its verification passed. Claims are kept only if the task held
         // them before.
         if (before < tState::kReserved) releaseResources();
         _state = before;
         return;
      }
      // This decides where a stop leads. Started from verified, the task returns there and gives
      // up its claims; started from committed, it stays committed and keeps them.
      _stateBeforeStart = before;
      _changedWhileRunning = false;
      _state = tState::kRunning;
      // Only counter channels keep a state of their own while running.
      if (!isCounter(channelType())) return;
      // The clock is read once, so all channels are given the same start time.
      const uint64_t now = nPAL::getClock().nowMicroseconds();
      for (tTaskChannel* channel : _channels) channel->taskStarted(now);
   }

   void tSimTask::stopLocked() noexcept
   {
      if (!isRunning()) return;
      if (isCounter(channelType()))
      {
         const uint64_t now = nPAL::getClock().nowMicroseconds();
         for (tTaskChannel* channel : _channels) channel->taskStopped(now);
      }
      // markNotVerified may have lowered _stateBeforeStart during the run; the stop then ends in
      // unverified and the claims go with it.
      _state = _stateBeforeStart;
      if (_state < tState::kReserved) releaseResources();
   }

   void tSimTask::unreserveLocked() noexcept
   {
      // A task that ran was verified by its start; it stays verified unless an
      // attribute changed meanwhile.
      const bool ranVerified = isRunning() && !_changedWhileRunning;
      stopLocked();
      releaseResources();
      // Take an unverified task that is started and then unreserved: the stop returns it to
      // unverified, but ranVerified lifts it to verified. A reserved or committed task comes down
      // to verified, and an idle unverified one stays as it is.
      if (ranVerified || _state > tState::kVerified) _state = tState::kVerified;
   }

   void tSimTask::abortLocked() noexcept { unreserveLocked(); }

   // The state is not lowered here, so a reserved task would still call itself reserved without
   // its claims. This suits only a task about to be deleted; otherwise unreserveLocked is the one
   // to use.
   void tSimTask::stopAndRelease() noexcept
   {
      stopLocked();
      releaseResources();
   }

   void tSimTask::markNotVerified() noexcept
   {
      // A running task goes on running with its claims, and the change takes effect at the stop.
      // The second flag keeps unreserveLocked from counting the run as proof that the task is
      // verified.
      if (isRunning())
      {
         _stateBeforeStart = tState::kUnverified;
         _changedWhileRunning = true;
         return;
      }
      if (_state >= tState::kReserved) releaseResources();
      _state = tState::kUnverified;
   }

   void tSimTask::verifyAttributes(tStatus2& status)
   {
      // A task without channels passes silently here, whereas the verify action records an error
      // for it.
      if (!_channels.empty() && _state == tState::kUnverified) verifyLocked(status);
      if (tJournal::enabled())
      {
         tJournalLine line;
         journalLine(line);
         line.setOperation("verifyAttributes");
         line.code = status.getCode();
         tJournal::append(line);
      }
   }

   bool tSimTask::claimResources(tStatus2& status) noexcept
   {
      for (size_t i = 0; i < _channels.size(); ++i)
      {
         tPhysicalChannelState& physical = _channels[i]->physical();
         tSimTask* owner = nullptr;
         // A failed exchange writes the present holder into owner. That value tells a channel this
         // task holds already from one held by another task, and it serves to name the holder in
         // the message.
         if (physical.owner.compare_exchange_strong(owner, this, std::memory_order_acq_rel) || owner == this) continue;
         // The claim is all or nothing: if channel 2 is held elsewhere, channels 0 and 1 are given
         // back. The variable self is set anew in each turn, since a failed exchange would
         // overwrite it.
         for (size_t k = 0; k < i; ++k)
         {
            tSimTask* self = this;
            _channels[k]->physical().owner.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
         }
         tCaseInsensitiveBasicString ownerName;
         // The holder is another task, not locked here, so its pointer is not followed; the
         // registry is asked for the name. If copying fails, the message goes out with whatever
         // name there is.
         nPAL::attempt([&] { tTaskRegistry::instance().copyNameOf(owner, ownerName); });
         TARVEX_RECORDF(status, kStatusResourceReserved, "The physical channel %s of the channel '%s' is reserved by the task '%s'.",
                        tShortUTF8(physical.name.units()).c_str(), tShortUTF8(_channels[i]->name().units()).c_str(),
                        tShortUTF8(ownerName.units()).c_str());
         return false;
      }
      return true;
   }

   void tSimTask::releaseResources() noexcept
   {
      // A look first: a stop followed by an unreserve releases twice, and
      // only this task ever hands its own claims back.
      for (tTaskChannel* channel : _channels)
      {
         std::atomic<tSimTask*>& owner = channel->physical().owner;
         tSimTask* self = this;
         if (owner.load(std::memory_order_acquire) == this)
         {
            owner.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
         }
      }
   }

   // This pairs with endTransfer, which needs the value stored in before. An idle task is reserved
   // just for the transfer: one that was verified becomes reserved and afterwards returns to
   // verified without claims, while a committed one is not changed.
   bool tSimTask::beginTransfer(tState& before, tStatus2& status)
   {
      before = _state;
      if (isRunning()) return true;
      reserveLocked(status);
      return status.isNotFatal();
   }

   void tSimTask::endTransfer(tState before) noexcept
   {
      // Both tests are needed. A task that ran at the beginning may have been stopped during the
      // transfer and must not be set back to running, and one started meanwhile must keep running.
      if (before == tState::kRunning || isRunning()) return;
      if (before < tState::kReserved) releaseResources();
      _state = before;
   }

   // ---- attributes ----------------------------------------------------------

   tAttributeBase* tSimTask::disagreeingTwin(tAttributeBase& attribute, tStatus2& status)
   {
      // The twin has the same identifier but another value: 10.0 gives 11.0, 6 gives 7 as unsigned
      // and as signed, true gives false, and a list of names gets one more. Other classes give
      // null. The task owns the twins until it is destroyed, so a caller must not delete one.
      tAttributeBase* twin = nullptr;
      const uint32_t identifier = attribute.getDescriptor().getIdentifier();
      guardAllocation(status, [&] {
         // The place is reserved before the twin is made, so storing the pointer afterwards cannot
         // fail and lose it.
         _twins.reserve(_twins.size() + 1);
         switch (attribute.getClassID())
         {
         case kAttributeClassF64:
            twin = new tSimAttribute<double>(identifier, *this, static_cast<tAttribute<double>&>(attribute).getValue() + 1.0, {});
            break;
         case kAttributeClassU32:
            twin = new tSimAttribute<uint32_t>(identifier, *this, static_cast<tAttribute<uint32_t>&>(attribute).getValue() ^ 1u, {});
            break;
         case kAttributeClassI32:
            twin = new tSimAttribute<int32_t>(identifier, *this, static_cast<tAttribute<int32_t>&>(attribute).getValue() + 1, {});
            break;
         case kAttributeClassBool:
            twin = new tSimAttribute<bool>(identifier, *this, !static_cast<tAttribute<bool>&>(attribute).getValue(), {});
            break;
         case kAttributeClassStringVector:
         {
            tStringVector value = static_cast<tAttribute<tStringVector>&>(attribute).getValue();
            value.push_back(tCaseInsensitiveBasicString(u"*"));
            twin = new tSimAttribute<tStringVector>(identifier, *this, value, {});
            break;
         }
         default: break;
         }
         if (twin != nullptr) _twins.push_back(twin);
      });
      return twin;
   }

   void tSimTask::describeOwner(char* buffer, size_t capacity) const noexcept
   {
      // The converted name is a temporary that lives to the end of this statement, long enough for
      // formatText to copy it into the buffer.
      formatText(buffer, capacity, "the task '%s'", tShortUTF8(_name.units()).c_str());
   }

   void tSimTask::coerceValue(uint32_t identifier, double& value, tStatus2&) const
   {
      if (identifier != kAttributeReadTimeout) return;
      // No wait for a timeout that is not a number; "wait as long as needed"
      // (negative) and anything longer end at the longest timeout.
      if (std::isnan(value)) value = 0.0;
      else if (value < 0.0 || value > kMaximumReadTimeout) value = kMaximumReadTimeout;
   }

   void tSimTask::attributeStored(tAttributeBase& attribute, tStatus2& status)
   {
      // The channel positions to read derive from this value, so they are rebuilt before the
      // journal line is written, which then carries the code of a failed rebuild as well.
      if (&attribute == _channelsToRead) guardAllocation(status, [&] { rebuildReadList(); });
      journalAttribute(*this, nullptr, "setAttribute", attribute, status.getCode());
   }

   void tSimTask::attributeRestored(tAttributeBase& attribute) noexcept
   {
      // With the old value back in place, the positions must follow it again. There is no status
      // to report to, so a failed rebuild is swallowed, and no journal line is written.
      if (&attribute == _channelsToRead) nPAL::attempt([&] { rebuildReadList(); });
   }

   // ---- journal -------------------------------------------------------------

   void tSimTask::journalLine(tJournalLine& line) const noexcept { line.setTask(_name.units()); }

   void tSimTask::journalEvent(const char* operation, const char* action, int32_t code) const noexcept
   {
      // Checking first spares the work of filling a line that nobody would keep.
      if (!tJournal::enabled()) return;
      tJournalLine line;
      journalLine(line);
      line.setOperation(operation);
      line.setAction(action);
      line.code = code;
      tJournal::append(line);
   }
}
