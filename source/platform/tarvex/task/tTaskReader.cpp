#include "platform/tarvex/task/tTaskReader.h"

#include "platform/services/iClock.h"
#include "platform/tarvex/task/tSimTask.h"
#include "platform/tarvex/testing/tFaultTable.h"
#include "platform/tarvex/testing/tJournal.h"

namespace nTarvex
{
   namespace
   {
      uint32_t kindOf(tChannelType type) noexcept
      {
         switch (type)
         {
         case kChannelTypeAnalogInput: return kTransferKindAnalog;
         case kChannelTypeCounterInput: return kTransferKindCounter;
         case kChannelTypeDigitalInput:
         case kChannelTypeDigitalOutput: return kTransferKindDigital;
         default: return 0;
         }
      }

      // Checks what a framework strategy declared about the caller's buffers.
      bool checkDeclaredBuffers(tSimTask& task, const iScalingStrategy& strategy, const nPAL::tVector<uint32_t>& ids,
                                tScaledDataFormat format, tStatus2& status)
      {
         const tScalingStrategy* base = strategy.getFrameworkStrategy();
         if (base == nullptr) return true;
         if (base->getChannelCount() != 0 && base->getChannelCount() != ids.size())
         {
            TARVEX_RECORDF(status, kStatusBufferDoesNotFitChannels, "The buffer describes %u channels; the task '%s' moves %u.",
                           base->getChannelCount(), tShortUTF8(task.name().units()).c_str(), static_cast<uint32_t>(ids.size()));
            return false;
         }
         const nPAL::tVector<uint32_t>* lines = base->getLinesPerChannel();
         if (lines == nullptr) return true;
         for (size_t i = 0; i < ids.size(); ++i)
         {
            const tTaskChannel& channel = task.channel(ids[i]);
            if (i >= lines->size() || (*lines)[i] != channel.scaledWidth(format))
            {
               TARVEX_RECORDF(status, kStatusBufferDoesNotFitChannels, "The buffer of the channel '%s' does not hold %u values.",
                              tShortUTF8(channel.name().units()).c_str(), channel.scaledWidth(format));
               return false;
            }
         }
         return true;
      }
   }

   void tTaskReader::read(uint32_t kind, uint32_t one, iScalingStrategy& strategy, uint32_t& samplesRead, uint32_t,
                          tStatus2& status)
   {
      samplesRead = 0;
      if (status.isFatal()) return;
      nPAL::tSyncGuard guard(_task.lock(), status);
      if (!guard.owns()) return;
      readLocked(kind, one, strategy, samplesRead, status);
   }

   void tTaskReader::readLocked(uint32_t kind, uint32_t one, iScalingStrategy& strategy, uint32_t& samplesRead,
                                tStatus2& status)
   {
      const nPAL::tVector<uint32_t>& ids = _task.readChannelIDs();
      if (tFaultTable::armed())
      {
         for (uint32_t i = 0; i < _task.channelCount() && status.isNotFatal(); ++i)
         {
            if (const int32_t code = tFaultTable::take(tFaultKind::kFailRead, _task.channel(i).record()); code != 0)
            {
               TARVEX_RECORDF(status, code, "The read of the task '%s' failed (a fault armed by a test).",
                              tShortUTF8(_task.name().units()).c_str());
            }
         }
      }
      const tScaledDataFormat format = strategy.getScaledDataFormat(status);
      const tChannelType type = _task.channelType();
      const tScaledDataFormat expected = type == kChannelTypeDigitalInput || type == kChannelTypeDigitalOutput
                                            ? kScaledFormatDigitalLineBytes
                                            : kScaledFormatF64;
      if (status.isNotFatal() && (one != 1 || kind != kindOf(type) || format != expected))
      {
         TARVEX_RECORDF(status, kStatusTransferDoesNotFitTask,
                        "A read of kind %u in format %u does not fit the task '%s' (channel type %d).", kind, format,
                        tShortUTF8(_task.name().units()).c_str(), type);
      }
      if (status.isNotFatal())
      {
         if (const tCaseInsensitiveBasicString* unknown = _task.unknownChannelToRead(); unknown != nullptr)
         {
            TARVEX_RECORDF(status, kStatusChannelNotInTask, "The channel to read '%s' is not in the task '%s'.",
                           tShortUTF8(unknown->units()).c_str(), tShortUTF8(_task.name().units()).c_str());
         }
      }
      if (status.isNotFatal()) checkDeclaredBuffers(_task, strategy, ids, format, status);

      tSimTask::tState before = _task.state();
      if (status.isNotFatal() && _task.beginTransfer(before, status))
      {
         const uint64_t now = nPAL::getClock().nowMicroseconds();
         const double timeout = _task.readTimeout().getValue();
         uint64_t* raw = _task.rawSlots();
         for (size_t i = 0; i < ids.size() && status.isNotFatal(); ++i)
         {
            _task.channel(ids[i]).acquire(now, raw[ids[i]], timeout, status);
         }
         if (status.isNotFatal())
         {
            strategy.setChannelIDVtr(ids, status);
            strategy.setScalerVtr(_task.inputScalers(), status);
            strategy.scale(0, 0, 1, raw, _task.rawLayout(), status);
            strategy.endScaling(0, 1, status);
            if (status.isNotFatal()) samplesRead = 1;
         }
      }
      _task.endTransfer(before);

      if (tJournal::enabled())
      {
         tJournalLine line;
         _task.journalLine(line);
         line.setOperation("read");
         for (uint32_t id : ids)
         {
            if (!line.addChannel(_task.channel(id).name().units())) break;
         }
         line.code = status.getCode();
         tJournal::append(line);
      }
   }

   uint32_t tTaskReader::getScaledChannelWidth(const tCaseInsensitiveBasicString& channelName, tScaledDataFormat format,
                                               tStatus2& status)
   {
      if (status.isFatal()) return 0;
      nPAL::tSyncGuard guard(_task.lock(), status);
      if (!guard.owns()) return 0;
      const tTaskChannel* channel = _task.findChannel(channelName.units());
      if (channel == nullptr)
      {
         TARVEX_RECORDF(status, kStatusChannelNotInTask, "The channel '%s' is not in the task '%s'.",
                        tShortUTF8(channelName.units()).c_str(), tShortUTF8(_task.name().units()).c_str());
         return 0;
      }
      const uint32_t width = channel->scaledWidth(format);
      if (width == 0)
      {
         TARVEX_RECORDF(status, kStatusFormatNotSupported, "The channel '%s' has no samples in scaled data format %u.",
                        tShortUTF8(channelName.units()).c_str(), format);
      }
      return width;
   }

   tAttributeBase* tTaskReader::getAttribute(uint32_t identifier) noexcept
   {
      return identifier == kAttributeReadTimeout ? &_task.readTimeout() : nullptr;
   }
}
