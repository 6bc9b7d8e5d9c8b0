/*
 * Runs a one-sample read under the task's lock: the request is checked against the task, each
 * channel to read puts a raw value into the task's slots, and the caller's strategy scales those
 * into the caller's buffer. The status steers the steps: once it is fatal the transfer is skipped
 * or cut short, yet endTransfer and the journal line are still reached. samplesRead tells the
 * caller the outcome, 1 for a whole sample and 0 otherwise.
 */
#include "platform/tarvex/task/tTaskReader.h"

#include "platform/services/iClock.h"
#include "platform/tarvex/task/nTransferChecks.h"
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
         // Digital output counts as readable because its lines can be read back; the other output
         // types fall to the default.
         case kChannelTypeDigitalOutput: return kTransferKindDigital;
         default: return 0;
         }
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
      nTransferChecks::takeArmedFault(_task, tFaultKind::kFailRead, "read", status);
      const tScaledDataFormat format = strategy.getScaledDataFormat(status);
      const tChannelType type = _task.channelType();
      // Only the two digital types are read as line bytes; analog and counter samples are both
      // expected as doubles.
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
      nTransferChecks::checkDeclaredBuffers(_task, strategy, ids, format, status);

      // Set before the condition because endTransfer below takes it even when beginTransfer was
      // not called.
      tSimTask::tState before = _task.state();
      if (status.isNotFatal() && _task.beginTransfer(before, status))
      {
         // One clock value serves all channels, so they share a sampling time even if a counter
         // measurement waits in between. The timeout is handed whole to each channel, not divided
         // among them.
         const uint64_t now = nPAL::getClock().nowMicroseconds();
         const double timeout = _task.readTimeout().getValue();
         uint64_t* raw = _task.rawSlots();
         for (size_t i = 0; i < ids.size() && status.isNotFatal(); ++i)
         {
            // Slots are indexed by channel ID, not by position in the list: IDs 2 and 0 fill
            // raw[2] and raw[0]. The strategy gets the same IDs below to find them.
            _task.channel(ids[i]).acquire(now, raw[ids[i]], timeout, status);
         }
         if (status.isNotFatal())
         {
            strategy.setChannelIDVtr(ids, status);
            strategy.setScalerVtr(_task.inputScalers(), status);
            strategy.scale(0, 0, 1, raw, _task.rawLayout(), status);
            strategy.endScaling(0, 1, status);
            // Set only after endScaling, so a sample that was acquired but failed in scaling still
            // counts as 0.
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
            // A false return ends the list of channels, but the line is still appended with what
            // it holds and the status code.
            if (!line.addChannel(_task.channel(id).name().units())) break;
         }
         line.code = status.getCode();
         tJournal::append(line);
      }
   }

   uint32_t tTaskReader::getScaledChannelWidth(const tCaseInsensitiveBasicString& channelName, tScaledDataFormat format,
                                               tStatus2& status)
   {
      return nTransferChecks::scaledChannelWidth(_task, channelName, format, false, status);
   }

   tAttributeBase* tTaskReader::getAttribute(uint32_t identifier) noexcept
   {
      return identifier == kAttributeReadTimeout ? &_task.readTimeout() : nullptr;
   }
}
