/*
 * Answers questions about a replayed task from its list of channels, and passes reads and writes
 * on to the session that owns the task. The channel types decide nearly everything: whether the
 * task has a reader or a writer, which channels a transfer moves, and how many bytes a scaled
 * sample takes. Since the lists are worked out anew on each call, channels the session adds later
 * count from the next call on. Values the log gave for getters are placed in attributes held by
 * the task, so callers receive pointers into the task and not objects of their own.
 */
#include "platform/tarvex/replay/tReplayTask.h"

#include <cmath>
#include <limits>

#include "platform/tarvex/replay/tReplaySession.h"

namespace nTarvex
{
   namespace
   {
      // A digital output passes both this test and isOutput, so a task with nothing but digital
      // outputs has a reader as well as a writer.
      bool isInput(tChannelType type) noexcept
      {
         return type == kChannelTypeAnalogInput || type == kChannelTypeCounterInput ||
                type == kChannelTypeDigitalInput || type == kChannelTypeDigitalOutput;
      }

      bool isOutput(tChannelType type) noexcept
      {
         return type == kChannelTypeAnalogOutput || type == kChannelTypeCounterOutput ||
                type == kChannelTypeDigitalOutput;
      }

      // As the simulation's channels have it: the values one sample occupies.
      uint32_t scaledWidth(const tReplayChannel& channel, tScaledDataFormat format) noexcept
      {
         // The result is in bytes, and 0 means the channel cannot supply the format. A digital
         // channel of 8 lines takes 8 as line bytes, one per line; with 0 lines it yields 0 and is
         // therefore refused like an unsupported format.
         switch (channel.type)
         {
         case kChannelTypeAnalogInput:
         case kChannelTypeAnalogOutput:
         case kChannelTypeCounterInput: return format == kScaledFormatF64 ? 8 : 0;
         case kChannelTypeDigitalInput:
         case kChannelTypeDigitalOutput: return format == kScaledFormatDigitalLineBytes ? channel.lines : 0;
         case kChannelTypeCounterOutput:
            if (format == kScaledFormatCounterDutyCycleFrequency || format == kScaledFormatCounterHighLowTime) return 16;
            return format == kScaledFormatCounterHighLowTicks ? 8 : 0;
         default: return 0;
         }
      }

      uint32_t widthOf(const tReplayTask& task, const tCaseInsensitiveBasicString& channelName, tScaledDataFormat format,
                       bool outputsOnly, tStatus2& status)
      {
         if (status.isFatal()) return 0;
         const tReplayChannel* channel = task.findChannel(channelName.units());
         // For the writer, a channel that exists but is no output gets the same error as an
         // unknown name; only the word "output" in the text differs.
         if (channel == nullptr || (outputsOnly && !isOutput(channel->type)))
         {
            TARVEX_RECORDF(status, kStatusChannelNotInTask, "The %schannel '%s' is not in the task '%s'.",
                           outputsOnly ? "output " : "", tShortUTF8(channelName.units()).c_str(), task.name().c_str());
            return 0;
         }
         const uint32_t width = scaledWidth(*channel, format);
         if (width == 0)
         {
            TARVEX_RECORDF(status, kStatusFormatNotSupported, "The channel '%s' has no samples in scaled data format %u.",
                           tShortUTF8(channelName.units()).c_str(), format);
         }
         return width;
      }
   }

   void tReplayReader::read(uint32_t kind, uint32_t, iScalingStrategy& strategy, uint32_t& samplesRead, uint32_t,
                            tStatus2& status)
   {
      _task.session().read(_task, kind, strategy, samplesRead, status);
   }

   uint32_t tReplayReader::getScaledChannelWidth(const tCaseInsensitiveBasicString& channelName,
                                                 tScaledDataFormat format, tStatus2& status)
   {
      return widthOf(_task, channelName, format, false, status);
   }

   tAttributeBase* tReplayReader::getAttribute(uint32_t identifier) noexcept
   {
      return identifier == kAttributeReadTimeout ? &_task.readTimeout() : nullptr;
   }

   void tReplayWriter::write(uint32_t kind, uint32_t, iScalingStrategy& strategy, uint32_t& samplesWritten,
                             tStatus2& status)
   {
      _task.session().write(_task, kind, strategy, samplesWritten, status);
   }

   uint32_t tReplayWriter::getScaledChannelWidth(const tCaseInsensitiveBasicString& channelName,
                                                 tScaledDataFormat format, tStatus2& status)
   {
      return widthOf(_task, channelName, format, true, status);
   }

   void tReplayWriter::getChannelNames(uint32_t request, tStringVector& names, tStatus2& status)
   {
      if (status.isFatal()) return;
      // A refused request leaves names as the caller passed it, because the list is cleared only
      // after this check.
      if (request != 2)
      {
         TARVEX_RECORDF(status, kStatusInvalidArgument, "The writer knows the request 2, not %u.", request);
         return;
      }
      guardAllocation(status, [&] {
         names.clear();
         for (const tReplayChannel& channel : _task.channels())
         {
            if (isOutput(channel.type)) names.push_back(channel.name);
         }
      });
   }

   // NaN equals no number, so until setAppliedReadTimeout is called the applied timeout matches no
   // requested one.
   tReplayTask::tReplayTask(tReplaySession& session, int32_t recorded, std::string name)
      : _session(session), _recorded(recorded), _name(std::move(name)),
        _appliedReadTimeout(std::numeric_limits<double>::quiet_NaN())
   {
   }

   iTaskReader* tReplayTask::getReader() noexcept
   {
      for (const tReplayChannel& channel : _channels)
      {
         if (isInput(channel.type)) return &_reader;
      }
      return nullptr;
   }

   iTaskWriter* tReplayTask::getWriter() noexcept
   {
      for (const tReplayChannel& channel : _channels)
      {
         if (isOutput(channel.type)) return &_writer;
      }
      return nullptr;
   }

   // The pointer leads into the channel vector, so a later addChannel can invalidate it. With
   // duplicate names the first channel added wins.
   const tReplayChannel* tReplayTask::findChannel(std::u16string_view name) const noexcept
   {
      for (const tReplayChannel& channel : _channels)
      {
         if (equalsIgnoringCase(channel.name.units(), name)) return &channel;
      }
      return nullptr;
   }

   std::vector<const tReplayChannel*> tReplayTask::channelsToRead() const
   {
      std::vector<const tReplayChannel*> channels;
      // Names the task lacks are skipped, the others keep the list's order, and a name listed
      // twice gives its channel twice.
      for (const tCaseInsensitiveBasicString& name : _readChannels.getValue())
      {
         if (const tReplayChannel* channel = findChannel(name.units())) channels.push_back(channel);
      }
      // An empty list and a list with no known name both end in the default, all input channels in
      // task order.
      if (!channels.empty()) return channels;
      for (const tReplayChannel& channel : _channels)
      {
         if (isInput(channel.type)) channels.push_back(&channel);
      }
      return channels;
   }

   std::vector<const tReplayChannel*> tReplayTask::outputChannels() const
   {
      std::vector<const tReplayChannel*> channels;
      for (const tReplayChannel& channel : _channels)
      {
         if (isOutput(channel.type)) channels.push_back(&channel);
      }
      return channels;
   }

   // Getters of one value type share one attribute, so the next call for that type overwrites what
   // an earlier pointer shows: after high ticks 100 and then low ticks 50, both pointers read 50.
   tAttributeBase* tReplayTask::valueAttribute(uint32_t identifier, double value)
   {
      switch (identifier)
      {
      case kAttributeDOInvertLines:
      case kAttributeDINumLines:
      case kAttributeDONumLines:
      case kAttributeCOPulseHighTicks:
      case kAttributeCOPulseLowTicks:
         // NaN, infinities and negative values become 0 here, and a fraction is cut off, so 12.9
         // gives 12.
         _unsignedValue.assign(std::isfinite(value) && value >= 0 ? static_cast<uint32_t>(value) : 0);
         return &_unsignedValue;
      case kAttributeCOOutputType:
         // Unlike the unsigned case, negative values are kept.
         _signedValue.assign(std::isfinite(value) ? static_cast<int32_t>(value) : 0);
         return &_signedValue;
      case kAttributeCOPulseHighTime:
      case kAttributeCOPulseLowTime:
      case kAttributeCOPulseDutyCycle:
      case kAttributeCOPulseFrequency:
         _doubleValue.assign(value);
         return &_doubleValue;
      default: return nullptr;
      }
   }
}
