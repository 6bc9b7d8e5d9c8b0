/*
 * Simulates one channel of a task: readings of the physical channel become raw 64-bit slots, and
 * raw slots become the state of an output. The constructor builds the scalers and attributes that
 * fit the record's type, verify checks the settings, taskStarted and taskStopped bracket a run,
 * and acquire and applyOutput each handle one slot. For a counter output, the two tick counts are
 * the truth about the pulse: a stored pulse attribute is turned into ticks, and the ticks then
 * rewrite all six pulse attributes. The physical channel's state is shared beyond this object, so
 * its levels and ticks are read and written atomically.
 */
#include "platform/tarvex/task/tTaskChannel.h"

#include <cmath>
#include <cstdio>

#include "platform/services/iClock.h"
#include "platform/tarvex/scalers/nRawSlots.h"
#include "platform/tarvex/scalers/tAnalogInputScaler.h"
#include "platform/tarvex/scalers/tAnalogOutputScaler.h"
#include "platform/tarvex/scalers/tCounterInputScaler.h"
#include "platform/tarvex/scalers/tCounterOutputScaler.h"
#include "platform/tarvex/scalers/tDigitalInputScaler.h"
#include "platform/tarvex/scalers/tDigitalOutputScaler.h"
#include "platform/tarvex/signals/nSignals.h"
#include "platform/tarvex/task/tSimTask.h"
#include "platform/tarvex/testing/tJournal.h"

namespace nTarvex
{
   namespace
   {
      constexpr tAttributeTraits kPlain{};
      constexpr tAttributeTraits kDeviceValue{tReadOnly::kAlways, false, true, false};
      constexpr tAttributeTraits kPulseValue{tReadOnly::kNever, false, true, true};
      // Differs from kPulseValue in the second flag alone. Frequency, high time and low time use
      // it, the same three that coerceValue rounds to whole ticks; duty cycle and tick counts do
      // not.
      constexpr tAttributeTraits kCoercedPulseValue{tReadOnly::kNever, true, true, true};
      constexpr tAttributeTraits kFixedWhileRunning{tReadOnly::kWhileRunning, false, false, false};

      // Rounds to the nearest tick, halves upwards (2.5 gives 3), and saturates at both ends of
      // the 32-bit range.
      uint32_t roundTicks(double ticks) noexcept
      {
         // Written as a negation so that NaN gives 0 too; converting NaN or a negative value to an
         // unsigned integer would be undefined.
         if (!(ticks >= 0.0)) return 0;
         if (ticks >= 4294967295.0) return 0xFFFFFFFFu;
         return static_cast<uint32_t>(std::llround(ticks));
      }

      template <class T>
      void formatValue(tJournalLine& line, const T& value)
      {
         // 17 significant digits are enough to get the very same double back from the text.
         if constexpr (std::is_same_v<T, double>) line.addValue("%.17g", value);
         else if constexpr (std::is_same_v<T, uint32_t>) line.addValue("%u", value);
         else if constexpr (std::is_same_v<T, int32_t>) line.addValue("%d", value);
         else if constexpr (std::is_same_v<T, bool>) line.addValue("%s", value ? "true" : "false");
         else
         {
            // Names stop where the line is full.
            for (const tCaseInsensitiveBasicString& name : value)
            {
               if (!line.addValue("%s", tShortUTF8(name.units()).c_str())) break;
            }
         }
      }
   }

   // Journals what a caller did to an attribute of a task or a channel.
   void journalAttribute(const tSimTask& task, const tCaseInsensitiveBasicString* channel, const char* operation,
                         tAttributeBase& attribute, int32_t code) noexcept
   {
      // Leaves before the line is built and the attribute's value is fetched, so a disabled
      // journal costs next to nothing.
      if (!tJournal::enabled()) return;
      tJournalLine line;
      task.journalLine(line);
      line.setOperation(operation);
      // Null stands for an attribute of the task itself, whose line then names no channel.
      if (channel != nullptr) line.addChannel(channel->units());
      char action[32];
      formatText(action, sizeof action, "0x%X", attribute.getDescriptor().getIdentifier());
      line.setAction(action);
      // The class ID decides which cast is valid, so a new attribute class needs its own case
      // here. Until it has one, its lines are journalled without a value.
      switch (attribute.getClassID())
      {
      case kAttributeClassF64: formatValue(line, static_cast<tAttribute<double>&>(attribute).getValue()); break;
      case kAttributeClassU32: formatValue(line, static_cast<tAttribute<uint32_t>&>(attribute).getValue()); break;
      case kAttributeClassI32: formatValue(line, static_cast<tAttribute<int32_t>&>(attribute).getValue()); break;
      case kAttributeClassBool: formatValue(line, static_cast<tAttribute<bool>&>(attribute).getValue()); break;
      case kAttributeClassStringVector:
         formatValue(line, static_cast<tAttribute<tStringVector>&>(attribute).getValue());
         break;
      default: break;
      }
      line.code = code;
      tJournal::append(line);
   }

   // Takes a reference on the record but merely borrows the two physical states, which freeParts
   // does not delete; they must outlive the channel. The source may be null, and counterRate then
   // falls back on the record.
   tTaskChannel::tTaskChannel(tSimTask& task, const tChannelRecord& record, uint32_t index,
                              tPhysicalChannelState& physical, tPhysicalChannelState* source, bool deviceUnavailable)
      : _task(task), _record(&record), _index(index), _physical(&physical), _source(source),
        _deviceUnavailable(deviceUnavailable)
   {
      // Comes before the try block because freeParts gives back one reference; a failure further
      // down must find it already taken.
      _record->addReference();
      try
      {
         _timingType = addAttribute<int32_t>(kAttributeSampleTimingType, kSampleTimingOnDemand, kPlain);
         _sampleMode = addAttribute<int32_t>(kAttributeSampleQuantityMode, kSampleModeFinite, kPlain);
         const uint32_t lines = record.digital.lines;
         switch (record.type)
         {
         case kChannelTypeAnalogInput: _inputScaler = new tAnalogInputScaler(*this); break;
         case kChannelTypeAnalogOutput: _outputScaler = new tAnalogOutputScaler(*this); break;
         case kChannelTypeCounterInput: _inputScaler = new tCounterInputScaler(*this); break;
         case kChannelTypeDigitalInput:
            _inputScaler = new tDigitalInputScaler(*this);
            addAttribute<uint32_t>(kAttributeDINumLines, lines, kDeviceValue);
            break;
         case kChannelTypeDigitalOutput:
            // A digital output gets an input scaler as well, since its levels can be read back
            // through acquire.
            _inputScaler = new tDigitalInputScaler(*this);
            _outputScaler = new tDigitalOutputScaler(*this);
            addAttribute<uint32_t>(kAttributeDONumLines, lines, kDeviceValue);
            addAttribute<uint32_t>(kAttributeDOInvertLines, record.digital.invertLines ? 1u : 0u, kFixedWhileRunning);
            break;
         case kChannelTypeCounterOutput:
            _outputScaler = new tCounterOutputScaler(*this);
            // The ticks must be set before refreshPulseAttributes runs below. The pulse attributes
            // are created with 0 and get their real first values from these ticks.
            _highTicks = record.counterOutput.highTicks;
            _lowTicks = record.counterOutput.lowTicks;
            addAttribute<int32_t>(kAttributeCOOutputType, record.counterOutput.outputType,
                                  tAttributeTraits{tReadOnly::kAlways, false, false, false});
            _frequency = addAttribute<double>(kAttributeCOPulseFrequency, 0.0, kCoercedPulseValue);
            _dutyCycle = addAttribute<double>(kAttributeCOPulseDutyCycle, 0.0, kPulseValue);
            _highTime = addAttribute<double>(kAttributeCOPulseHighTime, 0.0, kCoercedPulseValue);
            _lowTime = addAttribute<double>(kAttributeCOPulseLowTime, 0.0, kCoercedPulseValue);
            _highTicksAttribute = addAttribute<uint32_t>(kAttributeCOPulseHighTicks, 0, kPulseValue);
            _lowTicksAttribute = addAttribute<uint32_t>(kAttributeCOPulseLowTicks, 0, kPulseValue);
            // Has to follow the creation of all six pulse attributes: the refresh tests just
            // _frequency for null and then uses the other five.
            refreshPulseAttributes();
            break;
         default: break;
         }
      }
      catch (...)
      {
         // The destructor does not run for an object whose constructor throws, so whatever was
         // built so far is freed here.
         freeParts();
         throw;
      }
   }

   tTaskChannel::~tTaskChannel() { freeParts(); }

   // Serves both the destructor and a failed constructor, so it copes with a partly built channel.
   // Counts and pointers are cleared on the way, which makes a second call harmless.
   void tTaskChannel::freeParts() noexcept
   {
      for (uint32_t i = 0; i < _attributeCount; ++i) delete _attributes[i];
      _attributeCount = 0;
      delete _inputScaler;
      delete _outputScaler;
      _inputScaler = _outputScaler = nullptr;
      if (_record != nullptr) _record->releaseReference();
      _record = nullptr;
   }

   // The attribute is owned by the channel through _attributes. If the allocation throws, neither
   // array nor count has changed. The array must have room for the richest type, a counter output,
   // which adds 9: two for timing, the output type and six for the pulse.
   template <class T>
   tSimAttribute<T>* tTaskChannel::addAttribute(uint32_t identifier, const T& initial, tAttributeTraits traits)
   {
      auto* attribute = new tSimAttribute<T>(identifier, *this, initial, traits);
      _attributes[_attributeCount++] = attribute;
      return attribute;
   }

   // A digital output is not an input here even though it has an input scaler; code that wants the
   // read-back must not rely on this method.
   bool tTaskChannel::isInput() const noexcept
   {
      return type() == kChannelTypeAnalogInput || type() == kChannelTypeCounterInput ||
             type() == kChannelTypeDigitalInput;
   }

   bool tTaskChannel::isOutput() const noexcept
   {
      return type() == kChannelTypeAnalogOutput || type() == kChannelTypeCounterOutput ||
             type() == kChannelTypeDigitalOutput;
   }

   // Bytes that one sample of this channel takes in the given format, or 0 when the format does
   // not suit the type. Line bytes take one byte per line, so 8 lines give 8; a counter pulse
   // takes 16 as two doubles or 8 as two 32-bit tick counts.
   uint32_t tTaskChannel::scaledWidth(tScaledDataFormat format) const noexcept
   {
      switch (type())
      {
      case kChannelTypeAnalogInput:
      case kChannelTypeAnalogOutput:
      case kChannelTypeCounterInput: return format == kScaledFormatF64 ? 8 : 0;
      case kChannelTypeDigitalInput:
      case kChannelTypeDigitalOutput: return format == kScaledFormatDigitalLineBytes ? lines() : 0;
      case kChannelTypeCounterOutput:
         if (format == kScaledFormatCounterDutyCycleFrequency || format == kScaledFormatCounterHighLowTime) return 16;
         return format == kScaledFormatCounterHighLowTicks ? 8 : 0;
      default: return 0;
      }
   }

   // Returns null for an attribute that this channel type does not have, such as a pulse attribute
   // on an analog input.
   tAttributeBase* tTaskChannel::findAttribute(uint32_t identifier) noexcept
   {
      for (uint32_t i = 0; i < _attributeCount; ++i)
      {
         if (_attributes[i]->getDescriptor().getIdentifier() == identifier) return _attributes[i];
      }
      return nullptr;
   }

   // Stops at the first problem, so the status describes one fault at a time, and does nothing
   // when the status is already fatal. The channel itself is not changed.
   void tTaskChannel::verify(tStatus2& status) const
   {
      if (status.isFatal()) return;
      // The name as text only for a message (verifying a large task must
      // not convert every name).
      const auto text = [this] { return tShortUTF8(name().units()); };
      if (!_record->verified)
      {
         TARVEX_RECORDF(status, kStatusChannelNotVerified, "The channel '%s' is marked as not verified in the store.", text().c_str());
         return;
      }
      const int32_t timing = _timingType->getValue();
      // On-demand timing suits each channel type; implicit timing is accepted for counter outputs
      // alone.
      if (timing != kSampleTimingOnDemand && !(timing == kSampleTimingImplicit && type() == kChannelTypeCounterOutput))
      {
         TARVEX_RECORDF(status, kStatusTimingNotSupported, "The channel '%s' does not support the sample timing type %d.",
                        text().c_str(), timing);
         return;
      }
      const int32_t mode = _sampleMode->getValue();
      if (mode != kSampleModeFinite && mode != kSampleModeContinuous && mode != kSampleModeHardwareTimedSinglePoint)
      {
         TARVEX_RECORDF(status, kStatusTimingNotSupported, "The channel '%s' does not support the sample mode %d.", text().c_str(), mode);
         return;
      }
      // The negated comparison rejects equal limits and NaN as well as reversed ones.
      if ((type() == kChannelTypeAnalogInput || type() == kChannelTypeAnalogOutput) &&
          !(_record->analog.minimum < _record->analog.maximum))
      {
         TARVEX_RECORDF(status, kStatusAttributeValueOutOfRange, "The range of the channel '%s' (%g to %g) is empty.",
                        text().c_str(), _record->analog.minimum, _record->analog.maximum);
         return;
      }
      // This catches what coerceValue lets through: a high time may be rounded to 1 tick there,
      // and a duty cycle near 0 or 1 can leave one side with fewer than 2.
      if (type() == kChannelTypeCounterOutput && (_highTicks < 2 || _lowTicks < 2))
      {
         TARVEX_RECORDF(status, kStatusCounterPulseInvalid,
                        "The pulse of the channel '%s' lasts %u ticks high and %u ticks low; each needs at least 2.",
                        text().c_str(), _highTicks, _lowTicks);
      }
   }

   // ---- running -------------------------------------------------------------

   void tTaskChannel::taskStarted(uint64_t nowMicroseconds) noexcept
   {
      // For a counter input both time stamps begin at the start time, but they part afterwards:
      // _startedMicroseconds stays, as measure counts the first whole period from it, while
      // _lastMicroseconds moves on with each accumulation. Analog and digital channels need no
      // preparation.
      switch (type())
      {
      case kChannelTypeCounterInput:
         _edges = 0.0;
         _running = true;
         _startedMicroseconds = _lastMicroseconds = nowMicroseconds;
         break;
      case kChannelTypeCounterOutput: _physical->startGenerating(_highTicks, _lowTicks, timebase()); break;
      default: break;
      }
   }

   void tTaskChannel::taskStopped(uint64_t nowMicroseconds) noexcept
   {
      switch (type())
      {
      case kChannelTypeCounterInput:
         // Must come before _running is cleared, because accumulateEdges ignores a stopped counter
         // and the edges since the last read would be lost.
         accumulateEdges(nowMicroseconds);
         _running = false;
         break;
      case kChannelTypeCounterOutput: _physical->generating.store(false, std::memory_order_release); break;
      default: break;
      }
   }

   // A connected source takes precedence over the rate in the record. A negative or NaN rate in
   // the record counts as 0, meaning no signal.
   double tTaskChannel::counterRate() const noexcept
   {
      if (_source != nullptr) return _source->generatedFrequency();
      return _record->counterInput.edgeRateHz > 0.0 ? _record->counterInput.edgeRateHz : 0.0;
   }

   // Adds the edges since the last call, taking the present rate for the whole interval. Fractions
   // are kept: at 1000 Hz, 2500 microseconds add 2.5 edges, and 500 more bring the total to 3.
   void tTaskChannel::accumulateEdges(uint64_t nowMicroseconds) noexcept
   {
      // The time stamps are unsigned, so a time before the last one would wrap to a huge interval;
      // it is ignored instead.
      if (!_running || nowMicroseconds <= _lastMicroseconds) return;
      _edges += counterRate() * nSignals::secondsOf(nowMicroseconds - _lastMicroseconds);
      _lastMicroseconds = nowMicroseconds;
   }

   // Reads the channel as of the given time. The timeout matters for counter inputs alone, and raw
   // is left as it was when the status is or becomes fatal.
   void tTaskChannel::acquire(uint64_t nowMicroseconds, uint64_t& raw, double timeoutSeconds, tStatus2& status)
   {
      if (status.isFatal()) return;
      switch (type())
      {
      case kChannelTypeAnalogInput:
      {
         const tAnalogConfig& config = _record->analog;
         double value = nSignals::analogInputValue(*_record, nowMicroseconds, _source);
         // The slot has two forms: with a resolution it holds a converter code, without one the
         // bits of a double, clamped to the channel's range. Whoever reads the slot must make the
         // same distinction.
         if (config.resolutionBits != 0)
         {
            raw = nSignals::convertToCode(config, value);
            return;
         }
         if (value < config.minimum) value = config.minimum;
         if (value > config.maximum) value = config.maximum;
         raw = nRawSlots::bitsOf(value);
         return;
      }
      case kChannelTypeDigitalInput: raw = nSignals::digitalInputLines(*_record, nowMicroseconds, _source); return;
      case kChannelTypeDigitalOutput:
         // These are the levels on the lines, as applyOutput left them after any inversion; they
         // are not inverted back here.
         raw = _physical->digitalLevels.load(std::memory_order_acquire) & nSignals::lineMask(lines());
         return;
      case kChannelTypeCounterInput: measure(nowMicroseconds, raw, timeoutSeconds, status); return;
      default: raw = 0; return;
      }
   }

   // An edge count returns at once. Frequency and period measurements may put the calling thread
   // to sleep, up to the timeout.
   void tTaskChannel::measure(uint64_t nowMicroseconds, uint64_t& raw, double timeoutSeconds, tStatus2& status)
   {
      const tCounterInputConfig& config = _record->counterInput;
      if (config.measurement == tCounterMeasurement::kEdgeCount)
      {
         accumulateEdges(nowMicroseconds);
         // Counts like a 32-bit counter that rolls over: a sum of 4294967300 reads as 4. Rounding
         // down leaves out an edge that is not complete yet.
         const double count = std::fmod(static_cast<double>(config.initialCount) + std::floor(_edges), 4294967296.0);
         raw = nRawSlots::bitsOf(count);
         return;
      }
      // A measurement needs one whole period of the signal since the counter
      // started; until then the read waits, at most for the timeout.
      const double rate = counterRate();
      // A counter that is not running is treated as started now, so it waits for one full period
      // on each read.
      const uint64_t since = _running ? _startedMicroseconds : nowMicroseconds;
      // For example, a counter started at 1.0 s with a 2 Hz signal has its first period at 1.5 s;
      // a read at 1.2 s waits 0.3 s. Without a signal the -1 is just a placeholder, since arrives
      // is false then anyway.
      double waitSeconds = rate > 0.0 ? nSignals::secondsOf(since) + 1.0 / rate - nSignals::secondsOf(nowMicroseconds) : -1.0;
      if (rate > 0.0 && waitSeconds <= 0.0) waitSeconds = 0.0;
      const bool arrives = rate > 0.0 && waitSeconds <= timeoutSeconds;
      // A period that will not come in time still uses up the whole timeout before the error, as a
      // real wait would.
      const double pause = arrives ? waitSeconds : timeoutSeconds;
      if (pause > 0.0)
      {
         nPAL::iClock& clock = nPAL::getClock();
         // The deadline is in microseconds but the sleep in milliseconds, both rounded up so as
         // not to wake too soon: a pause of 0.0125 s sleeps 13 ms for a deadline 12500
         // microseconds away.
         const uint64_t until = nowMicroseconds + static_cast<uint64_t>(std::ceil(pause * 1e6));
         clock.sleepMilliseconds(static_cast<uint32_t>(std::ceil(pause * 1000.0)));
         // A sleep that ended early (the thread is being ended) is a timeout.
         if (clock.nowMicroseconds() + 999 < until && arrives)
         {
            TARVEX_RECORDF(status, kStatusReadTimeout, "The measurement of the channel '%s' was interrupted.",
                           tShortUTF8(name().units()).c_str());
            return;
         }
      }
      if (!arrives)
      {
         TARVEX_RECORDF(status, kStatusReadTimeout, "The channel '%s' measured no %s within the timeout of %g s.",
                        tShortUTF8(name().units()).c_str(), rate > 0.0 ? "whole period" : "edges", timeoutSeconds);
         return;
      }
      // The rate is above 0 here, as arrives demands it, so the division for the period is sound.
      raw = nRawSlots::bitsOf(config.measurement == tCounterMeasurement::kFrequency ? rate : 1.0 / rate);
   }

   void tTaskChannel::applyOutput(uint64_t raw) noexcept
   {
      switch (type())
      {
      case kChannelTypeAnalogOutput: _physical->setAnalogOutput(nRawSlots::asDouble(raw)); break;
      case kChannelTypeDigitalOutput:
      {
         // Inversion comes before the mask because it also sets the bits above the last line. With
         // 4 lines, raw 0101 becomes 1010 once the upper bits are cut off.
         uint64_t levels = raw;
         if (_record->digital.invertLines) levels = ~levels;
         _physical->digitalLevels.store(levels & nSignals::lineMask(lines()), std::memory_order_release);
         break;
      }
      case kChannelTypeCounterOutput:
         // The lower half carries the high ticks and the upper half the low ticks:
         // 0x0000000300000005 means 5 high and 3 low. pulseTicks is packed the same way.
         setPulse(static_cast<uint32_t>(raw & 0xFFFFFFFFu), static_cast<uint32_t>(raw >> 32));
         break;
      default: break;
      }
   }

   // ---- counter output pulse ----------------------------------------------

   void tTaskChannel::setPulse(uint32_t highTicks, uint32_t lowTicks) noexcept
   {
      // The new pulse reaches the physical channel at once only while the task runs; otherwise
      // taskStarted hands over the ticks kept here.
      _highTicks = highTicks;
      _lowTicks = lowTicks;
      refreshPulseAttributes();
      if (_task.isRunning()) _physical->updatePulse(highTicks, lowTicks, timebase());
   }

   void tTaskChannel::refreshPulseAttributes() noexcept
   {
      // Other channel types have no pulse attributes, yet attributeRestored calls this for them
      // too.
      if (_frequency == nullptr) return;
      const double tb = timebase();
      // Added in 64 bits, as two large tick counts overflow 32. With a timebase of 1 MHz, 300 high
      // and 700 low ticks give 1000 Hz, a duty cycle of 0.3, and times of 0.0003 s and 0.0007 s.
      const double period = static_cast<double>(uint64_t{_highTicks} + _lowTicks);
      _frequency->assignCurrent(period > 0.0 ? tb / period : 0.0);
      _dutyCycle->assignCurrent(period > 0.0 ? static_cast<double>(_highTicks) / period : 0.0);
      _highTime->assignCurrent(static_cast<double>(_highTicks) / tb);
      _lowTime->assignCurrent(static_cast<double>(_lowTicks) / tb);
      _highTicksAttribute->assignCurrent(_highTicks);
      _lowTicksAttribute->assignCurrent(_lowTicks);
   }

   // Derives the ticks from the one attribute that changed. A new frequency keeps the duty cycle,
   // a new duty cycle keeps the period, and a new time or tick count changes its own half alone.
   // Attributes outside the pulse change nothing.
   void tTaskChannel::recomputePulse(const tAttributeBase& changed) noexcept
   {
      const double tb = timebase();
      uint32_t high = _highTicks;
      uint32_t low = _lowTicks;
      const uint64_t period = uint64_t{high} + low;
      // An empty pulse has no duty cycle to keep, so a new frequency then splits the period
      // evenly.
      const double duty = period != 0 ? static_cast<double>(high) / static_cast<double>(period) : 0.5;
      if (&changed == _frequency)
      {
         // At 1 MHz with 300 high and 700 low ticks, setting 2000 Hz gives a period of 500 ticks,
         // of which 150 are high and 350 low.
         const uint32_t newPeriod = roundTicks(tb / _frequency->getValue());
         high = roundTicks(newPeriod * duty);
         low = newPeriod > high ? newPeriod - high : 0;
      }
      else if (&changed == _dutyCycle)
      {
         // A period of 1000 ticks and a duty cycle of 0.25 give 250 high and 750 low. A duty cycle
         // of 1 or more leaves 0 low ticks rather than wrapping around, and verify then refuses
         // the pulse.
         high = roundTicks(static_cast<double>(period) * _dutyCycle->getValue());
         low = period > high ? static_cast<uint32_t>(period - high) : 0;
      }
      else if (&changed == _highTime) high = roundTicks(_highTime->getValue() * tb);
      else if (&changed == _lowTime) low = roundTicks(_lowTime->getValue() * tb);
      else if (&changed == _highTicksAttribute) high = _highTicksAttribute->getValue();
      else if (&changed == _lowTicksAttribute) low = _lowTicksAttribute->getValue();
      else return;
      // The refresh also rewrites the attribute that was changed, so it reads back as what the
      // ticks can express: with a period of 1000, a duty cycle of 0.3333 becomes 0.333.
      _highTicks = high;
      _lowTicks = low;
      refreshPulseAttributes();
   }

   // ---- iAttributeOwner -------------------------------------------------------

   bool tTaskChannel::isTaskRunning() const noexcept { return _task.isRunning(); }

   void tTaskChannel::describeOwner(char* buffer, size_t capacity) const noexcept
   {
      formatText(buffer, capacity, "the channel '%s' of the task '%s'", tShortUTF8(name().units()).c_str(),
                    tShortUTF8(_task.name().units()).c_str());
   }

   // Refuses zero, negative, infinite and NaN values whatever the identifier, and then rounds
   // frequency and pulse times to whole ticks. Other values pass unchanged.
   void tTaskChannel::coerceValue(uint32_t identifier, double& value, tStatus2& status) const
   {
      const double tb = timebase();
      if (!(value > 0.0) || !std::isfinite(value))
      {
         TARVEX_RECORDF(status, kStatusAttributeValueInvalid, "The value %g of property 0x%X of the channel '%s' must be greater than 0.",
                        value, identifier, tShortUTF8(name().units()).c_str());
         return;
      }
      if (identifier == kAttributeCOPulseFrequency)
      {
         // The counter divides its timebase: a period of at least 4 ticks.
         double period = std::round(tb / value);
         // At a timebase of 1 MHz, 300000 Hz would need 3 ticks; it is raised to 4 and the value
         // becomes 250000 Hz. The upper limit keeps the period within 32 bits.
         period = std::min(std::max(period, 4.0), 4294967295.0);
         value = tb / period;
      }
      else if (identifier == kAttributeCOPulseHighTime || identifier == kAttributeCOPulseLowTime)
      {
         // At 1 MHz, 2.6 microseconds become 3 ticks and so 3 microseconds. The lower limit of 1
         // keeps a tiny time from turning into 0.
         double ticks = std::round(value * tb);
         ticks = std::min(std::max(ticks, 1.0), 4294967295.0);
         value = ticks / tb;
      }
   }

   void tTaskChannel::retrieveAttribute(tAttributeBase& attribute, tStatus2&)
   {
      _task.channelChanged(*this);
      const uint32_t identifier = attribute.getDescriptor().getIdentifier();
      if (identifier == kAttributeDINumLines || identifier == kAttributeDONumLines)
      {
         static_cast<tSimAttribute<uint32_t>&>(attribute).assignCurrent(lines());
         return;
      }
      if (type() == kChannelTypeCounterOutput && _task.isRunning())
      {
         // What the counter generates now.
         const uint64_t ticks = _physical->pulseTicks.load(std::memory_order_acquire);
         // Both halves come from a single atomic load, so they belong to the same pulse even if it
         // is being updated meanwhile.
         _highTicks = static_cast<uint32_t>(ticks & 0xFFFFFFFFu);
         _lowTicks = static_cast<uint32_t>(ticks >> 32);
         refreshPulseAttributes();
      }
   }

   // Hands the counter the whole pulse, whichever attribute is committed. A pulse that is too
   // short sets the status and leaves the counter with its previous one; both outcomes are
   // journalled.
   void tTaskChannel::commitAttribute(tAttributeBase& attribute, tStatus2& status)
   {
      if (_highTicks < 2 || _lowTicks < 2)
      {
         TARVEX_RECORDF(status, kStatusCounterPulseInvalid,
                        "The counter of the channel '%s' refuses a pulse of %u ticks high and %u ticks low.",
                        tShortUTF8(name().units()).c_str(), _highTicks, _lowTicks);
      }
      else
      {
         _physical->updatePulse(_highTicks, _lowTicks, timebase());
      }
      journalAttribute(_task, &name(), "commitAttribute", attribute, status.getCode());
   }

   void tTaskChannel::attributeStored(tAttributeBase& attribute, tStatus2& status)
   {
      // Kept so that putting the value back restores the very ticks, which
      // recomputing from a rounded value would not always give.
      _ticksBeforeStore[0] = _highTicks;
      // Both counts have to be saved before recomputePulse overwrites them.
      _ticksBeforeStore[1] = _lowTicks;
      _lastStored = &attribute;
      _task.channelChanged(*this);
      // Follows the saving above. For an attribute that is not part of the pulse it does nothing.
      recomputePulse(attribute);
      journalAttribute(_task, &name(), "setAttribute", attribute, status.getCode());
   }

   void tTaskChannel::attributeRestored(tAttributeBase& attribute) noexcept
   {
      _task.channelChanged(*this);
      // The saved ticks belong to the latest store alone; for an older one the pulse is worked out
      // again from the restored value.
      if (&attribute != _lastStored)
      {
         recomputePulse(attribute);
         return;
      }
      // At 1 MHz, storing 250000 Hz turns 3 high and 4 low ticks into 2 and 2. Recomputing from
      // the old frequency would then give 4 and 3; the saved counts bring back 3 and 4.
      _highTicks = _ticksBeforeStore[0];
      _lowTicks = _ticksBeforeStore[1];
      // The saved ticks serve one restore; forgetting the attribute keeps a later restore from
      // bringing back outdated counts.
      _lastStored = nullptr;
      refreshPulseAttributes();
   }
}
