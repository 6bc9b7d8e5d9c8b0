// The fixture of the wrapper tests: a fake task, the recording stand-in of
// the capture library, and the caller's status.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/tTestEnvironment.h"
#include "qvsrvru/nMiniDAQ.h"
#include "tFakeFramework.h"
#include "tRecordingCapture.h"

namespace nQVTest
{
   using tKind = tCaptureEvent::tKind;
   using nFakeTarvex::tFakeAttribute;

   class tDriverTest : public testing::Test
   {
   protected:
      static constexpr int32_t kIncomingError = -12345;

      tDriverTest() { nFakeTarvex::reset(); }
      ~tDriverTest() override { nFakeTarvex::reset(); }

      void switchCaptureOn()
      {
         nFakeTarvex::diagnostics().capturePossiblyEnabled = true;
         nFakeTarvex::diagnostics().captureEnabled = true;
      }

      void failStatus() { status.setCode(kIncomingError, "test", "nMiniDAQTest", 1); }

      // An attribute that lives as long as the test.
      template <class T>
      tFakeAttribute<T>& makeAttribute(uint32_t identifier, T value = T{})
      {
         auto attribute = std::make_unique<tFakeAttribute<T>>(identifier, value);
         tFakeAttribute<T>& reference = *attribute;
         ownedAttributes.push_back(std::move(attribute));
         return reference;
      }

      // An attribute of a channel of the task.
      template <class T>
      tFakeAttribute<T>& addChannelAttribute(uint32_t identifier, const char16_t* channel, T value)
      {
         tFakeAttribute<T>& attribute = makeAttribute<T>(identifier, value);
         task.addChannelAttribute(identifier, channel, &attribute);
         return attribute;
      }

      // Reader channels with these values (one fake scaler each).
      void setReaderValues(const std::vector<double>& values)
      {
         task.reader.channels.assign(values.size(), nFakeTarvex::tFakeScaler{});
         for (size_t i = 0; i < values.size(); ++i) task.reader.channels[i].value = values[i];
      }

      std::vector<tCaptureEvent> records(tKind kind) const { return capture.ofKind(kind); }
      std::vector<std::string> recordNames(tKind kind) const
      {
         std::vector<std::string> names;
         for (const tCaptureEvent& event : capture.ofKind(kind)) names.push_back(event.name);
         return names;
      }
      // The one result record of this name (fails the test when absent).
      tCaptureEvent result(const std::string& name) const
      {
         for (const tCaptureEvent& event : capture.ofKind(tKind::kResult))
         {
            if (event.name == name) return event;
         }
         ADD_FAILURE() << "no result record " << name;
         return tCaptureEvent{tKind::kResult};
      }
      tCaptureEvent returnValue() const
      {
         const auto values = capture.ofKind(tKind::kReturnValue);
         EXPECT_EQ(values.size(), 1u);
         return values.empty() ? tCaptureEvent{tKind::kReturnValue} : values.front();
      }

      tRecordingCapture capture;
      nFakeTarvex::tFakeTask task;
      tStatus2 status;
      std::vector<std::unique_ptr<nTarvex::tAttributeBase>> ownedAttributes;
   };
}
