// tTaskChannel: one channel of a task. It holds the store's record of the
// channel, the channel's attributes in this task, its scalers, the physical
// channel it uses and, for counters, the counting or the pulse of this task.
// It is owned by its task and used under the task's lock.
#pragma once

#include <cstdint>

#include "platform/tarvex/attributes/tSimAttribute.h"
#include "platform/tarvex/signals/tPhysicalChannelState.h"
#include "platform/tarvex/store/tChannelRecord.h"
#include "qvsrvru/tarvex/tScalingStrategy.h"

namespace nTarvex
{
   class tSimTask;

   class tTaskChannel final : public iAttributeOwner, public nPAL::tPlatformObject
   {
   public:
      // source is the looped-back physical channel, if the channel has one.
      // Throws std::bad_alloc.
      tTaskChannel(tSimTask& task, const tChannelRecord& record, uint32_t index, tPhysicalChannelState& physical,
                   tPhysicalChannelState* source, bool deviceUnavailable);
      ~tTaskChannel();
      tTaskChannel(const tTaskChannel&) = delete;
      tTaskChannel& operator=(const tTaskChannel&) = delete;

      const tChannelRecord& record() const noexcept { return *_record; }
      tChannelType type() const noexcept { return _record->type; }
      const tCaseInsensitiveBasicString& name() const noexcept { return _record->name; }
      uint32_t index() const noexcept { return _index; }
      tPhysicalChannelState& physical() noexcept { return *_physical; }
      bool deviceUnavailable() const noexcept { return _deviceUnavailable; }
      uint32_t lines() const noexcept { return _record->digital.lines; }
      bool isInput() const noexcept;
      bool isOutput() const noexcept;

      iScaler* inputScaler() noexcept { return _inputScaler; }
      iScaler* outputScaler() noexcept { return _outputScaler; }
      // Bytes of one scaled sample in the format; 0 when the channel has no such form.
      uint32_t scaledWidth(tScaledDataFormat format) const noexcept;

      // The attribute of this identifier, or null when the channel type has none.
      tAttributeBase* findAttribute(uint32_t identifier) noexcept;

      // The channel's part of verifying its task.
      void verify(tStatus2& status) const;
      // Whether the channel passed its task's last verification and has not
      // changed since (the task keeps it).
      bool isVerified() const noexcept { return _verified; }
      void setVerified(bool verified) noexcept { _verified = verified; }

      void taskStarted(uint64_t nowMicroseconds) noexcept;
      void taskStopped(uint64_t nowMicroseconds) noexcept;

      // One raw sample of an input (or of an output's read-back) into raw.
      // A counter measurement may wait, on the platform clock, for at most
      // timeoutSeconds.
      void acquire(uint64_t nowMicroseconds, uint64_t& raw, double timeoutSeconds, tStatus2& status);
      // Applies one raw sample that the output scaler made.
      void applyOutput(uint64_t raw) noexcept;

      // The counter output pulse of this task, in timebase ticks.
      uint32_t highTicks() const noexcept { return _highTicks; }
      uint32_t lowTicks() const noexcept { return _lowTicks; }
      double timebase() const noexcept { return _record->counterOutput.timebaseHz; }

      // iAttributeOwner
      bool isTaskRunning() const noexcept override;
      void describeOwner(char* buffer, size_t capacity) const noexcept override;
      using iAttributeOwner::coerceValue;
      void coerceValue(uint32_t identifier, double& value, tStatus2& status) const override;
      void retrieveAttribute(tAttributeBase& attribute, tStatus2& status) override;
      void commitAttribute(tAttributeBase& attribute, tStatus2& status) override;
      void attributeStored(tAttributeBase& attribute, tStatus2& status) override;
      void attributeRestored(tAttributeBase& attribute) noexcept override;

   private:
      void freeParts() noexcept;
      template <class T>
      tSimAttribute<T>* addAttribute(uint32_t identifier, const T& initial, tAttributeTraits traits);
      void recomputePulse(const tAttributeBase& changed) noexcept;
      void setPulse(uint32_t highTicks, uint32_t lowTicks) noexcept;
      void refreshPulseAttributes() noexcept;
      double counterRate() const noexcept;
      void accumulateEdges(uint64_t nowMicroseconds) noexcept;
      void measure(uint64_t nowMicroseconds, uint64_t& raw, double timeoutSeconds, tStatus2& status);

      static constexpr uint32_t kMaxAttributes = 10;

      tSimTask& _task;
      const tChannelRecord* _record;   // one reference
      uint32_t _index;
      tPhysicalChannelState* _physical;
      tPhysicalChannelState* _source;
      bool _deviceUnavailable;
      bool _verified = false;
      iScaler* _inputScaler = nullptr;
      iScaler* _outputScaler = nullptr;
      tAttributeBase* _attributes[kMaxAttributes] = {};
      uint32_t _attributeCount = 0;

      tSimAttribute<int32_t>* _timingType = nullptr;
      tSimAttribute<int32_t>* _sampleMode = nullptr;
      tSimAttribute<double>* _frequency = nullptr;
      tSimAttribute<double>* _dutyCycle = nullptr;
      tSimAttribute<double>* _highTime = nullptr;
      tSimAttribute<double>* _lowTime = nullptr;
      tSimAttribute<uint32_t>* _highTicksAttribute = nullptr;
      tSimAttribute<uint32_t>* _lowTicksAttribute = nullptr;

      // Counter output: the pulse of this task.
      uint32_t _highTicks = 0;
      uint32_t _lowTicks = 0;
      uint32_t _ticksBeforeStore[2] = {};
      const tAttributeBase* _lastStored = nullptr;

      // Counter input: edges counted while the task runs.
      double _edges = 0.0;
      uint64_t _lastMicroseconds = 0;
      uint64_t _startedMicroseconds = 0;
      bool _running = false;
   };
}
