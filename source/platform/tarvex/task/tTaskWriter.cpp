/*
 * Runs a one-sample write under the task's lock: the caller's strategy scales the caller's values
 * into the task's raw slots, and these are then applied to the channels to write. Checks come
 * first, and a fatal status at any step before the applying keeps the outputs untouched.
 * endTransfer and the journal line are reached on success and failure alike. Listing the channel
 * names takes the same lock.
 */
#include "platform/tarvex/task/tTaskWriter.h"

#include "platform/tarvex/scalers/nRawSlots.h"
#include "platform/tarvex/task/nTransferChecks.h"
#include "platform/tarvex/task/tSimTask.h"
#include "platform/tarvex/testing/tFaultTable.h"
#include "platform/tarvex/testing/tJournal.h"

namespace nTarvex
{
   namespace
   {
      // Counter outputs accept three descriptions of a pulse, the other outputs exactly one
      // format. Types not listed, inputs among them, give false, so writeLocked refuses to write
      // to them.
      bool fits(tChannelType type, uint32_t kind, tScaledDataFormat format) noexcept
      {
         switch (type)
         {
         case kChannelTypeAnalogOutput: return kind == kTransferKindAnalog && format == kScaledFormatF64;
         case kChannelTypeDigitalOutput: return kind == kTransferKindDigital && format == kScaledFormatDigitalLineBytes;
         case kChannelTypeCounterOutput:
            return kind == kTransferKindCounter && (format == kScaledFormatCounterDutyCycleFrequency ||
                                                    format == kScaledFormatCounterHighLowTime ||
                                                    format == kScaledFormatCounterHighLowTicks);
         default: return false;
         }
      }

      void journalValue(tJournalLine& line, const tTaskChannel& channel, uint64_t raw) noexcept
      {
         switch (channel.type())
         {
         // Seventeen significant digits are enough to get the same double back from the text.
         case kChannelTypeAnalogOutput: line.addValue("%.17g", nRawSlots::asDouble(raw)); break;
         case kChannelTypeDigitalOutput:
         {
            // Room for the 64 bits of a raw value and the terminator. The cap on count keeps both
            // the index and the shift below in range.
            char lines[65];
            const uint32_t count = channel.lines() < 64 ? channel.lines() : 64;
            for (uint32_t k = 0; k < count; ++k) lines[k] = ((raw >> k) & 1u) != 0 ? '1' : '0';
            lines[count] = '\0';
            line.addValue("%s", lines);
            break;
         }
         case kChannelTypeCounterOutput:
            // One raw value carries both tick counts, high in the lower 32 bits and low in the
            // upper: 0x0000000300000002 is logged as high=2 and low=3.
            line.addValue("high=%u", static_cast<uint32_t>(raw & 0xFFFFFFFFu));
            line.addValue("low=%u", static_cast<uint32_t>(raw >> 32));
            break;
         default: break;
         }
      }
   }

   void tTaskWriter::write(uint32_t kind, uint32_t one, iScalingStrategy& strategy, uint32_t& samplesWritten,
                           tStatus2& status)
   {
      // Cleared ahead of the early returns, so the caller reads 0 when the status was fatal
      // already or the lock was not obtained.
      samplesWritten = 0;
      if (status.isFatal()) return;
      nPAL::tSyncGuard guard(_task.lock(), status);
      if (!guard.owns()) return;
      writeLocked(kind, one, strategy, samplesWritten, status);
   }

   void tTaskWriter::writeLocked(uint32_t kind, uint32_t one, iScalingStrategy& strategy, uint32_t& samplesWritten,
                                 tStatus2& status)
   {
      const nPAL::tVector<uint32_t>& ids = _task.writeChannelIDs();
      nTransferChecks::takeArmedFault(_task, tFaultKind::kFailWrite, "write", status);
      const tScaledDataFormat format = strategy.getScaledDataFormat(status);
      if (status.isNotFatal() && (one != 1 || !fits(_task.channelType(), kind, format)))
      {
         TARVEX_RECORDF(status, kStatusTransferDoesNotFitTask,
                        "A write of kind %u in format %u does not fit the task '%s' (channel type %d).", kind, format,
                        tShortUTF8(_task.name().units()).c_str(), _task.channelType());
      }
      nTransferChecks::checkDeclaredBuffers(_task, strategy, ids, format, status);

      // Fetched outside the transfer block because the journal reads the same slots afterwards.
      uint64_t* raw = _task.rawSlots();
      // Needs a value even if beginTransfer is not reached, since endTransfer is called on that
      // path too.
      tSimTask::tState before = _task.state();
      if (status.isNotFatal() && _task.beginTransfer(before, status))
      {
         // The strategy is told the channels and their scalers before scale uses them. endScaling
         // reports into the same status, so it too can still stop the sample.
         strategy.setChannelIDVtr(ids, status);
         strategy.setScalerVtr(_task.outputScalers(), status);
         strategy.scale(0, 0, 1, raw, _task.rawLayout(), status);
         strategy.endScaling(0, 1, status);
         // A sample reaches the device only when every channel of it was
         // taken, so a refused value leaves all outputs as they were.
         if (status.isNotFatal())
         {
            // applyOutput neither throws nor reports a status, so once this loop starts it covers
            // all the channels, and the sample can be counted as written.
            for (uint32_t id : ids) _task.channel(id).applyOutput(raw[id]);
            samplesWritten = 1;
         }
      }
      _task.endTransfer(before);

      if (tJournal::enabled())
      {
         tJournalLine line;
         _task.journalLine(line);
         line.setOperation("write");
         for (uint32_t id : ids)
         {
            line.addChannel(_task.channel(id).name().units());
            // After a failed write the slots may hold values that were not applied, so the journal
            // then names the channels without values.
            if (samplesWritten != 0) journalValue(line, _task.channel(id), raw[id]);
         }
         line.code = status.getCode();
         tJournal::append(line);
      }
   }

   uint32_t tTaskWriter::getScaledChannelWidth(const tCaseInsensitiveBasicString& channelName, tScaledDataFormat format,
                                               tStatus2& status)
   {
      return nTransferChecks::scaledChannelWidth(_task, channelName, format, true, status);
   }

   void tTaskWriter::getChannelNames(uint32_t request, tStringVector& names, tStatus2& status)
   {
      if (status.isFatal()) return;
      // The request is checked before the lock is taken, so an unknown one is refused without
      // waiting for a running transfer.
      if (request != 2)
      {
         TARVEX_RECORDF(status, kStatusInvalidArgument, "The writer knows the request 2, not %u.", request);
         return;
      }
      nPAL::tSyncGuard guard(_task.lock(), status);
      if (!guard.owns()) return;
      // The list is cleared first, so its earlier content is gone even if an allocation fails. The
      // names follow the order of the channels to write.
      guardAllocation(status, [&] {
         names.clear();
         names.reserve(_task.writeChannelIDs().size());
         for (uint32_t id : _task.writeChannelIDs()) names.push_back(_task.channel(id).name());
      });
   }
}
