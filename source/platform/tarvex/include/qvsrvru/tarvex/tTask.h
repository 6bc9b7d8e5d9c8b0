// Tasks of the driver framework: creation, channels, control and destruction,
// and the reader and writer that move one sample per channel through a
// scaling strategy.
//
// Task states, as a driver has them: unverified -> verified -> reserved ->
// committed -> running. Start moves up through the missing states and runs;
// stop returns to the state the task had before start; verify checks the
// attributes; reserve claims the physical channels, so that two tasks never
// use one physical channel at once; unreserve returns to verified; abort stops
// and returns to verified; commit prepares the hardware. Adding channels or
// changing an attribute makes the task unverified again.
#pragma once

#include <cstdint>

#include "qvsrvru/tStatus2.h"
#include "qvsrvru/tarvex/nTarvexTypes.h"
#include "qvsrvru/tarvex/tScalingStrategy.h"
#include "qvsrvru/tarvex/tarvexExport.h"

namespace nTarvex
{
   class tAttributeBase;

   // Moves samples from a task's input channels to a caller's buffer.
   class iTaskReader
   {
   public:
      // Reads one sample of every channel to read (all channels of the task,
      // or those set by the read attribute 0x1823, in that order) through the
      // strategy. kind is kTransferKind*; one is 1; options is 0. samplesRead
      // receives the number of samples moved per channel. A task that is not
      // running is read on demand (verified and reserved as needed, then left
      // as it was).
      virtual void read(uint32_t kind, uint32_t one, iScalingStrategy& strategy, uint32_t& samplesRead,
                        uint32_t options, tStatus2& status) = 0;
      // Values one sample of the named channel occupies in the format; with
      // kScaledFormatDigitalLineBytes, the channel's number of lines.
      virtual uint32_t getScaledChannelWidth(const tCaseInsensitiveBasicString& channelName,
                                             tScaledDataFormat format, tStatus2& status) = 0;
      // The reader's own attribute (kAttributeReadTimeout); null when it has none.
      virtual tAttributeBase* getAttribute(uint32_t identifier) noexcept = 0;

   protected:
      ~iTaskReader() = default;
   };

   // Moves samples from a caller's buffer to a task's output channels.
   class iTaskWriter
   {
   public:
      // Writes one sample of every channel of the task, in the order of
      // getChannelNames, through the strategy. A task that is not running
      // writes on demand; a running counter output task takes the new pulse
      // specification at once.
      virtual void write(uint32_t kind, uint32_t one, iScalingStrategy& strategy, uint32_t& samplesWritten,
                         tStatus2& status) = 0;
      virtual uint32_t getScaledChannelWidth(const tCaseInsensitiveBasicString& channelName,
                                             tScaledDataFormat format, tStatus2& status) = 0;
      // request 2: the names of the writer's channels in the order in which a
      // write takes them. Replaces the content of names.
      virtual void getChannelNames(uint32_t request, tStringVector& names, tStatus2& status) = 0;

   protected:
      ~iTaskWriter() = default;
   };

   class tTask
   {
   public:
      // Null when the task has no input channels (reader) or no output
      // channels (writer), or when a test made the task lack one.
      virtual iTaskReader* getReader() noexcept = 0;
      virtual iTaskWriter* getWriter() noexcept = 0;

      // The read timeout that the counter read last applied to this task; NaN
      // until one was applied. Kept for the caller, not used by the framework.
      virtual double getAppliedReadTimeout() const noexcept = 0;
      virtual void setAppliedReadTimeout(double seconds) noexcept = 0;

   protected:
      ~tTask() = default;
   };

   // Registers tasks with a host framework; callers pass none (null).
   class iTaskRegistrar;

   // Creates a task whose global channels come from the project store that
   // projectURL names (empty: the system store). An empty taskName gets a
   // unique name, written back into taskName. session and reserved are
   // emptyStrW.
   TARVEX_API void MAPICreateTask(tTask** taskHandle, tCaseInsensitiveBasicString& taskName,
                                  const tCaseInsensitiveBasicString& session,
                                  const tCaseInsensitiveBasicString& reserved, iTaskRegistrar* registrar,
                                  const tCaseInsensitiveBasicString& projectURL, tStatus2& status);

   // Adds global channels, named in a comma-separated list, resolved in the
   // task's project store and then in the system store. Refuses an unknown
   // name, a channel already in the task and a channel whose type the task
   // cannot mix with its others.
   TARVEX_API void MAPIAddChannelsToTask(tTask* task, const tCaseInsensitiveBasicString& channelNames,
                                         tStatus2& status);

   // Applies a kTaskAction*; an unknown action is refused by the framework.
   TARVEX_API void MAPIControl(tTask* task, uint32_t action, tStatus2& status);

   // Stops and destroys the task, whatever the status holds (an error is
   // recorded only into a status that holds none). A null task is ignored.
   TARVEX_API void MAPIDestroyTask(tTask* task, iTaskRegistrar* registrar, tStatus2& status);

   // The names of the task's channels, in task order, replacing the content of
   // channels. Does nothing when the status already holds an error.
   TARVEX_API void get1273(tTask* task, tStringList& channels, tStatus2& status);

   // Whether the handle designates a live task, so that the caller may use
   // the task's own functions (getReader, getWriter, ...); a null or stale
   // handle records kStatusInvalidTask and is never looked into. False
   // without a word when the status already holds an error.
   TARVEX_API bool MAPIIsTaskLive(tTask* task, tStatus2& status) noexcept;
}
