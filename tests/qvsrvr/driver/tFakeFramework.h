// A fake of the driver framework for the tests of the driver call layer. It
// implements the framework's functions that the wrappers call, journals every
// call, and lets a test build tasks whose readers, writers and attributes
// behave exactly as the test needs (channels that disagree, read-only or
// committal attributes, a task without a reader). The tests that use it are
// linked with the wrappers' sources and this file instead of tarvex.mnd.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qvsrvru/tStatus2.h"
#include "qvsrvru/tarvex/tAttribute.h"
#include "qvsrvru/tarvex/tTask.h"

namespace nFakeTarvex
{
   using nTarvex::tCaseInsensitiveBasicString;
   using nTarvex::tStringList;
   using nTarvex::tStringVector;

   // Codes the fake raises.
   enum : int32_t
   {
      kFakeUnknownAction = -200088,
      kFakeUnknownTask = -200089,
      kFakeNoReadAttribute = -200090,
   };

   // The framework calls made since the last reset, as "MAPIControl(1)" and
   // the like, with the status code each call saw on entry.
   struct tCall
   {
      std::string name;
      int32_t statusOnEntry = 0;
   };
   std::vector<tCall>& journal();
   // Names of the journaled calls, in order.
   std::vector<std::string> journalNames();
   size_t callCount(const std::string& name);

   class tFakeDescriptor final : public nTarvex::tAttributeDescriptor
   {
   public:
      explicit tFakeDescriptor(uint32_t id) : identifier(id) {}
      uint32_t getIdentifier() const noexcept override { return identifier; }
      bool isReadOnly() const noexcept override { return readOnly; }

      uint32_t identifier;
      bool readOnly = false;
   };

   template <class T>
   class tFakeAttribute final : public nTarvex::tAttribute<T>
   {
   public:
      using tSnapshot = typename nTarvex::tAttribute<T>::tSnapshot;

      explicit tFakeAttribute(uint32_t identifier, T initial = T{}) : descriptor(identifier), value(initial) {}

      const nTarvex::tAttributeDescriptor& getDescriptor() const noexcept override { return descriptor; }
      bool isSet() const noexcept override { return set; }
      bool hasRetrievalStrategy() const noexcept override { return retrieval; }
      void _invokeRetrievalStrategy(tStatus2& status) override
      {
         if (status.isFatal()) return;
         ++retrievals;
         if (retrievalError != 0)
         {
            status.setCode(retrievalError, "tarvex", "tFakeAttribute", __LINE__);
            return;
         }
         value = driverValue;
      }
      bool hasCommittalStrategy() const noexcept override { return committal; }
      void _invokeCommittalStrategy(tStatus2& status) override
      {
         if (status.isFatal()) return;
         ++committals;
         if (committalError != 0) status.setCode(committalError, "tarvex", "tFakeAttribute", __LINE__);
      }
      void setStatusAndDescription(tStatus2& status, int32_t code) const override
      {
         status.setCode(code, "tarvex", "tFakeAttribute", __LINE__, "attribute refuses the value");
      }
      const T& getValue() const noexcept override { return value; }
      const T& getRequestedValue() const noexcept override { return requested; }
      bool hasCoercion() const noexcept override { return static_cast<bool>(coercion); }
      void coerce(T& candidate, tStatus2& status) const override
      {
         if (coercion) coercion(candidate, status);
      }
      void store(const T& newRequested, const T& coerced, tStatus2& status) override
      {
         if (status.isFatal()) return;
         ++stores;
         requested = newRequested;
         value = coerced;
         set = true;
      }
      tSnapshot snapshot() const override { return tSnapshot{set, requested, value}; }
      void restore(const tSnapshot& before) noexcept override
      {
         ++restores;
         set = before.set;
         requested = before.requested;
         value = before.value;
      }

      // Puts the attribute in the set state with this value, as a caller's
      // earlier setting would have.
      void presetTo(const T& setting)
      {
         set = true;
         requested = setting;
         value = setting;
      }

      tFakeDescriptor descriptor;
      T value{};
      T requested{};
      bool set = false;
      bool retrieval = false;
      T driverValue{};   // what the retrieval step fetches
      int32_t retrievalError = 0;
      bool committal = false;
      int32_t committalError = 0;
      std::function<void(T&, tStatus2&)> coercion;
      int stores = 0;
      int retrievals = 0;
      int committals = 0;
      int restores = 0;
   };

   // A scaler of the fake reader or writer for one channel.
   class tFakeScaler final : public nTarvex::iScaler
   {
   public:
      uint32_t getScaledWidth(nTarvex::tScaledDataFormat format, tStatus2& status) override;
      void scaleSamples(void* scaled, uint32_t scaledStride, void* raw, const nTarvex::tRawLayout& layout,
                        uint32_t reserved, uint32_t sampleCount, nTarvex::tScaledDataFormat format,
                        tStatus2& status) override;

      bool input = true;
      double value = 0.0;              // input: the channel's sample (format 2)
      std::vector<uint8_t> lines;      // input: the channel's line bytes (format 17)
      uint32_t width = 1;              // the scaled width it reports
      std::vector<uint8_t> taken;      // output: the bytes of the sample it took
      int calls = 0;
   };

   class tFakeTask;

   class tFakeReader final : public nTarvex::iTaskReader
   {
   public:
      void read(uint32_t kind, uint32_t one, nTarvex::iScalingStrategy& strategy, uint32_t& samplesRead,
                uint32_t options, tStatus2& status) override;
      uint32_t getScaledChannelWidth(const tCaseInsensitiveBasicString&, nTarvex::tScaledDataFormat,
                                     tStatus2&) override
      {
         return 1;
      }
      nTarvex::tAttributeBase* getAttribute(uint32_t identifier) noexcept override
      {
         return identifier == nTarvex::kAttributeReadTimeout ? timeoutAttribute : nullptr;
      }

      // One scaler per channel; the reader moves one sample of each.
      std::vector<tFakeScaler> channels;
      nTarvex::tAttributeBase* timeoutAttribute = nullptr;
      int32_t readError = 0;
      uint32_t lastKind = 0;
      uint32_t lastOne = 0;
      nTarvex::tScaledDataFormat lastFormat = 0;
      uint32_t lastChannelCount = 0;
      const nPAL::tVector<uint32_t>* lastLinesPerChannel = nullptr;
      int reads = 0;
   };

   class tFakeWriter final : public nTarvex::iTaskWriter
   {
   public:
      void write(uint32_t kind, uint32_t one, nTarvex::iScalingStrategy& strategy, uint32_t& samplesWritten,
                 tStatus2& status) override;
      uint32_t getScaledChannelWidth(const tCaseInsensitiveBasicString&, nTarvex::tScaledDataFormat,
                                     tStatus2&) override
      {
         return 1;
      }
      void getChannelNames(uint32_t, tStringVector&, tStatus2&) override {}

      std::vector<tFakeScaler> channels;   // output scalers: taken holds each channel's sample
      uint32_t lastKind = 0;
      nTarvex::tScaledDataFormat lastFormat = 0;
      uint32_t lastChannelCount = 0;
      int writes = 0;
   };

   class tFakeTask final : public nTarvex::tTask
   {
   public:
      explicit tFakeTask(const char16_t* taskName = u"fake task");
      ~tFakeTask();

      nTarvex::iTaskReader* getReader() noexcept override { return hasReader ? &reader : nullptr; }
      nTarvex::iTaskWriter* getWriter() noexcept override { return hasWriter ? &writer : nullptr; }
      double getAppliedReadTimeout() const noexcept override { return appliedTimeout; }
      void setAppliedReadTimeout(double seconds) noexcept override { appliedTimeout = seconds; }

      // An attribute of a channel, as getChannelAttributeList finds it.
      void addChannelAttribute(uint32_t identifier, const char16_t* channel, nTarvex::tAttributeBase* attribute);

      tCaseInsensitiveBasicString name;
      tStringList channelNames;
      bool hasReader = true;
      bool hasWriter = true;
      tFakeReader reader;
      tFakeWriter writer;
      double appliedTimeout = std::nan("");
      struct tChannelAttribute
      {
         tCaseInsensitiveBasicString channel;
         nTarvex::tAttributeBase* attribute;
      };
      std::map<uint32_t, std::vector<tChannelAttribute>> channelAttributes;
      std::map<uint32_t, std::vector<nTarvex::tAttributeBase*>> timingAttributes;
      std::map<uint32_t, nTarvex::tAttributeBase*> readAttributes;
      int notVerifiedMarks = 0;
      bool destroyed = false;
   };

   // What MAPICreateTask hands out next (null: it fails with kFakeUnknownTask).
   void setTaskToCreate(tFakeTask* task) noexcept;

   // The capture switches of the fake framework and what its error reporter
   // was last built with.
   struct tDiagnostics
   {
      bool capturePossiblyEnabled = false;
      bool captureEnabled = false;
      // Records an error in the status of the capture test, which the
      // wrappers must drop.
      bool captureTestRecordsError = false;
      int possiblyEnabledQueries = 0;
      std::string lastStringPack;
      uint32_t lastDebugMode = 99;
      int errorReports = 0;
   };
   tDiagnostics& diagnostics();

   // Resets the journal, the diagnostics and the task to create.
   void reset();
}
