// The one table of status texts: the framework's own codes, the driver codes
// its callers rely on, and the codes of the system and of the platform, so
// that every status a host can meet has an English description.
#include "qvsrvru/tarvex/nTarvexStatusCodes.h"

#include "qvsrvru/tarvex/nTarvexDiagnostics.h"

namespace nTarvex
{
   namespace
   {
      // Pairs a code with its text. Both members are plain constants, so the whole table can be
      // constexpr: it needs no start-up code and can be read before main and from several threads
      // without a lock.
      struct tCodeText
      {
         // The lookup key, compared as a signed number. The sign is part of the key: 215500 and
         // -215500 are two different codes, and only the first has a row among the literal codes.
         int32_t code;
         // Must point to a string literal. describeCode hands this pointer straight to its caller,
         // so the text has to outlive every use of it.
         const char* text;
      };

      // A status has a description only if it has a row here, so a new code needs a new row. The
      // grouping is for readers; order matters just when two rows share a code, because the first
      // one then wins and the second is never returned. The compiler does not report such a
      // duplicate. Rows with a named constant follow the constant when its value changes, while
      // rows with a literal number have to be kept in step by hand.
      constexpr tCodeText kTexts[] = {
         {0, "The operation completed successfully."},

         // The system (qvsrvru).
         {-225501, "The item handle does not designate an item."},
         {-225505, "The channel type is not supported: no task manager exists for it."},
         {-225506, "The buffer dimension is not valid for this item."},
         {-225509, "The server polling rate is out of range. It must be between 0.001 and 1000 Hz."},
         {-225510, "The item is not in its task manager."},
         {-225511, "The item belongs to another project than the task it was to join."},
         {-225512, "The item state changed without a cause."},
         {-225513, "A callback is already attached to the item."},
         {-225514, "The item data type is not supported by the channel."},
         {-225515, "The caller's buffer is too small for the item's value."},
         {-225516, "The instance of the library is not open."},
         {-225517, "The project URL is empty; an empty URL names no project."},
         {-225518, "The queue of announced projects is full; the announcement was not kept."},
         {-50150, "The channel catalogue holds a channel of an unknown channel type."},
         {215500, "The item is pending: its channel has not joined the task yet."},
         {215501, "The item failed: the driver refused its channel."},
         {88800, "The reply area is full; the reply was cut short."},

         // The platform.
         {-50352, "Not enough memory is available to complete the operation."},
         {-50000, "The version range is empty: its newest version is older than its oldest compatible version."},
         {-50252, "The version range begins after the installed version: the installed component is too old."},
         {-50253, "The version range ends before the installed oldest compatible version: the caller is too old."},
         {-50103, "A lock could not be acquired."},
         {-50104, "A lock was not acquired within its time limit."},
         {-50105, "The operating system could not create a thread."},
         {-50004, "An argument passed to the platform is not valid."},

         // Driver codes that callers rely on.
         {kStatusAttributeTypeMismatch, "The attribute is missing or is not of the expected value type."},
         {kStatusTaskWithoutReaderOrWriter,
          "The task has no reader (it holds no input channels) or no writer (it holds no output channels)."},
         {kStatusPropertyNotSupported, "The property is not supported by the channel, the task or the reader."},
         {kStatusWrongLineCount, "The number of line values does not match the number of lines of the channel."},
         {kStatusReadTimeout, "Wait for sample timed out: no sample was acquired within the read timeout."},
         {kStatusChannelNotInTask, "The channel is not in the task."},
         {kStatusWrongPulseValueCount, "A pulse is given by exactly two values."},
         {kStatusPropertyReadOnly, "The property is read only and cannot be set."},
         {kStatusValuesDifferForChannels, "The property has different values for the channels named."},
         {kStatusValuesDifferForTask, "The property has different values for the channels of the task."},
         {kStatusValuesDifferForChannel, "The property has different values for the channels the name stands for."},
         {kStatusUTF8ConversionFailed, "The text could not be converted to UTF-8."},
         {kStatusDeviceUnavailable, "The device is reserved by another host or is disabled."},
         {kStatusStorageAttributeMissing, "The storage object in the configuration store does not have the attribute."},

         // The framework's own codes.
         {kStatusInvalidTask, "The task handle does not designate a task of the driver."},
         {kStatusTaskNameInUse, "A task with this name exists already."},
         {kStatusGlobalChannelNotFound, "The global channel is not in the configuration store."},
         {kStatusChannelNameListEmpty, "No channel name was given."},
         {kStatusChannelAlreadyInTask, "The channel, or its physical channel, is in the task already."},
         {kStatusChannelTypesCannotMix,
          "A task holds channels of one channel type only; the channel's type differs from the task's."},
         {kStatusCounterTaskHoldsOneChannel, "A counter task holds exactly one channel."},
         {kStatusChannelTypeNotSupported, "The simulated device does not support this channel type."},
         {kStatusTaskRunning, "The operation cannot be performed while the task is running."},
         {kStatusTaskHasNoChannels, "The task contains no channels."},
         {kStatusInvalidTaskAction, "The task control action is not known."},
         {kStatusResourceReserved, "The physical channel is reserved by another task."},
         {kStatusChannelNotVerified, "The channel's configuration in the store has not been verified."},
         {kStatusAttributeValueInvalid, "The property value is not valid."},
         {kStatusAttributeValueOutOfRange, "The property value is outside the range the device supports."},
         {kStatusCounterPulseInvalid,
          "The counter cannot generate the pulse: high and low time must each last at least two timebase ticks."},
         {kStatusTimingNotSupported, "The sample timing or sample mode is not supported by the channel."},
         {kStatusTransferDoesNotFitTask, "The kind or the data format of the read or write does not fit the task's channels."},
         {kStatusBufferDoesNotFitChannels, "The buffer description does not fit the channels (channel count or lines)."},
         {kStatusWriteValueOutOfRange, "The value to write is outside the range of the channel."},
         {kStatusStoreNotReadable, "The configuration store file cannot be read."},
         {kStatusStoreInvalid, "The configuration store file is not a valid store."},
         {kStatusStorageObjectNotFound, "The configuration store has no object of this class and name."},
         {kStatusStorageObjectHasNoParent, "The storage object has no parent."},
         {kStatusInvalidSession, "The configuration store session is not valid."},
         {kStatusInvalidArgument, "An argument passed to the driver is not valid."},
         {kStatusFormatNotSupported, "The scaled data format is not supported by the channel."},
         {kStatusStorageAttributeWrongType, "The storage attribute is not of the requested type."},
         {kStatusReplayLogInvalid, "The capture log cannot be replayed."},
         {kStatusReplayStopped, "The replay of the capture log has stopped: a divergence in strict mode, or the replay was finished."},
         {kStatusStoreURLNotLocal,
          "The store URL does not name a local file: only a local path, file:///path or file://localhost/path do."},
      };
   }

   // Looks the code up in kTexts and returns the stored pointer without copying. The result is
   // never null, stays valid for the life of the program and must not be freed. Nothing is
   // allocated and nothing can throw, so the function also works while an out-of-memory status
   // such as -50352 is being reported. For example, 88800 gives "The reply area is full; the reply
   // was cut short.", and 0 gives the success text.
   const char* describeCode(int32_t code) noexcept
   {
      // A linear search from the top is enough for a table of this size and lets the rows stay
      // grouped by origin. A binary search would need them sorted by code, which they are not:
      // -225501 is followed by -225505, and later by 215500.
      for (const tCodeText& entry : kTexts)
      {
         // The match is exact: there is no fallback to a neighbouring code, to the code with its
         // sign turned round, or to a general text for errors or warnings.
         if (entry.code == code) return entry.text;
      }
      // An unknown code yields an empty text and not null, so the result can be formatted with %s
      // or turned into a std::string without a check. Since no row has an empty text, a caller can
      // tell an unknown code by testing the first character for the terminator.
      return "";
   }
}
