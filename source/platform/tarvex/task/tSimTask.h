// tSimTask: a task of the simulated driver. It holds channels of one type,
// moves through the driver's task states (unverified, verified, reserved,
// committed, running), claims its physical channels while reserved, and has
// a reader for input channels (and for the read-back of digital outputs) and
// a writer for output channels.
//
// Every operation runs with the task's lock held; callers serialise their own
// calls on one task, and the lock keeps the framework's test control, which
// may come from any thread, out of the way.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/services/iSync.h"
#include "platform/strings/tFoldedNameIndex.h"
#include "platform/tarvex/attributes/tSimAttribute.h"
#include "platform/tarvex/task/tTaskChannel.h"
#include "platform/tarvex/task/tTaskReader.h"
#include "platform/tarvex/task/tTaskWriter.h"
#include "qvsrvru/tarvex/tTask.h"

namespace nTarvex
{
   struct tJournalLine;
   class iStorageSession;

   class tSimTask final : public tTask, public iAttributeOwner, public nPAL::tPlatformObject
   {
   public:
      enum class tState : uint8_t
      {
         kUnverified,
         kVerified,
         kReserved,
         kCommitted,
         kRunning,
      };

      // Throws std::bad_alloc; open() must succeed before any other use.
      tSimTask(const tCaseInsensitiveBasicString& name, const tCaseInsensitiveBasicString& projectURL);
      ~tSimTask();
      tSimTask(const tSimTask&) = delete;
      tSimTask& operator=(const tSimTask&) = delete;
      void open(tStatus2& status);

      // tTask
      iTaskReader* getReader() noexcept override;
      iTaskWriter* getWriter() noexcept override;
      double getAppliedReadTimeout() const noexcept override { return _appliedReadTimeout; }
      void setAppliedReadTimeout(double seconds) noexcept override { _appliedReadTimeout = seconds; }

      nPAL::iSync* lock() noexcept { return _lock; }
      const tCaseInsensitiveBasicString& name() const noexcept { return _name; }
      const tCaseInsensitiveBasicString& projectURL() const noexcept { return _projectURL; }
      tState state() const noexcept { return _state.load(std::memory_order_relaxed); }
      bool isRunning() const noexcept { return state() == tState::kRunning; }
      tChannelType channelType() const noexcept { return _channels.empty() ? 0 : _channels.front()->type(); }
      uint32_t channelCount() const noexcept { return static_cast<uint32_t>(_channels.size()); }
      tTaskChannel& channel(uint32_t index) noexcept { return *_channels[index]; }
      // The first channel of the task with this name (or physical channel),
      // without regard to case; null when none.
      tTaskChannel* findChannel(std::u16string_view name) const noexcept;
      tTaskChannel* findPhysicalChannel(std::u16string_view name) const noexcept;
      // Whether a channel of this global or physical name is in the task; safe
      // from any thread while the task is live.
      bool holdsChannel(std::u16string_view name) const;

      // A channel's attribute or pulse changed: it is verified again.
      void channelChanged(tTaskChannel& channel) noexcept;

      // Operations; the caller holds the lock.
      void addChannels(std::u16string_view names, tStatus2& status);
      void control(uint32_t action, tStatus2& status);
      void verifyAttributes(tStatus2& status);
      void markNotVerified() noexcept;
      void stopAndRelease() noexcept;
      void channelNames(tStringList& names, tStatus2& status) const;

      // Transfers: a task that is not running is verified and reserved for
      // the transfer and put back afterwards.
      bool beginTransfer(tState& before, tStatus2& status);
      void endTransfer(tState before) noexcept;

      // The prepared tables of the reader and writer.
      const nPAL::tVector<uint32_t>& readChannelIDs() const noexcept { return _readChannelIDs; }
      const nPAL::tVector<uint32_t>& writeChannelIDs() const noexcept { return _writeChannelIDs; }
      const nPAL::tVector<tScaler>& inputScalers() const noexcept { return _inputScalers; }
      const nPAL::tVector<tScaler>& outputScalers() const noexcept { return _outputScalers; }
      uint64_t* rawSlots() noexcept { return _raw.data(); }
      tRawLayout rawLayout() const noexcept;
      // A name to read that is not a channel of the task, or null.
      const tCaseInsensitiveBasicString* unknownChannelToRead() const noexcept;

      tSimAttribute<tStringVector>& channelsToRead() noexcept { return *_channelsToRead; }
      tSimAttribute<double>& readTimeout() noexcept { return *_readTimeout; }
      // A stand-in attribute that disagrees with the given one (fault injection).
      tAttributeBase* disagreeingTwin(tAttributeBase& attribute, tStatus2& status);

      bool hasReaderChannels() const noexcept;
      bool hasWriterChannels() const noexcept;

      // Journal
      void journalLine(tJournalLine& line) const noexcept;
      void journalControl(const char* action, int32_t code) const noexcept { journalEvent("control", action, code); }
      void journalEvent(const char* operation, const char* action, int32_t code) const noexcept;

      // iAttributeOwner (the read and reader attributes)
      bool isTaskRunning() const noexcept override { return isRunning(); }
      void describeOwner(char* buffer, size_t capacity) const noexcept override;
      using iAttributeOwner::coerceValue;
      void coerceValue(uint32_t identifier, double& value, tStatus2& status) const override;
      void attributeStored(tAttributeBase& attribute, tStatus2& status) override;
      void attributeRestored(tAttributeBase& attribute) noexcept override;

      static constexpr double kDefaultReadTimeout = 10.0;
      static constexpr double kMaximumReadTimeout = 60.0;

   private:
      void verifyLocked(tStatus2& status);
      // Verifies the channels that need it; false (and the status) when one fails.
      bool verifyChannels(tStatus2& status);
      void reserveLocked(tStatus2& status);
      void commitLocked(tStatus2& status);
      void startLocked(tStatus2& status);
      void stopLocked() noexcept;
      void unreserveLocked() noexcept;
      void abortLocked() noexcept;
      bool claimResources(tStatus2& status) noexcept;
      void releaseResources() noexcept;
      // The store sessions that the names of one addChannels resolve in.
      struct tStoreSessions
      {
         iStorageSession* system = nullptr;
         iStorageSession* project = nullptr;   // the task's project, if it has one
         ~tStoreSessions();
      };
      struct tPendingChannel
      {
         const tChannelRecord* record;   // one reference
         bool deviceUnavailable;
      };
      // The channels of one addChannels that may join, with indexes of their
      // names and physical channels.
      struct tPendingChannels
      {
         nPAL::tVector<tPendingChannel> entries;
         nPAL::tFoldedNameIndex names;
         nPAL::tFoldedNameIndex physicalNames;
         ~tPendingChannels();
         // Enters the last entry into the indexes; throws std::bad_alloc.
         void index();
         // Whether an entry before the last has the name or the physical
         // channel of the record.
         bool holds(const tChannelRecord& record) const;
      };

      void addChannelsLocked(std::u16string_view names, tStatus2& status);
      void openStoreSessions(tStoreSessions& sessions, tStatus2& status);
      void resolveChannel(const tStoreSessions& sessions, std::u16string_view name, const tChannelRecord*& record,
                          bool& deviceUnavailable, tStatus2& status);
      // Whether the newest pending channel may join the task.
      void checkJoining(const tPendingChannels& pending, std::u16string_view name, tStatus2& status);
      void appendChannels(const tPendingChannels& pending, tStatus2& status);
      void indexChannel(size_t position);
      void reindexChannels();
      void rebuildTables();
      // The tables for the channels from `first` on, which were just
      // appended; the same result as rebuildTables. Throws std::bad_alloc.
      void extendTables(size_t first);
      void rebuildReadList();

      tCaseInsensitiveBasicString _name;
      tCaseInsensitiveBasicString _projectURL;
      nPAL::iSync* _lock = nullptr;
      std::atomic<tState> _state{tState::kUnverified};   // atomic so that test control may look at it
      tState _stateBeforeStart = tState::kUnverified;
      bool _changedWhileRunning = false;   // an attribute changed since the start
      nPAL::tVector<tTaskChannel*> _channels;          // owning, in task order; changes under _membership too
      nPAL::tFoldedNameIndex _channelNames;            // of _channels; changes with it
      nPAL::tFoldedNameIndex _physicalNames;           // their physical channels; changes with it
      nPAL::tVector<std::u16string_view> _channelNameUnits;   // their names (the records'), by position
      nPAL::tVector<uint32_t> _channelsToVerify;       // positions added or changed since the last verification
      bool _verifyEveryChannel = false;                // a change could not be noted in _channelsToVerify
      mutable std::mutex _membership;                  // lets test control look at _channels
      tTaskReader _reader;
      tTaskWriter _writer;
      tSimAttribute<tStringVector>* _channelsToRead = nullptr;
      tSimAttribute<double>* _readTimeout = nullptr;
      double _appliedReadTimeout;

      nPAL::tVector<tScaler> _inputScalers;            // one per channel, in task order
      nPAL::tVector<tScaler> _outputScalers;
      nPAL::tVector<uint32_t> _readChannelIDs;         // the channels to read, in read order
      nPAL::tVector<uint32_t> _writeChannelIDs;        // the output channels, in task order
      nPAL::tVector<uint64_t> _raw;                    // one raw slot per channel
      int32_t _unknownToRead = -1;                     // position in the channels to read, or -1
      nPAL::tVector<tAttributeBase*> _twins;           // owning; made by disagreement faults
   };
}
