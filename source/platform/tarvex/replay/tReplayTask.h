// tReplayTask: a task while the framework replays a capture log. It holds
// what the library asks of a task directly (its channels, their line counts,
// a reader and a writer, the read timeout) and hands every driver call to
// its replay session, which answers from the log. The session owns its
// tasks; a task stands for the recorded task of the same creation order
// (recorded() is -1 when the log had no creation left for it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/tarvex/nTarvexInternal.h"
#include "platform/tarvex/replay/tReplayLog.h"
#include "qvsrvru/tarvex/tAttribute.h"
#include "qvsrvru/tarvex/tTask.h"

namespace nTarvex
{
   class tReplaySession;
   class tReplayTask;

   // Hands a committed value to the task's session (tReplaySession.cpp).
   void reportCommittedAttribute(tReplayTask& task, const tAttributeBase& attribute, tStatus2& status);

   // An attribute of a replayed task. Its value is what the log gave (for a
   // getter) or what the caller stored; one with a committal step reports
   // the stored value to the session, which compares it with the log.
   template <class T>
   class tReplayAttribute final : public tAttribute<T>, public tAttributeDescriptor
   {
   public:
      using typename tAttribute<T>::tSnapshot;

      tReplayAttribute(tReplayTask& task, uint32_t identifier, bool committal) noexcept
         : _task(task), _identifier(identifier), _committal(committal)
      {
      }

      uint32_t getIdentifier() const noexcept override { return _identifier; }
      bool isReadOnly() const noexcept override { return false; }
      const tAttributeDescriptor& getDescriptor() const noexcept override { return *this; }
      bool isSet() const noexcept override { return _set; }
      bool hasRetrievalStrategy() const noexcept override { return false; }
      void _invokeRetrievalStrategy(tStatus2&) override {}
      bool hasCommittalStrategy() const noexcept override { return _committal; }
      void _invokeCommittalStrategy(tStatus2& status) override
      {
         if (_committal) reportCommittedAttribute(_task, *this, status);
      }
      void setStatusAndDescription(tStatus2& status, int32_t code) const override
      {
         TARVEX_RECORDF(status, code, "Property 0x%X of a replayed task.", _identifier);
      }

      const T& getValue() const noexcept override { return _value; }
      const T& getRequestedValue() const noexcept override { return _value; }
      bool hasCoercion() const noexcept override { return false; }
      void coerce(T&, tStatus2&) const override {}
      void store(const T& requested, const T&, tStatus2& status) override
      {
         if (guardAllocation(status, [&] { _value = requested; })) _set = true;
      }
      tSnapshot snapshot() const override { return tSnapshot{_set, _value, _value}; }
      void restore(const tSnapshot& snapshot) noexcept override
      {
         nPAL::attempt([&] { _value = snapshot.value; });
         _set = snapshot.set;
      }

      void assign(const T& value) { _value = value; }

   private:
      tReplayTask& _task;
      uint32_t _identifier;
      bool _committal;
      bool _set = false;
      T _value{};
   };

   struct tReplayChannel
   {
      tCaseInsensitiveBasicString name;
      tChannelType type = 0;
      uint32_t lines = 0;
   };

   class tReplayReader final : public iTaskReader
   {
   public:
      explicit tReplayReader(tReplayTask& task) noexcept : _task(task) {}
      void read(uint32_t kind, uint32_t one, iScalingStrategy& strategy, uint32_t& samplesRead, uint32_t options,
                tStatus2& status) override;
      uint32_t getScaledChannelWidth(const tCaseInsensitiveBasicString& channelName, tScaledDataFormat format,
                                     tStatus2& status) override;
      tAttributeBase* getAttribute(uint32_t identifier) noexcept override;

   private:
      tReplayTask& _task;
   };

   class tReplayWriter final : public iTaskWriter
   {
   public:
      explicit tReplayWriter(tReplayTask& task) noexcept : _task(task) {}
      void write(uint32_t kind, uint32_t one, iScalingStrategy& strategy, uint32_t& samplesWritten,
                 tStatus2& status) override;
      uint32_t getScaledChannelWidth(const tCaseInsensitiveBasicString& channelName, tScaledDataFormat format,
                                     tStatus2& status) override;
      void getChannelNames(uint32_t request, tStringVector& names, tStatus2& status) override;

   private:
      tReplayTask& _task;
   };

   class tReplayTask final : public tTask, public nPAL::tPlatformObject
   {
   public:
      tReplayTask(tReplaySession& session, int32_t recorded, std::string name);

      iTaskReader* getReader() noexcept override;
      iTaskWriter* getWriter() noexcept override;
      double getAppliedReadTimeout() const noexcept override { return _appliedReadTimeout; }
      void setAppliedReadTimeout(double seconds) noexcept override { _appliedReadTimeout = seconds; }

      tReplaySession& session() noexcept { return _session; }
      int32_t recorded() const noexcept { return _recorded; }
      const std::string& name() const noexcept { return _name; }

      // Channels, in task order; the session adds those of a successful addition.
      const std::vector<tReplayChannel>& channels() const noexcept { return _channels; }
      const tReplayChannel* findChannel(std::u16string_view name) const noexcept;
      void addChannel(tReplayChannel channel) { _channels.push_back(std::move(channel)); }
      // The channels a read moves, in buffer order: those of the read
      // attribute, else every input channel (a digital output's are read back).
      std::vector<const tReplayChannel*> channelsToRead() const;
      std::vector<const tReplayChannel*> outputChannels() const;

      tReplayAttribute<double>& readTimeout() noexcept { return _readTimeout; }
      tReplayAttribute<tStringVector>& readChannels() noexcept { return _readChannels; }
      // The timing attribute a setter is given; kind says which setter matched.
      tReplayAttribute<int32_t>& timing(tCallKind kind) noexcept
      {
         _timingKind = kind;
         return _timing;
      }
      tCallKind timingKind() const noexcept { return _timingKind; }
      // The attribute a getter reads, holding the value the log gave.
      tAttributeBase* valueAttribute(uint32_t identifier, double value);

      // The recorded setter call whose value the next committal is checked
      // against (null: a setter the log does not have).
      void expectCommittal(const tRecordedCall* call) noexcept { _expectedCommittal = call; }
      const tRecordedCall* takeExpectedCommittal() noexcept
      {
         const tRecordedCall* call = _expectedCommittal;
         _expectedCommittal = nullptr;
         return call;
      }

   private:
      tReplaySession& _session;
      int32_t _recorded;
      std::string _name;
      std::vector<tReplayChannel> _channels;
      double _appliedReadTimeout;
      tReplayReader _reader{*this};
      tReplayWriter _writer{*this};
      tReplayAttribute<double> _readTimeout{*this, kAttributeReadTimeout, false};
      tReplayAttribute<tStringVector> _readChannels{*this, kAttributeReadChannelsToRead, true};
      tReplayAttribute<int32_t> _timing{*this, kAttributeSampleTimingType, true};
      tCallKind _timingKind = tCallKind::kSetTimingType;
      const tRecordedCall* _expectedCommittal = nullptr;
      tReplayAttribute<uint32_t> _unsignedValue{*this, 0, false};
      tReplayAttribute<int32_t> _signedValue{*this, 0, false};
      tReplayAttribute<double> _doubleValue{*this, 0, false};
   };
}
