// Helpers of the framework's tests: small scaling strategies over plain
// buffers, a task that destroys itself, store files in a scratch folder, and
// a fixture that puts the framework back to its defaults around each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qvsrvru/tarvex/nTarvexTesting.h"
#include "qvsrvru/tarvex/nTarvexStatusCodes.h"
#include "qvsrvru/tarvex/tAttribute.h"
#include "qvsrvru/tarvex/tScalingStrategy.h"
#include "qvsrvru/tarvex/tStorageSession.h"
#include "qvsrvru/tarvex/tTask.h"

namespace nTarvexTest
{
   using namespace nTarvex;

   inline tCaseInsensitiveBasicString wide(const std::string& text) { return tCaseInsensitiveBasicString::fromUTF8(text); }

   // One sample of every channel in one array, channel after channel.
   class tInterleavedStrategy final : public tScalingStrategy
   {
   public:
      tInterleavedStrategy(tScaledDataFormat format, void* buffer, uint32_t width)
         : tScalingStrategy(format), _buffer(static_cast<uint8_t*>(buffer)), _width(width)
      {
      }
      void scale(uint32_t, uint32_t firstSample, uint32_t sampleCount, void* raw, const tRawLayout& layout,
                 tStatus2& status) override
      {
         const auto& ids = *channelIDs();
         const uint32_t width = format() >= 16 ? _getMaximumScaledDataWidth(status) : _width;
         const uint32_t stride = static_cast<uint32_t>(ids.size()) * width;
         for (size_t i = 0; i < ids.size(); ++i)
         {
            (*scalers())[ids[i]].scaler->scaleSamples(_buffer + size_t{firstSample} * stride + i * width, stride, raw,
                                                      layout, 0, sampleCount, format(), status);
         }
      }

   private:
      uint8_t* _buffer;
      uint32_t _width;
   };

   // One buffer per channel (digital line bytes).
   class tPerChannelStrategy final : public tScalingStrategy
   {
   public:
      tPerChannelStrategy(std::vector<std::vector<uint8_t>>& buffers, const nPAL::tVector<uint32_t>& lines)
         : tScalingStrategy(kScaledFormatDigitalLineBytes), _buffers(buffers)
      {
         setChannelCount(static_cast<uint32_t>(buffers.size()));
         setLinesPerChannel(&lines);
      }
      void scale(uint32_t, uint32_t firstSample, uint32_t sampleCount, void* raw, const tRawLayout& layout,
                 tStatus2& status) override
      {
         if (sampleCount == 0) return;
         const auto& ids = *channelIDs();
         for (size_t i = 0; i < ids.size(); ++i)
         {
            iScaler* scaler = (*scalers())[ids[i]].scaler;
            const uint32_t width = scaler->getScaledWidth(format(), status);
            scaler->scaleSamples(_buffers[i].data() + size_t{firstSample} * width, width, raw, layout, 0, sampleCount,
                                 format(), status);
         }
      }

   private:
      std::vector<std::vector<uint8_t>>& _buffers;
   };

   // A task of the framework, destroyed at the end of the scope.
   class tTestTask
   {
   public:
      explicit tTestTask(const std::string& channels = "", const std::string& projectURL = "")
      {
         tCaseInsensitiveBasicString given;
         MAPICreateTask(&task, given, tCaseInsensitiveBasicString(), tCaseInsensitiveBasicString(), nullptr,
                        wide(projectURL), creation);
         name = given.toUTF8();
         if (!channels.empty()) add(channels);
      }
      ~tTestTask()
      {
         tStatus2 status;
         MAPIDestroyTask(task, nullptr, status);
      }
      tTestTask(const tTestTask&) = delete;
      tTestTask& operator=(const tTestTask&) = delete;

      int32_t add(const std::string& channels)
      {
         tStatus2 status;
         MAPIAddChannelsToTask(task, wide(channels), status);
         return status.getCode();
      }
      int32_t control(uint32_t action)
      {
         tStatus2 status;
         MAPIControl(task, action, status);
         return status.getCode();
      }

      tTask* task = nullptr;
      std::string name;
      tStatus2 creation;
   };

   // One sample of every channel to read, as F64.
   inline std::vector<double> readF64(tTask* task, size_t channels, tStatus2& status, uint32_t kind = kTransferKindAnalog)
   {
      std::vector<double> values(channels, -999.0);
      iTaskReader* reader = task != nullptr ? task->getReader() : nullptr;
      if (reader == nullptr) return {};
      tInterleavedStrategy strategy(kScaledFormatF64, values.data(), sizeof(double));
      uint32_t read = 0;
      reader->read(kind, 1, strategy, read, 0, status);
      return values;
   }

   inline void writeF64(tTask* task, std::vector<double> values, tStatus2& status)
   {
      tInterleavedStrategy strategy(kScaledFormatF64, values.data(), sizeof(double));
      uint32_t written = 0;
      task->getWriter()->write(kTransferKindAnalog, 1, strategy, written, status);
   }

   // Line bytes of every channel read (widths from the reader).
   std::vector<std::vector<uint8_t>> readLines(tTask* task, const std::vector<std::string>& channels, tStatus2& status);
   void writeLines(tTask* task, const std::vector<std::string>& channels, std::vector<std::vector<uint8_t>> lines,
                   tStatus2& status);

   // The value of the attribute of the task's first channel (by retrieval when it has one).
   template <class T>
   T attributeValue(tTask* task, uint32_t identifier, tStatus2& status)
   {
      nPAL::tVector<tAttributeBase*> attributes;
      getChannelAttributeList(task, identifier, tStringList(), attributes, status);
      if (status.isFatal() || attributes.empty()) return T{};
      tAttribute<T>* typed = asTypedAttribute<T>(attributes.front());
      if (typed == nullptr) return T{};
      if (typed->hasRetrievalStrategy()) typed->_invokeRetrievalStrategy(status);
      return typed->getValue();
   }

   // Sets an attribute the way a careful caller does: read-only check,
   // coercion, store, committal with rollback, and the not-verified mark.
   template <class T>
   void setAttribute(tTask* task, tAttributeBase* base, const T& value, tStatus2& status)
   {
      tAttribute<T>* attribute = asTypedAttribute<T>(base);
      if (attribute == nullptr)
      {
         status.setCode(kStatusAttributeTypeMismatch, "test", "tTarvexTestSupport", __LINE__);
         return;
      }
      if (!attribute->hasCommittalStrategy() && attribute->getDescriptor().isReadOnly())
      {
         attribute->setStatusAndDescription(status, kStatusPropertyReadOnly);
         return;
      }
      const auto before = attribute->snapshot();
      T coerced = value;
      if (attribute->hasCoercion()) attribute->coerce(coerced, status);
      attribute->store(value, coerced, status);
      if (status.isNotFatal() && attribute->hasCommittalStrategy()) attribute->_invokeCommittalStrategy(status);
      if (status.isFatal())
      {
         attribute->restore(before);
         return;
      }
      setAttributeStateNotVerified(task, status);
   }

   // A folder of its own for each test, removed afterwards.
   std::string scratchFolder();
   std::string writeScratchFile(const std::string& name, const std::string& content);

   class tTarvexTest : public testing::Test
   {
   protected:
      void SetUp() override { nTesting::resetAll(); }
      void TearDown() override;
   };
}
