/*
 * Decides whether a transfer may go ahead before samples move: an armed fault, a buffer that does
 * not match the channels, or a channel without a width in the format becomes an error in the
 * status. scaledChannelWidth takes the task's lock itself, while the other two functions take none
 * and rely on the channels staying put during the walk.
 */
#include "platform/tarvex/task/nTransferChecks.h"

#include "platform/tarvex/task/tSimTask.h"

namespace nTarvex::nTransferChecks
{
   void takeArmedFault(tSimTask& task, tFaultKind kind, const char* operation, tStatus2& status)
   {
      if (!tFaultTable::armed()) return;
      for (uint32_t i = 0; i < task.channelCount() && status.isNotFatal(); ++i)
      {
         // A code that makes the status fatal ends the loop, so faults armed for later channels
         // are left for a later call.
         if (const int32_t code = tFaultTable::take(kind, task.channel(i).record()); code != 0)
         {
            TARVEX_RECORDF(status, code, "The %s of the task '%s' failed (a fault armed by a test).", operation,
                           tShortUTF8(task.name().units()).c_str());
         }
      }
   }

   void checkDeclaredBuffers(tSimTask& task, const iScalingStrategy& strategy, const nPAL::tVector<uint32_t>& ids,
                             tScaledDataFormat format, tStatus2& status)
   {
      if (status.isFatal()) return;
      const tScalingStrategy* base = strategy.getFrameworkStrategy();
      if (base == nullptr) return;
      // A declared count of zero passes as no declaration; another count must equal the number of
      // channels moved.
      if (base->getChannelCount() != 0 && base->getChannelCount() != ids.size())
      {
         TARVEX_RECORDF(status, kStatusBufferDoesNotFitChannels, "The buffer describes %u channels; the task '%s' moves %u.",
                        base->getChannelCount(), tShortUTF8(task.name().units()).c_str(), static_cast<uint32_t>(ids.size()));
         return;
      }
      const nPAL::tVector<uint32_t>* lines = base->getLinesPerChannel();
      if (lines == nullptr) return;
      for (size_t i = 0; i < ids.size(); ++i)
      {
         const tTaskChannel& channel = task.channel(ids[i]);
         // The widths go by place in ids, not by position in the task: with ids {4, 2} and lines
         // {1, 3}, channel 4 must be 1 wide and channel 2 must be 3 wide. A list that is too short
         // fails at the first place it lacks.
         if (i >= lines->size() || (*lines)[i] != channel.scaledWidth(format))
         {
            TARVEX_RECORDF(status, kStatusBufferDoesNotFitChannels, "The buffer of the channel '%s' does not hold %u values.",
                           tShortUTF8(channel.name().units()).c_str(), channel.scaledWidth(format));
            return;
         }
      }
   }

   uint32_t scaledChannelWidth(tSimTask& task, const tCaseInsensitiveBasicString& channelName, tScaledDataFormat format,
                               bool outputsOnly, tStatus2& status)
   {
      if (status.isFatal()) return 0;
      nPAL::tSyncGuard guard(task.lock(), status);
      if (!guard.owns()) return 0;
      const tTaskChannel* channel = task.findChannel(channelName.units());
      if (channel == nullptr || (outputsOnly && !channel->isOutput()))
      {
         TARVEX_RECORDF(status, kStatusChannelNotInTask, "The %schannel '%s' is not in the task '%s'.",
                        outputsOnly ? "output " : "", tShortUTF8(channelName.units()).c_str(),
                        tShortUTF8(task.name().units()).c_str());
         return 0;
      }
      const uint32_t width = channel->scaledWidth(format);
      if (width == 0)
      {
         // The zero is returned along with the error, so a caller must not size a buffer by it.
         TARVEX_RECORDF(status, kStatusFormatNotSupported, "The channel '%s' has no samples in scaled data format %u.",
                        tShortUTF8(channelName.units()).c_str(), format);
      }
      return width;
   }
}
