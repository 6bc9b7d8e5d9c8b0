// The driver call wrappers. Each one states its name, its capture records,
// and its one driver operation; tDriverCallFrame does the rest. The attribute
// helpers below implement how getters agree across channels and how a value
// is set on a typed attribute.
#include "qvsrvru/nMiniDAQ.h"

#include <algorithm>
#include <iterator>

#include "qvsrvr/nQVSRVRTypes.h"
#include "qvsrvr/driver/tArrayPerChannelInputScalingStrategy.h"
#include "qvsrvr/driver/tArrayPerChannelOutputScalingStrategy.h"
#include "qvsrvr/driver/tCounterDutyCycleAndFrequencyF64.h"
#include "qvsrvr/driver/tCounterHighAndLowTicks.h"
#include "qvsrvr/driver/tCounterHighAndLowTimesF64.h"
#include "qvsrvr/driver/tDriverCallFrame.h"
#include "qvsrvr/driver/tInterleavedInputScalingStrategy.h"
#include "qvsrvr/driver/tInterleavedOutputScalingStrategy.h"
#include "qvsrvru/tarvex/nTarvexStatusCodes.h"
#include "qvsrvru/tarvex/tAttribute.h"
#include "qvsrvru/tarvex/tConstCache.h"

namespace nQVSRVR100::nMiniDAQ
{
   namespace
   {
      using nTarvex::tAttribute;
      using nTarvex::tAttributeBase;
      using nTarvex::tConstCache;
      using tAttributeList = nPAL::tVector<tAttributeBase*>;

      constexpr const char* kSourceFile = "nMiniDAQ";

      // The framework's codes that the wrappers record themselves.
      enum : int32_t
      {
         kStatusAttributeTypeMismatch = nTarvex::kStatusAttributeTypeMismatch,
         kStatusNoReaderOrWriter = nTarvex::kStatusTaskWithoutReaderOrWriter,
         kStatusNoReadTimeoutAttribute = nTarvex::kStatusPropertyNotSupported,
         kStatusAttributeReadOnly = nTarvex::kStatusPropertyReadOnly,
         kStatusChannelValuesDifferNamed = nTarvex::kStatusValuesDifferForChannels,   // more than one channel named
         kStatusChannelValuesDifferAll = nTarvex::kStatusValuesDifferForTask,         // all channels of the task
         kStatusChannelValuesDifferOne = nTarvex::kStatusValuesDifferForChannel,      // one name that covers several channels
         kStatusBufferDoesNotFitChannels = nTarvex::kStatusBufferDoesNotFitChannels,
      };

      // What the capture records for the arguments that the wrappers do not
      // pass to the driver.
      constexpr double kRecordedTimeout = -1.0;
      constexpr uint32_t kRecordedSamplesPerChannel = 1;
      constexpr uint32_t kRecordedAutoStart = 0;

      // The second argument of every read and write.
      constexpr uint32_t kOneSamplePerChannel = 1;

      // Room for the attributes of a few channels, so that the usual lists
      // need no further allocation.
      constexpr size_t kAttributeListCapacity = 4;

      // ---- Capture helpers ------------------------------------------------

      const char* actionName(uint32_t action) noexcept
      {
         static constexpr const char* kNames[] = {
            "Tarvex_Val_Task_Start",   "Tarvex_Val_Task_Stop",      "Tarvex_Val_Task_Verify",
            "Tarvex_Val_Task_Commit",  "Tarvex_Val_Task_Reserve",   "Tarvex_Val_Task_Unreserve",
            "Tarvex_Val_Task_Abort",
         };
         return action < std::size(kNames) ? kNames[action] : nullptr;
      }

      void recordAction(tCaptureRecords& records, uint32_t action) noexcept
      {
         if (const char* name = actionName(action))
         {
            records.text("action", name);
         }
         else
         {
            records.value("action", action, kCaptureTypeSigned);
         }
      }

      // The "data" record of the digital reads and writes: one byte per channel
      // buffer (at most 8), holding the channel's first 8 lines as bits, line
      // 0 in bit 0.
      struct tLineSummary
      {
         uint8_t bytes[tCaptureRecords::kMaxArrayElements] = {};
         size_t count = 0;
      };

      tLineSummary summarizeLines(const tBufferVector& data, const tU32Vector& linesPerChannel) noexcept
      {
         tLineSummary summary;
         summary.count = std::min(data.size(), tCaptureRecords::kMaxArrayElements);
         for (size_t channel = 0; channel < summary.count; ++channel)
         {
            const uint8_t* lines = data[channel];
            const uint32_t lineCount = channel < linesPerChannel.size() ? linesPerChannel[channel] : 0;
            if (lines == nullptr) continue;
            for (uint32_t line = 0; line < lineCount && line < 8; ++line)
            {
               if (lines[line] != 0) summary.bytes[channel] |= static_cast<uint8_t>(1u << line);
            }
         }
         return summary;
      }

      // After "data", every line of every channel, so that a replay of the
      // log has the exact levels: "linesPerChannel" (one byte per channel
      // buffer: its line count) and "lines" (one byte per line, 0 or 1,
      // channel after channel). A buffer for them that cannot be had leaves
      // both out.
      void recordAllLines(tCaptureRecords& records, const tBufferVector& data,
                          const tU32Vector& linesPerChannel) noexcept
      {
         nPAL::tVector<uint8_t> counts;
         nPAL::tVector<uint8_t> lines;
         const bool copied = nPAL::attempt([&] {
            counts.reserve(data.size());
            for (size_t channel = 0; channel < data.size(); ++channel)
            {
               const uint32_t lineCount = channel < linesPerChannel.size() ? linesPerChannel[channel] : 0;
               counts.push_back(static_cast<uint8_t>(std::min<uint32_t>(lineCount, 255)));
               const uint8_t* levels = data[channel];
               for (uint32_t line = 0; line < lineCount; ++line)
               {
                  lines.push_back(levels != nullptr && levels[line] != 0 ? 1 : 0);
               }
            }
         });
         if (!copied) return;
         records.raw("linesPerChannel", counts.data(), 1, static_cast<uint32_t>(counts.size()), kCaptureTypeByteArray);
         records.raw("lines", lines.data(), 1, static_cast<uint32_t>(lines.size()), kCaptureTypeByteArray);
      }

      void recordDigitalData(tCaptureRecords& records, const tBufferVector& data,
                             const tU32Vector& linesPerChannel) noexcept
      {
         records.value("data.size", static_cast<uint32_t>(data.size()), kCaptureTypeSize);
         const tLineSummary summary = summarizeLines(data, linesPerChannel);
         records.bytes("data", summary.bytes, summary.count);
         recordAllLines(records, data, linesPerChannel);
      }

      // "data" holds at most the first kMaxArrayElements values; "data.rest"
      // follows with the others when there are more, so that a replay of
      // the log has every value.
      void recordDoubles(tCaptureRecords& records, const tF64Vector& data) noexcept
      {
         records.value("data.size", static_cast<uint32_t>(data.size()), kCaptureTypeSize);
         records.doubles("data", data.data(), data.size());
         constexpr size_t kFirst = tCaptureRecords::kMaxArrayElements;
         if (data.size() <= kFirst) return;
         const auto rest = static_cast<uint32_t>(data.size() - kFirst);
         records.raw("data.rest", data.data() + kFirst, sizeof(double), rest * uint32_t{sizeof(double)},
                     kCaptureTypeDoubleArray);
      }

      // The parameters every write records before its own values.
      void recordWriteParameters(tCaptureRecords& records, tTask* const& task) noexcept
      {
         records.taskHandle(task);
         records.value("timeout", kRecordedTimeout, kCaptureTypeScalar);
         records.value("autoStart", kRecordedAutoStart, kCaptureTypeBool32);
      }

      // ---- Status helpers -------------------------------------------------

      // Records a code with the attribute identifier attached as a property
      // item, when the code is taken.
      void recordWithProperty(tStatus2& status, int32_t code, uint32_t identifier, int32_t line) noexcept
      {
         if (status.setCode(code, kComponent, kSourceFile, line))
         {
            status.addReportItem(kStatusReportItemPropertyID, identifier);
         }
      }

      // The reader or writer of a live task. A stale handle is never looked
      // into: the framework tells it from a live one (-209001), as it does
      // for every other wrapper.
      nTarvex::iTaskReader* readerOf(tTask* task, tStatus2& status) noexcept
      {
         if (status.isFatal() || !nTarvex::MAPIIsTaskLive(task, status)) return nullptr;
         nTarvex::iTaskReader* reader = task->getReader();
         if (reader == nullptr) recordStatus(status, kStatusNoReaderOrWriter, kSourceFile, __LINE__);
         return reader;
      }

      nTarvex::iTaskWriter* writerOf(tTask* task, tStatus2& status) noexcept
      {
         if (status.isFatal() || !nTarvex::MAPIIsTaskLive(task, status)) return nullptr;
         nTarvex::iTaskWriter* writer = task->getWriter();
         if (writer == nullptr) recordStatus(status, kStatusNoReaderOrWriter, kSourceFile, __LINE__);
         return writer;
      }

      // Declares how many channels the caller's buffer holds, so that the
      // framework refuses a buffer that does not fit the task's channels
      // (-209019) instead of moving samples past its end. An empty buffer
      // would declare nothing and is refused here, as is a count of 0 that a
      // caller passes for a list of buffers of another length.
      bool declareChannels(nTarvex::tScalingStrategy& strategy, size_t channelCount, tStatus2& status) noexcept
      {
         if (channelCount == 0 || channelCount > UINT32_MAX)
         {
            recordStatus(status, kStatusBufferDoesNotFitChannels, kSourceFile, __LINE__);
            return false;
         }
         strategy.setChannelCount(static_cast<uint32_t>(channelCount));
         return true;
      }

      // An empty attribute list with room for a few entries.
      void prepareAttributeList(tAttributeList& attributes, tStatus2& status) noexcept
      {
         if (!nPAL::attempt([&] { attributes.reserve(kAttributeListCapacity); }))
         {
            recordStatus(status, kStatusOutOfMemory, kSourceFile, __LINE__);
         }
      }

      // ---- Attribute reads ------------------------------------------------

      // The value of one attribute as a T, fetched from the driver when the
      // attribute has a retrieval step. False when the status holds an error.
      template <class T>
      bool fetchValue(tAttributeBase* attribute, T& value, tStatus2& status) noexcept
      {
         tAttribute<T>* typed = nTarvex::asTypedAttribute<T>(attribute);
         if (typed == nullptr)
         {
            recordStatus(status, kStatusAttributeTypeMismatch, kSourceFile, __LINE__);
            return false;
         }
         if (typed->hasRetrievalStrategy()) typed->_invokeRetrievalStrategy(status);
         if (status.isFatal()) return false;
         value = typed->getValue();
         return true;
      }

      // Reads one attribute of every channel of the list (empty: all) and
      // gives data the common value. Values that differ (exactly, so that a
      // value that is not a number never agrees) fail by how the channels were
      // named; data then keeps its value.
      template <class T>
      void getAttributeValue(tTask* task, uint32_t identifier, const tStringList& channels, T& data,
                             tStatus2& status) noexcept
      {
         // Both framework calls do nothing when the status already holds an error.
         nTarvex::verifyAttributes(task, status);
         tAttributeList attributes;
         prepareAttributeList(attributes, status);
         nTarvex::getChannelAttributeList(task, identifier, channels, attributes, status);
         if (status.isFatal()) return;

         T first{};
         if (!fetchValue(attributes.empty() ? nullptr : attributes.front(), first, status)) return;
         bool differ = false;
         for (size_t index = 1; index < attributes.size(); ++index)
         {
            T value{};
            if (!fetchValue(attributes[index], value, status)) return;
            if (!(value == first)) differ = true;
         }
         if (differ)
         {
            const int32_t code = channels.empty()       ? kStatusChannelValuesDifferAll
                                 : channels.size() == 1 ? kStatusChannelValuesDifferOne
                                                        : kStatusChannelValuesDifferNamed;
            recordWithProperty(status, code, identifier, __LINE__);
            return;
         }
         data = first;
      }

      // ---- Attribute writes -----------------------------------------------

      // Whether the attribute already holds this value as a caller's setting.
      template <class T>
      bool isSetTo(const tAttribute<T>& attribute, const T& value) noexcept
      {
         return attribute.isSet() && attribute.getRequestedValue() == value;
      }

      // Stores a value in the attribute, coerced where the attribute coerces.
      // Returns whether the value changed. A caller that has compared the
      // value with the attribute's already says so (the value may be a long
      // list of names); only a coerced value is a copy.
      template <class T>
      bool storeValue(tAttribute<T>& attribute, const T& value, bool knownToDiffer, tStatus2& status)
      {
         if (!attribute.hasCommittalStrategy() && attribute.getDescriptor().isReadOnly())
         {
            attribute.setStatusAndDescription(status, kStatusAttributeReadOnly);
            return false;
         }
         if (!knownToDiffer && isSetTo(attribute, value)) return false;
         if (!attribute.hasCoercion())
         {
            attribute.store(value, value, status);
            return status.isNotFatal();
         }
         T coerced = value;
         attribute.coerce(coerced, status);
         if (status.isFatal()) return false;
         attribute.store(value, coerced, status);
         return status.isNotFatal();
      }

      // Sets one typed attribute. An unchanged value without a committal step
      // does nothing; with a committal step the value goes to the driver at
      // once and a refused value is rolled back. A changed value makes the
      // task need verification again.
      template <class T>
      void setAttributeValue(tTask* task, tAttributeBase* attribute, const T& value, tStatus2& status) noexcept
      {
         if (status.isFatal()) return;
         tAttribute<T>* typed = nTarvex::asTypedAttribute<T>(attribute);
         if (typed == nullptr)
         {
            recordStatus(status, kStatusAttributeTypeMismatch, kSourceFile, __LINE__);
            return;
         }
         const bool committal = typed->hasCommittalStrategy();
         if (!committal && isSetTo(*typed, value)) return;

         bool changed = false;
         // Copies of a value (a vector of names) may fail to allocate.
         const bool completed = nPAL::attempt([&] {
            if (!committal)
            {
               changed = storeValue(*typed, value, true, status);
               return;
            }
            const typename tAttribute<T>::tSnapshot before = typed->snapshot();
            changed = storeValue(*typed, value, false, status);
            typed->_invokeCommittalStrategy(status);
            if (status.isFatal())
            {
               typed->restore(before);
               changed = false;
            }
         });
         if (!completed)
         {
            recordStatus(status, kStatusOutOfMemory, kSourceFile, __LINE__);
            return;
         }
         if (changed) nTarvex::setAttributeStateNotVerified(task, status);
      }

      // Sets the timing attribute of every channel of the task.
      void setTimingAttribute(tTask* task, uint32_t identifier, int32_t data, tStatus2& status) noexcept
      {
         tAttributeList attributes;
         prepareAttributeList(attributes, status);
         nTarvex::getTimingAttributePtrList(task, tConstCache::emptyListW(), identifier, attributes, status);
         for (tAttributeBase* attribute : attributes)
         {
            if (status.isFatal()) break;
            setAttributeValue<int32_t>(task, attribute, data, status);
         }
      }

      // Applies the counter read's timeout unless the task already has it.
      // NaN never equals the remembered value, so it is applied every time.
      void applyReadTimeout(tTask* task, nTarvex::iTaskReader& reader, double timeout, tStatus2& status) noexcept
      {
         if (timeout == task->getAppliedReadTimeout()) return;
         tAttributeBase* attribute = reader.getAttribute(nTarvex::kAttributeReadTimeout);
         if (attribute == nullptr)
         {
            recordWithProperty(status, kStatusNoReadTimeoutAttribute, nTarvex::kAttributeReadTimeout, __LINE__);
            return;
         }
         setAttributeValue<double>(task, attribute, timeout, status);
         if (status.isNotFatal()) task->setAppliedReadTimeout(timeout);
      }

      // ---- Getter frame ---------------------------------------------------

      // The frame of the getters: no pre-check, the empty "channel" record,
      // and "*data" as the caller's variable stands after the call.
      template <class T, class tRecordValue>
      void runGetter(const char* wrapperName, tTask* task, uint32_t identifier, const tStringList& channels, T& data,
                     tStatus2& status, tRecordValue&& recordValue) noexcept
      {
         tDriverCallFrame::run(
            wrapperName, task, status,
            [&](tCaptureRecords& parameters) {
               parameters.taskHandle(task);
               parameters.text("channel", "");
            },
            [&] { getAttributeValue(task, identifier, channels, data, status); },
            [&](tCaptureRecords& results) { recordValue(results, data); });
      }

      auto recordUnsigned = [](tCaptureRecords& results, const uint32_t& value) noexcept {
         results.value("*data", value, kCaptureTypeUnsigned);
      };
      auto recordDouble = [](tCaptureRecords& results, const double& value) noexcept {
         results.value("*data", value, kCaptureTypeDouble);
      };
      void noResults(tCaptureRecords&) noexcept {}
   }

   // ---- Tasks --------------------------------------------------------------

   void TarvexCreateTask(tTask** taskHandle, tCaseInsensitiveBasicString& taskName,
                         const tCaseInsensitiveBasicString& projectURL, tStatus2& status)
   {
      if (status.isFatal()) return;
      // The watcher gets the handle as it stood on entry: there is no task
      // yet, so the error report names none.
      tTask* const handleOnEntry = taskHandle != nullptr ? *taskHandle : nullptr;
      tDriverCallFrame::run(
         "TarvexCreateTask", handleOnEntry, status,
         [&](tCaptureRecords& parameters) { parameters.text("taskName", taskName); },
         [&] {
            nTarvex::MAPICreateTask(taskHandle, taskName, tConstCache::emptyStrW(), tConstCache::emptyStrW(),
                                    nullptr, projectURL, status);
         },
         [&](tCaptureRecords& results) {
            results.text("taskName", taskName);
            tTask* const created = taskHandle != nullptr ? *taskHandle : nullptr;
            results.taskHandle(created);
         });
   }

   void TarvexAddGlobalChansToTask(tTask* task, const tCaseInsensitiveBasicString& channelNames, tStatus2& status)
   {
      if (status.isFatal()) return;
      tDriverCallFrame::run(
         "TarvexAddGlobalChansToTask", task, status,
         [&](tCaptureRecords& parameters) {
            parameters.taskHandle(task);
            parameters.text("channelNames", channelNames);
         },
         [&] { nTarvex::MAPIAddChannelsToTask(task, channelNames, status); }, noResults);
   }

   void TarvexTaskControl(tTask* task, uint32_t action, tStatus2& status)
   {
      if (status.isFatal()) return;
      tDriverCallFrame::run(
         "TarvexTaskControl", task, status,
         [&](tCaptureRecords& parameters) {
            parameters.taskHandle(task);
            recordAction(parameters, action);
         },
         [&] { nTarvex::MAPIControl(task, action, status); }, noResults);
   }

   void TarvexClearTask(tTask* task, tStatus2& status)
   {
      // The framework destroys the task whatever the status holds; the task
      // is gone when the error report is made, so the watcher has none.
      tDriverCallFrame::run(
         "TarvexClearTask", nullptr, status, [&](tCaptureRecords& parameters) { parameters.taskHandle(task); },
         [&] { nTarvex::MAPIDestroyTask(task, nullptr, status); }, noResults);
   }

   // ---- Reads --------------------------------------------------------------

   void TarvexReadAnalogNChan1Samp1DF64(tTask* task, tF64Vector& data, tStatus2& status)
   {
      if (status.isFatal()) return;
      uint32_t samplesRead = 0;
      tDriverCallFrame::run(
         "TarvexReadAnalogNChan1Samp1DF64", task, status,
         [&](tCaptureRecords& parameters) {
            parameters.taskHandle(task);
            parameters.value("timeout", kRecordedTimeout, kCaptureTypeScalar);
         },
         [&] {
            double* const buffer = data.data();
            nTarvex::iTaskReader* reader = readerOf(task, status);
            if (status.isFatal()) return;
            tInterleavedInputScalingStrategy<double> strategy(nTarvex::kScaledFormatF64);
            strategy.setBuffer(buffer);
            if (!declareChannels(strategy, data.size(), status)) return;
            reader->read(nTarvex::kTransferKindAnalog, kOneSamplePerChannel, strategy, samplesRead, 0, status);
         },
         [&](tCaptureRecords& results) {
            recordDoubles(results, data);
            results.value("numSampsPerChanRead", samplesRead, kCaptureTypeUnsigned);
         });
   }

   void TarvexReadCtr1Chan1SampF64(tTask* task, double timeout, double& data, tStatus2& status)
   {
      if (status.isFatal()) return;
      uint32_t samplesRead = 0;
      tDriverCallFrame::run(
         "TarvexReadCtr1Chan1SampF64", task, status,
         [&](tCaptureRecords& parameters) {
            parameters.taskHandle(task);
            parameters.value("timeout", timeout, kCaptureTypeScalar);
         },
         [&] {
            nTarvex::iTaskReader* reader = readerOf(task, status);
            if (status.isFatal()) return;
            applyReadTimeout(task, *reader, timeout, status);
            if (status.isFatal()) return;
            tInterleavedInputScalingStrategy<double> strategy(nTarvex::kScaledFormatF64);
            strategy.setBuffer(&data);
            strategy.setChannelCount(1);
            reader->read(nTarvex::kTransferKindCounter, kOneSamplePerChannel, strategy, samplesRead, 0, status);
         },
         [&](tCaptureRecords& results) {
            results.value("data", data, kCaptureTypeUnsigned);
            results.value("numSampsPerChanRead", samplesRead, kCaptureTypeUnsigned);
         });
   }

   void TarvexReadDigitalU8(tTask* task, tBufferVector& data, uint32_t numChannels, const tU32Vector& linesPerChannel,
                            tStatus2& status)
   {
      if (status.isFatal()) return;
      uint32_t samplesRead = 0;
      tDriverCallFrame::run(
         "TarvexReadDigitalU8", task, status,
         [&](tCaptureRecords& parameters) {
            parameters.taskHandle(task);
            parameters.value("numSampsPerChan", kRecordedSamplesPerChannel, kCaptureTypeSigned);
            parameters.value("timeout", kRecordedTimeout, kCaptureTypeScalar);
         },
         [&] {
            nTarvex::iTaskReader* reader = readerOf(task, status);
            if (status.isFatal()) return;
            tArrayPerChannelInputScalingStrategy<uint8_t> strategy(nTarvex::kScaledFormatDigitalLineBytes);
            strategy.setBuffers(data, numChannels, linesPerChannel);
            if (!declareChannels(strategy, data.size() == numChannels ? numChannels : 0, status)) return;
            reader->read(nTarvex::kTransferKindDigital, kOneSamplePerChannel, strategy, samplesRead, 0, status);
         },
         [&](tCaptureRecords& results) {
            recordDigitalData(results, data, linesPerChannel);
            results.value("numSampsPerChanRead", samplesRead, kCaptureTypeUnsigned);
         });
   }

   // ---- Writes -------------------------------------------------------------
   // No pre-check: the call is recorded, and the status is tested just
   // before writing.

   void TarvexWriteAnalogNChan1Samp1DF64(tTask* task, tF64Vector& data, tStatus2& status)
   {
      uint32_t samplesWritten = 0;
      tDriverCallFrame::run(
         "TarvexWriteAnalogNChan1Samp1DF64", task, status,
         [&](tCaptureRecords& parameters) {
            recordWriteParameters(parameters, task);
            recordDoubles(parameters, data);
         },
         [&] {
            double* const buffer = data.data();
            nTarvex::iTaskWriter* writer = writerOf(task, status);
            if (status.isFatal()) return;
            tInterleavedOutputScalingStrategy<double> strategy(nTarvex::kScaledFormatF64);
            strategy.setBuffer(buffer);
            if (!declareChannels(strategy, data.size(), status)) return;
            writer->write(nTarvex::kTransferKindAnalog, kOneSamplePerChannel, strategy, samplesWritten, status);
         },
         [&](tCaptureRecords& results) {
            results.value("numSampsPerChanWritten", samplesWritten, kCaptureTypeUnsigned);
         });
   }

   void TarvexWriteDigitalU8(tTask* task, const tBufferVector& data, uint32_t numChannels,
                             const tU32Vector& linesPerChannel, tStatus2& status)
   {
      uint32_t samplesWritten = 0;
      tDriverCallFrame::run(
         "TarvexWriteDigitalU8", task, status,
         [&](tCaptureRecords& parameters) {
            recordWriteParameters(parameters, task);
            recordDigitalData(parameters, data, linesPerChannel);
         },
         [&] {
            nTarvex::iTaskWriter* writer = writerOf(task, status);
            if (status.isFatal()) return;
            tArrayPerChannelOutputScalingStrategy<uint8_t> strategy(nTarvex::kScaledFormatDigitalLineBytes);
            strategy.setBuffers(data, numChannels, linesPerChannel);
            if (!declareChannels(strategy, data.size() == numChannels ? numChannels : 0, status)) return;
            writer->write(nTarvex::kTransferKindDigital, kOneSamplePerChannel, strategy, samplesWritten, status);
         },
         [&](tCaptureRecords& results) {
            results.value("numSampsPerChanWritten", samplesWritten, kCaptureTypeUnsigned);
         });
   }

   namespace
   {
      // The three counter writes: one pulse pair as the only channel's sample.
      // recordPulse records the pulse arguments in the order the wrapper
      // takes them.
      template <class tPair, class tRecordPulse>
      void writeCounterPair(const char* wrapperName, tTask* task, tPair pair, nTarvex::tScaledDataFormat format,
                            tRecordPulse&& recordPulse, tStatus2& status) noexcept
      {
         uint32_t samplesWritten = 0;
         tDriverCallFrame::run(
            wrapperName, task, status,
            [&](tCaptureRecords& parameters) {
               recordWriteParameters(parameters, task);
               recordPulse(parameters);
            },
            [&] {
               nTarvex::iTaskWriter* writer = writerOf(task, status);
               if (status.isFatal()) return;
               tInterleavedOutputScalingStrategy<tPair> strategy(format);
               strategy.setBuffer(&pair);
               strategy.setChannelCount(1);
               writer->write(nTarvex::kTransferKindCounter, kOneSamplePerChannel, strategy, samplesWritten, status);
            },
            [&](tCaptureRecords& results) {
               results.value("numSampsPerChanWritten", samplesWritten, kCaptureTypeUnsigned);
            });
      }
   }

   void TarvexWriteCtrFreqScalar(tTask* task, double frequency, double dutyCycle, tStatus2& status)
   {
      tCounterDutyCycleAndFrequencyF64 pair;
      pair.dutyCycle = dutyCycle;
      pair.frequency = frequency;
      writeCounterPair(
         "TarvexWriteCtrFreqScalar", task, pair, nTarvex::kScaledFormatCounterDutyCycleFrequency,
         [&](tCaptureRecords& parameters) {
            parameters.value("frequency", frequency, kCaptureTypeScalar);
            parameters.value("dutyCycle", dutyCycle, kCaptureTypeScalar);
         },
         status);
   }

   void TarvexWriteCtrTimeScalar(tTask* task, double highTime, double lowTime, tStatus2& status)
   {
      tCounterHighAndLowTimesF64 pair;
      pair.highTime = highTime;
      pair.lowTime = lowTime;
      writeCounterPair(
         "TarvexWriteCtrTimeScalar", task, pair, nTarvex::kScaledFormatCounterHighLowTime,
         [&](tCaptureRecords& parameters) {
            parameters.value("highTime", highTime, kCaptureTypeScalar);
            parameters.value("lowTime", lowTime, kCaptureTypeScalar);
         },
         status);
   }

   void TarvexWriteCtrTicksScalar(tTask* task, uint32_t highTicks, uint32_t lowTicks, tStatus2& status)
   {
      tCounterHighAndLowTicks<uint32_t> pair;
      pair.highTicks = highTicks;
      pair.lowTicks = lowTicks;
      writeCounterPair(
         "TarvexWriteCtrTicksScalar", task, pair, nTarvex::kScaledFormatCounterHighLowTicks,
         [&](tCaptureRecords& parameters) {
            parameters.value("highTicks", highTicks, kCaptureTypeScalar);
            parameters.value("lowTicks", lowTicks, kCaptureTypeScalar);
         },
         status);
   }

   // ---- Attribute setters ----------------------------------------------------

   namespace
   {
      void setTiming(const char* wrapperName, tTask* task, uint32_t identifier, int32_t data,
                     tStatus2& status) noexcept
      {
         if (status.isFatal()) return;
         tDriverCallFrame::run(
            wrapperName, task, status,
            [&](tCaptureRecords& parameters) {
               parameters.taskHandle(task);
               parameters.attributePair("data", identifier, data);
            },
            [&] { setTimingAttribute(task, identifier, data, status); }, noResults);
      }
   }

   void TarvexSetSampTimingType(tTask* task, int32_t data, tStatus2& status)
   {
      setTiming("TarvexSetSampTimingType", task, nTarvex::kAttributeSampleTimingType, data, status);
   }

   void TarvexSetSampQuantSampMode(tTask* task, int32_t data, tStatus2& status)
   {
      setTiming("TarvexSetSampQuantSampMode", task, nTarvex::kAttributeSampleQuantityMode, data, status);
   }

   void TarvexSetReadChannelsToRead(tTask* task, const tStringVector& channelNames, tStatus2& status)
   {
      if (status.isFatal()) return;
      tDriverCallFrame::run(
         "TarvexSetReadChannelsToRead", task, status,
         [&](tCaptureRecords& parameters) {
            parameters.taskHandle(task);
            // The names joined by "," serve only this record; a join that
            // cannot allocate records what it holds.
            tCaseInsensitiveBasicString joined;
            nPAL::attempt([&] {
               for (const tCaseInsensitiveBasicString& name : channelNames)
               {
                  if (!joined.empty()) joined.append(u',');
                  joined.append(name.units());
               }
            });
            parameters.text("channelNames", joined);
         },
         [&] {
            tAttributeBase* attribute =
               nTarvex::getReadAttributePtr(task, nTarvex::kAttributeReadChannelsToRead, status);
            setAttributeValue<tStringVector>(task, attribute, channelNames, status);
         },
         noResults);
   }

   // ---- Channel list and attribute getters -----------------------------------
   // No pre-check: the call is recorded, the framework calls do nothing on a
   // failed status, and data keeps its value.

   void TarvexGetTaskChannels(tTask* task, tStringList& channel, tStatus2& status)
   {
      tDriverCallFrame::run(
         "TarvexGetTaskChannels", task, status, [&](tCaptureRecords& parameters) { parameters.taskHandle(task); },
         [&] { nTarvex::get1273(task, channel, status); },
         [&](tCaptureRecords& results) { results.text("channel", ""); });
   }

   void TarvexGetDOInvertLines(tTask* task, const tStringList& channel, uint32_t& data, tStatus2& status)
   {
      runGetter("TarvexGetDOInvertLines", task, nTarvex::kAttributeDOInvertLines, channel, data, status,
                recordUnsigned);
   }

   void TarvexGetDINumLines(tTask* task, uint32_t& data, tStatus2& status)
   {
      runGetter("TarvexGetDINumLines", task, nTarvex::kAttributeDINumLines, tConstCache::emptyListW(), data, status,
                recordUnsigned);
   }

   void TarvexGetDONumLines(tTask* task, uint32_t& data, tStatus2& status)
   {
      runGetter("TarvexGetDONumLines", task, nTarvex::kAttributeDONumLines, tConstCache::emptyListW(), data, status,
                recordUnsigned);
   }

   void TarvexGetCOOutputType(tTask* task, int32_t& data, tStatus2& status)
   {
      runGetter("TarvexGetCOOutputType", task, nTarvex::kAttributeCOOutputType, tConstCache::emptyListW(), data,
                status, [](tCaptureRecords& results, const int32_t& value) noexcept {
                   results.attributePair("*data", nTarvex::kAttributeCOOutputType, value);
                });
   }

   void TarvexGetCOPulseHighTicks(tTask* task, uint32_t& data, tStatus2& status)
   {
      runGetter("TarvexGetCOPulseHighTicks", task, nTarvex::kAttributeCOPulseHighTicks, tConstCache::emptyListW(),
                data, status, recordUnsigned);
   }

   void TarvexGetCOPulseLowTicks(tTask* task, uint32_t& data, tStatus2& status)
   {
      runGetter("TarvexGetCOPulseLowTicks", task, nTarvex::kAttributeCOPulseLowTicks, tConstCache::emptyListW(),
                data, status, recordUnsigned);
   }

   void TarvexGetCOPulseHighTime(tTask* task, double& data, tStatus2& status)
   {
      runGetter("TarvexGetCOPulseHighTime", task, nTarvex::kAttributeCOPulseHighTime, tConstCache::emptyListW(),
                data, status, recordDouble);
   }

   void TarvexGetCOPulseLowTime(tTask* task, double& data, tStatus2& status)
   {
      runGetter("TarvexGetCOPulseLowTime", task, nTarvex::kAttributeCOPulseLowTime, tConstCache::emptyListW(), data,
                status, recordDouble);
   }

   void TarvexGetCOPulseDutyCyc(tTask* task, double& data, tStatus2& status)
   {
      runGetter("TarvexGetCOPulseDutyCyc", task, nTarvex::kAttributeCOPulseDutyCycle, tConstCache::emptyListW(),
                data, status, recordDouble);
   }

   void TarvexGetCOPulseFreq(tTask* task, double& data, tStatus2& status)
   {
      runGetter("TarvexGetCOPulseFreq", task, nTarvex::kAttributeCOPulseFrequency, tConstCache::emptyListW(), data,
                status, recordDouble);
   }
}
