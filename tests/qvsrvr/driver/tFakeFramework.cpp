/*
 * Replaces the driver framework with functions that act on plain fields of a fake task and write
 * down how they were called. The journalled functions first note their name and the incoming
 * status code, then most of them return on a fatal status, and after that they look the task up
 * among the live ones. Reads and writes hand the caller's scaling strategy one fake scaler per
 * channel, and those scalers copy prepared values out or keep the bytes they are given. Journal,
 * diagnostics, live tasks and the task to create are shared by the whole process without locking,
 * so reset() has to run between tests.
 */
#include "tFakeFramework.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "qvsrvru/tarvex/nTarvexDiagnostics.h"
#include "qvsrvru/tarvex/tConstCache.h"
#include "qvsrvru/tarvex/tScalingStrategy.h"

namespace nFakeTarvex
{
   namespace
   {
      // Borrowed, not owned. While it is null, MAPICreateTask fails.
      tFakeTask* gTaskToCreate = nullptr;
      // Filled by the constructor of tFakeTask and emptied by its destructor, so it tells whether
      // a handle still points to an existing object.
      std::set<const nTarvex::tTask*>& liveTasks()
      {
         static std::set<const nTarvex::tTask*> tasks;
         return tasks;
      }

      // Has to run before the function reports an error of its own, since the entry is meant to
      // hold the code the caller passed in.
      void note(const std::string& name, const tStatus2& status)
      {
         journal().push_back(tCall{name, status.getCode()});
      }

      // Compares the address without following it, so null or a stale handle gives null. The cast
      // holds because tFakeTask's constructor is what puts entries in the set. A task marked
      // destroyed is still found until the object itself is gone.
      tFakeTask* fakeOf(nTarvex::tTask* task)
      {
         return liveTasks().count(task) != 0 ? static_cast<tFakeTask*>(task) : nullptr;
      }

      void fail(tStatus2& status, int32_t code)
      {
         status.setCode(code, "tarvex", "tFakeFramework", 1);
      }

      // Widens byte by byte, which is right for ASCII only.
      std::u16string asUTF16(const std::string& ascii)
      {
         return std::u16string(ascii.begin(), ascii.end());
      }

      // Bytes that one sample of a written channel takes up. A frequency and duty cycle pair is
      // two doubles, 16 bytes; a pair of 4-byte tick counts is 8.
      uint32_t sampleWidth(nTarvex::tScaledDataFormat format, uint32_t ownWidth)
      {
         switch (format)
         {
         case nTarvex::kScaledFormatF64: return 8;
         case nTarvex::kScaledFormatCounterDutyCycleFrequency:
         case nTarvex::kScaledFormatCounterHighLowTime: return 16;
         case nTarvex::kScaledFormatCounterHighLowTicks: return 8;
         // Digital data uses the channel's own width: 4 lines at one byte each give 4.
         default: return ownWidth;
         }
      }

      // Hands the strategy one scaler per channel, identifiers 0 .. n-1, and
      // lets it place one sample.
      void moveOneSample(nTarvex::iScalingStrategy& strategy, std::vector<tFakeScaler>& channels, tStatus2& status)
      {
         // Identifiers and scalers are built side by side, so position i means the same channel in
         // both.
         nPAL::tVector<uint32_t> identifiers;
         nPAL::tVector<nTarvex::tScaler> scalers;
         for (uint32_t i = 0; i < channels.size(); ++i)
         {
            identifiers.push_back(i);
            // Points into the caller's vector, which must not be resized until the strategy is
            // done.
            scalers.push_back(nTarvex::tScaler{&channels[i]});
         }
         // The strategy needs both lists before scale() can assign the sample to channels.
         strategy.setChannelIDVtr(identifiers, status);
         strategy.setScalerVtr(scalers, status);
         // Counts 8 raw bytes per channel, so two channels give 2, 8 and 16. The raw pointer
         // passed below is null, which works because the fake scalers ignore raw data.
         const nTarvex::tRawLayout layout{static_cast<uint32_t>(channels.size()), 8,
                                          static_cast<uint32_t>(channels.size() * 8)};
         strategy.scale(0, 0, 1, nullptr, layout, status);
      }
   }

   std::vector<tCall>& journal()
   {
      static std::vector<tCall> calls;
      return calls;
   }

   std::vector<std::string> journalNames()
   {
      std::vector<std::string> names;
      for (const tCall& call : journal()) names.push_back(call.name);
      return names;
   }

   // Compares the whole name, so a control call is found under "MAPIControl(0)", for instance, and
   // not under "MAPIControl".
   size_t callCount(const std::string& name)
   {
      return static_cast<size_t>(std::count_if(journal().begin(), journal().end(),
                                               [&](const tCall& call) { return call.name == name; }));
   }

   // Works in both directions: tests set the switches here and read the counters that the fakes
   // raise.
   tDiagnostics& diagnostics()
   {
      static tDiagnostics values;
      return values;
   }

   void setTaskToCreate(tFakeTask* task) noexcept
   {
      gTaskToCreate = task;
   }

   // Leaves liveTasks() alone on purpose: the fixture calls this from its constructor body, when
   // its task member has already registered itself. Clearing the set there would make that task
   // unknown to all later calls.
   void reset()
   {
      journal().clear();
      diagnostics() = tDiagnostics{};
      gTaskToCreate = nullptr;
   }

   // ---- Scalers, reader, writer ------------------------------------------------

   uint32_t tFakeScaler::getScaledWidth(nTarvex::tScaledDataFormat, tStatus2&)
   {
      // The same answer for any format; the test sets it per channel.
      return width;
   }

   // The input flag picks the direction. When set, prepared data goes into the caller's buffer;
   // when cleared, bytes are taken from it.
   void tFakeScaler::scaleSamples(void* scaled, uint32_t scaledStride, void*, const nTarvex::tRawLayout&, uint32_t,
                                  uint32_t sampleCount, nTarvex::tScaledDataFormat format, tStatus2& status)
   {
      if (status.isFatal()) return;
      ++calls;
      auto* bytes = static_cast<uint8_t*>(scaled);
      // Keeps the bytes of one sample and drops those of an earlier call. Stride and sample count
      // play no part, since moveOneSample() asks for a single sample.
      if (!input)
      {
         const uint32_t size = sampleWidth(format, width);
         taken.assign(bytes, bytes + size);
         return;
      }
      for (uint32_t sample = 0; sample < sampleCount; ++sample)
      {
         // The product is formed in size_t, so it cannot wrap at 32 bits. With a stride of 8,
         // sample 1 starts at byte 8.
         uint8_t* destination = bytes + size_t{sample} * scaledStride;
         if (format == nTarvex::kScaledFormatDigitalLineBytes)
         {
            // Limited by the stride so that a channel cannot run into the next sample. With 4
            // lines and a stride of 8, the last four bytes keep what they held.
            std::memcpy(destination, lines.data(), std::min<size_t>(lines.size(), scaledStride));
         }
         else
         {
            // Copies the whole value without regard to the stride, so the buffer needs room for
            // it.
            std::memcpy(destination, &value, sizeof value);
         }
      }
   }

   void tFakeReader::read(uint32_t kind, uint32_t one, nTarvex::iScalingStrategy& strategy, uint32_t& samplesRead,
                          uint32_t, tStatus2& status)
   {
      // Noted even if the status is already fatal; reads, by contrast, counts the calls that got
      // past the check.
      note("read", status);
      if (status.isFatal()) return;
      ++reads;
      lastKind = kind;
      lastOne = one;
      lastFormat = strategy.getScaledDataFormat(status);
      // A strategy of another type leaves the two fields at their previous values.
      if (auto* base = dynamic_cast<nTarvex::tScalingStrategy*>(&strategy))
      {
         lastChannelCount = base->getChannelCount();
         lastLinesPerChannel = base->getLinesPerChannel();
      }
      // The data is placed before readError is raised, so a failing read still leaves samples in
      // the caller's buffer.
      moveOneSample(strategy, channels, status);
      if (readError != 0)
      {
         fail(status, readError);
         // A fatal code leaves samplesRead untouched; with a code that is not fatal, the read goes
         // on and reports its sample.
         if (status.isFatal()) return;
      }
      // Counts samples per channel, so it is 1 for two channels as well.
      samplesRead = 1;
   }

   void tFakeWriter::write(uint32_t kind, uint32_t, nTarvex::iScalingStrategy& strategy, uint32_t& samplesWritten,
                           tStatus2& status)
   {
      note("write", status);
      if (status.isFatal()) return;
      ++writes;
      lastKind = kind;
      lastFormat = strategy.getScaledDataFormat(status);
      if (auto* base = dynamic_cast<nTarvex::tScalingStrategy*>(&strategy)) lastChannelCount = base->getChannelCount();
      // Turns the scalers round to take data. They stay that way after the call.
      for (tFakeScaler& channel : channels) channel.input = false;
      moveOneSample(strategy, channels, status);
      samplesWritten = 1;
   }

   // ---- Tasks ------------------------------------------------------------------

   tFakeTask::tFakeTask(const char16_t* taskName) : name(taskName)
   {
      // Makes the handle known to the framework functions from here until the destructor.
      liveTasks().insert(this);
   }

   tFakeTask::~tFakeTask()
   {
      liveTasks().erase(this);
   }

   // One identifier can hold several channels, which are later returned in the order they were
   // added. The attribute is borrowed and must outlive its use through the task.
   void tFakeTask::addChannelAttribute(uint32_t identifier, const char16_t* channel, nTarvex::tAttributeBase* attribute)
   {
      channelAttributes[identifier].push_back(tChannelAttribute{tCaseInsensitiveBasicString(channel), attribute});
   }
}

// ---- The framework's functions, as the wrappers call them ----------------------

namespace nTarvex
{
   using namespace nFakeTarvex;

   // On failure the caller's handle is left as it was.
   void MAPICreateTask(tTask** taskHandle, tCaseInsensitiveBasicString& taskName, const tCaseInsensitiveBasicString&,
                       const tCaseInsensitiveBasicString&, iTaskRegistrar*, const tCaseInsensitiveBasicString&,
                       tStatus2& status)
   {
      note("MAPICreateTask", status);
      if (status.isFatal()) return;
      if (gTaskToCreate == nullptr)
      {
         fail(status, kFakeUnknownTask);
         return;
      }
      *taskHandle = gTaskToCreate;
      // A name given by the caller is kept and not passed on to the fake; an empty one is replaced
      // by the fake's name.
      if (taskName.empty()) taskName = gTaskToCreate->name;
   }

   void MAPIAddChannelsToTask(tTask* task, const tCaseInsensitiveBasicString& channelNames, tStatus2& status)
   {
      note("MAPIAddChannelsToTask", status);
      if (status.isFatal()) return;
      if (tFakeTask* fake = fakeOf(task))
      {
         fake->channelNames.push_back(channelNames);
         return;
      }
      fail(status, kFakeUnknownTask);
   }

   // False stands for either an incoming error, which stays as it is, or an unknown task, which
   // sets kFakeUnknownTask.
   bool MAPIIsTaskLive(tTask* task, tStatus2& status) noexcept
   {
      note("MAPIIsTaskLive", status);
      if (status.isFatal()) return false;
      if (fakeOf(task) != nullptr) return true;
      fail(status, kFakeUnknownTask);
      return false;
   }

   void MAPIControl(tTask* task, uint32_t action, tStatus2& status)
   {
      // The action goes into the journal name, so a test can tell a start from a stop by the name
      // alone.
      note("MAPIControl(" + std::to_string(action) + ")", status);
      if (status.isFatal()) return;
      if (fakeOf(task) == nullptr) fail(status, kFakeUnknownTask);
      if (action > kTaskActionAbort) fail(status, kFakeUnknownAction);
   }

   // Has no check of the status, so a task is also cleared after an earlier error. An unknown
   // handle is passed over without an error.
   void MAPIDestroyTask(tTask* task, iTaskRegistrar*, tStatus2& status)
   {
      note("MAPIDestroyTask", status);
      // Sets a flag and frees nothing, because the test owns the object.
      if (tFakeTask* fake = fakeOf(task)) fake->destroyed = true;
   }

   // Replaces the caller's list with the names collected by MAPIAddChannelsToTask.
   void get1273(tTask* task, tStringList& channels, tStatus2& status)
   {
      note("get1273", status);
      if (status.isFatal()) return;
      if (tFakeTask* fake = fakeOf(task))
      {
         channels = fake->channelNames;
         return;
      }
      fail(status, kFakeUnknownTask);
   }

   void verifyAttributes(tTask* task, tStatus2& status)
   {
      note("verifyAttributes", status);
      if (status.isFatal()) return;
      if (fakeOf(task) == nullptr) fail(status, kFakeUnknownTask);
   }

   void getChannelAttributeList(tTask* task, uint32_t identifier, const tStringList& channels,
                                nPAL::tVector<tAttributeBase*>& attributes, tStatus2& status)
   {
      note("getChannelAttributeList", status);
      if (status.isFatal()) return;
      tFakeTask* fake = fakeOf(task);
      if (fake == nullptr)
      {
         fail(status, kFakeUnknownTask);
         return;
      }
      // An identifier without entries yields no attributes and no error, so the caller has to cope
      // with an empty result.
      for (const tFakeTask::tChannelAttribute& entry : fake->channelAttributes[identifier])
      {
         // An empty channel list selects all channels of the task.
         const bool named = channels.empty() ||
                            std::find(channels.begin(), channels.end(), entry.channel) != channels.end();
         if (named) attributes.push_back(entry.attribute);
      }
   }

   // Ignores the channel list: each attribute stored under the identifier is appended.
   void getTimingAttributePtrList(tTask* task, const tStringList&, uint32_t identifier,
                                  nPAL::tVector<tAttributeBase*>& attributes, tStatus2& status)
   {
      note("getTimingAttributePtrList", status);
      if (status.isFatal()) return;
      tFakeTask* fake = fakeOf(task);
      if (fake == nullptr)
      {
         fail(status, kFakeUnknownTask);
         return;
      }
      for (tAttributeBase* attribute : fake->timingAttributes[identifier]) attributes.push_back(attribute);
   }

   tAttributeBase* getReadAttributePtr(tTask* task, uint32_t identifier, tStatus2& status)
   {
      note("getReadAttributePtr", status);
      if (status.isFatal()) return nullptr;
      if (tFakeTask* fake = fakeOf(task))
      {
         const auto found = fake->readAttributes.find(identifier);
         if (found != fake->readAttributes.end()) return found->second;
      }
      // Reached for an unknown task as well as for a missing attribute, so both give the same
      // code.
      fail(status, kFakeNoReadAttribute);
      return nullptr;
   }

   void setAttributeStateNotVerified(tTask* task, tStatus2& status)
   {
      note("setAttributeStateNotVerified", status);
      if (status.isFatal()) return;
      // Counts the marks, so a test can check how often a wrapper asked for the attributes to be
      // verified again.
      if (tFakeTask* fake = fakeOf(task)) ++fake->notVerifiedMarks;
   }

   // ---- Constants and diagnostics -------------------------------------------------

   const tCaseInsensitiveBasicString& tConstCache::emptyStrW() noexcept
   {
      // Static, because callers receive a reference that must outlive the call.
      static const tCaseInsensitiveBasicString empty;
      return empty;
   }

   const tStringList& tConstCache::emptyListW() noexcept
   {
      static const tStringList empty;
      return empty;
   }

   tErrorReporter::tErrorReporter(const char* stringPackName) noexcept
   {
      // A null name is stored as an empty string.
      diagnostics().lastStringPack = stringPackName != nullptr ? stringPackName : "";
   }

   void tErrorReporter::setDebugMode(uint32_t mode) noexcept
   {
      _debugMode = mode;
      diagnostics().lastDebugMode = mode;
   }

   // "Error -200092." and, with a task name, " Task Name: <name>".
   void tErrorReporter::createErrorReport(const tStatus2& status, const tCaseInsensitiveBasicString* taskName,
                                          tCaseInsensitiveBasicString& report, tStatus2& localStatus) const
   {
      // Two statuses are in play: the one being explained, which may well hold an error, and
      // localStatus, which alone decides whether a report is made.
      if (localStatus.isFatal()) return;
      ++diagnostics().errorReports;
      std::u16string text = asUTF16("Error " + std::to_string(status.getCode()) + ".");
      if (taskName != nullptr) text += u" Task Name: " + std::u16string(taskName->units());
      report = tCaseInsensitiveBasicString(text);
   }

   tTaskSyncManager& tTaskSyncManager::getInstance() noexcept
   {
      static tTaskSyncManager manager;
      return manager;
   }

   // Leaves no journal entry, so looking up the name for an error text does not disturb the
   // expected lists of driver calls.
   void tTaskSyncManager::getTaskName(tTask* task, tCaseInsensitiveBasicString& name, tStatus2& status)
   {
      if (status.isFatal()) return;
      tFakeTask* fake = fakeOf(task);
      // A destroyed task counts as unknown here although its object still exists, which is why the
      // error text after clearing a task carries no name.
      if (fake == nullptr || fake->destroyed)
      {
         fail(status, kFakeUnknownTask);
         return;
      }
      name = fake->name;
   }

   bool tSpyStatusChecker::IsSpyPossiblyEnabled() noexcept
   {
      // Counted so that tests can hold a wrapper to one query per call.
      ++diagnostics().possiblyEnabledQueries;
      return diagnostics().capturePossiblyEnabled;
   }

   bool tSpyStatusChecker::IsSpyCaptureEnabled(tStatus2& status) noexcept
   {
      // The error goes into the status passed in, and the answer is still given, so a test can
      // combine a failing query with capture on or off.
      if (diagnostics().captureTestRecordsError) fail(status, -50103);
      return diagnostics().captureEnabled;
   }
}
