// The wrappers on the simulated driver framework, through the library as a
// host loads it: reads of real tasks, and the capture library, which is
// loaded into the process only once capture is on, and then logs the calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "qvsrvru/nMiniDAQ.h"
#include "qvsrvru/tarvex/tTask.h"
#include "platform/services/nOSServices.h"
#include "platform/services/tDynamicLibrary.h"
#include "platform/spy/include/qvSpyLog.h"
#include "qvsrvru/tarvex/nTarvexSettings.h"
#include "qvsrvru/tarvex/nTarvexStatusCodes.h"
#include "qvsrvru/tarvex/tStorageSession.h"

namespace
{
   using namespace nQVSRVR100::nMiniDAQ;

   // The names of the first global channels of this type in the system store.
   std::vector<tCaseInsensitiveBasicString> globalChannels(nTarvex::tChannelType type, size_t count)
   {
      // May return fewer names than asked for, even none, when the store does not hold enough;
      // callers have to check the size before they index.
      std::vector<tCaseInsensitiveBasicString> names;
      tStatus2 status;
      nTarvex::iStorageSession* session =
         nTarvex::tStorageSessionBuilderAndBroker::getSession(nTarvex::tURL(), status);
      {
         // The inner block destroys the reader, and with it the lock, before the session it works
         // on is released below.
         nTarvex::tStorageSessionSpecReaderWithLock reader(session, status);
         nTarvex::tChannelSpecificationVector specifications;
         reader.appendAllChannelSpecifications(specifications, status);
         for (const nTarvex::tChannelSpecification& specification : specifications)
         {
            // The size is tested first, so once enough names are found the remaining
            // specifications are passed over without being queried.
            if (names.size() < count && specification.getChannelType(status) == type &&
                specification.isGlobal(status))
            {
               // Stores a copy, because the specifications are gone when the inner block ends.
               names.push_back(specification.getNameRef());
            }
         }
      }
      nTarvex::tStorageSessionBuilderAndBroker::releaseSession(session, status);
      EXPECT_EQ(status.getCode(), 0) << status.toString();
      return names;
   }

   // A task with these channels.
   tTask* createTask(const std::vector<tCaseInsensitiveBasicString>& channels, tStatus2& status)
   {
      // The status is not checked here but runs through creation and the adding of channels, so
      // callers must look at it. They also own the task and have to end it with TarvexClearTask.
      tTask* task = nullptr;
      // Needs to be a variable although it is empty, since the creation can write the task's name
      // back into it.
      tCaseInsensitiveBasicString name;
      TarvexCreateTask(&task, name, tCaseInsensitiveBasicString(), status);
      for (const tCaseInsensitiveBasicString& channel : channels) TarvexAddGlobalChansToTask(task, channel, status);
      return task;
   }

   std::string captureLibraryFileName()
   {
      // The loaded-module checks before and after the threads both use this name, composed for the
      // platform. The buffer is local; returning a std::string copies it in time.
      char name[64];
      nPAL::tDynamicLibrary::composeFileName("QvSpyLog", name, sizeof name);
      return name;
   }

   // Waits until the capture library, which the wrappers loaded, has
   // written every call.
   void flushCaptureLog()
   {
      // Its address merely marks the module that contains this code, beside which the library is
      // looked for.
      static const int kHere = 0;
      char path[4096];
      nPAL::tDynamicLibrary library;
      // ASSERT needs a function returning void and leaves just that function, so after a failure
      // here readLog still goes on and reports what it finds in the file.
      ASSERT_NE(nPAL::tDynamicLibrary::composePathBesideModule(&kHere, "QvSpyLog", path, sizeof path), 0u);
      // The loader hands out the instance that is already in the process, so the flush reaches the
      // very writer that the wrappers use.
      ASSERT_TRUE(library.open(path));
      auto flush = reinterpret_cast<tQvSpyFlush>(library.findSymbol("QvSpyFlush"));
      ASSERT_NE(flush, nullptr);
      flush();
   }

   // The calls of the log, once the capture library has written them all;
   // the log opens with one run line.
   std::vector<nlohmann::json> readLog(const std::string& path)
   {
      // Must come before the file is opened, or calls still waiting to be written would be missing
      // from the count.
      flushCaptureLog();
      std::vector<nlohmann::json> lines;
      std::ifstream file(path);
      std::string line;
      while (std::getline(file, line)) lines.push_back(nlohmann::json::parse(line));
      EXPECT_FALSE(lines.empty());
      // EXPECT does not end the function, so an empty log needs its own guard before front() and
      // erase().
      if (!lines.empty())
      {
         EXPECT_TRUE(lines.front().contains("run")) << lines.front();
         // With the run line removed, the size of the result is the number of logged calls.
         lines.erase(lines.begin());
      }
      return lines;
   }

   // One test on purpose: the library, once loaded, stays in the process.
   // The first recorded calls come from several threads at once, which
   // race for loading the library.
   TEST(nMiniDAQOnTheFramework, LoadsTheCaptureLibraryOnlyWhenCaptureIsOnAndLogsEveryCall)
   {
      constexpr size_t kThreads = 4;
      constexpr size_t kCallsPerThread = 5;
      const std::string logPath = "nMiniDAQFrameworkTest.jsonl";
      // A log left behind by an earlier run would spoil the exact count of calls below.
      std::remove(logPath.c_str());
      nTarvex::nSettings::setCaptureLogPath(logPath.c_str());
      nTarvex::nSettings::setCaptureEnabled(false);

      const auto analogInputs = globalChannels(nTarvex::kChannelTypeAnalogInput, 3);
      ASSERT_EQ(analogInputs.size(), 3u);
      tStatus2 status;
      tTask* task = createTask(analogInputs, status);
      // The starting value -1000.0 marks entries that the read did not fill.
      tF64Vector data(3, -1000.0);
      TarvexReadAnalogNChan1Samp1DF64(task, data, status);
      ASSERT_EQ(status.getCode(), 0) << status.toString();
      for (double value : data) EXPECT_NE(value, -1000.0);
      std::vector<tTask*> threadTasks;
      // The tasks are created while capture is off, so their creation is neither logged nor able
      // to load the library. With a task and a status of its own, each thread shares nothing with
      // the others but the capture itself.
      for (size_t t = 0; t < kThreads; ++t) threadTasks.push_back(createTask({analogInputs[0]}, status));
      // Real calls have been made by now, so this shows that calls alone do not bring the library
      // in.
      EXPECT_FALSE(nPAL::nOS::isModuleLoaded(captureLibraryFileName().c_str()));

      nTarvex::nSettings::setCaptureEnabled(true);
      std::vector<std::thread> threads;
      // Sized in full before the first thread starts, because the threads hold references into it
      // and growth would move the elements.
      std::vector<tStatus2> threadStatuses(kThreads);
      for (size_t t = 0; t < kThreads; ++t)
      {
         // The index is captured by value since the loop changes it; the rest is captured by
         // reference and lives until the threads are joined.
         threads.emplace_back([&, t] {
            nTarvex::tStringList channels;
            for (size_t c = 0; c < kCallsPerThread; ++c)
            {
               TarvexTaskControl(threadTasks[t], Tarvex_Val_Task_Verify, threadStatuses[t]);
               TarvexGetTaskChannels(threadTasks[t], channels, threadStatuses[t]);
            }
         });
      }
      for (std::thread& thread : threads) thread.join();
      for (const tStatus2& threadStatus : threadStatuses) EXPECT_EQ(threadStatus.getCode(), 0);
      EXPECT_TRUE(nPAL::nOS::isModuleLoaded(captureLibraryFileName().c_str()));

      // Made after the join and on the main thread, this call and the next two are the last in the
      // log in a known order, which the checks on its tail depend on.
      TarvexReadAnalogNChan1Samp1DF64(task, data, status);
      // A failing call: the task has no counter attributes.
      tStatus2 failing;
      double highTime = 0.0;
      TarvexGetCOPulseHighTime(task, highTime, failing);
      EXPECT_TRUE(failing.isFatal());
      TarvexClearTask(task, status);
      EXPECT_EQ(status.getCode(), 0) << status.toString();

      nTarvex::nSettings::setCaptureEnabled(false);
      for (tTask* threadTask : threadTasks) TarvexClearTask(threadTask, status);   // not recorded

      const auto log = readLog(logPath);
      // Four threads with five rounds of two calls give 40, and the read, the failing getter and
      // the clearing on the main thread add 3, so 43. A wrong count ends the test before the log
      // is indexed from its end.
      ASSERT_EQ(log.size(), kThreads * kCallsPerThread * 2 + 3);
      std::map<std::string, size_t> calls;
      std::set<uint32_t> threadNumbers;
      for (const nlohmann::json& call : log)
      {
         ++calls[call["function"].get<std::string>()];
         threadNumbers.insert(call["thread"].get<uint32_t>());
      }
      EXPECT_EQ(calls["TarvexTaskControl"], kThreads * kCallsPerThread);
      EXPECT_EQ(calls["TarvexGetTaskChannels"], kThreads * kCallsPerThread);
      // The four threads and the main thread must show up as five different numbers.
      EXPECT_EQ(threadNumbers.size(), kThreads + 1);

      // Third from the end, before the getter and the clearing.
      const nlohmann::json& read = log[log.size() - 3];
      EXPECT_EQ(read["function"], "TarvexReadAnalogNChan1Samp1DF64");
      EXPECT_EQ(read["results"][0]["name"], "data.size");
      EXPECT_EQ(read["results"][0]["value"], 3);
      EXPECT_EQ(read["results"][1]["value"].size(), 3u);
      EXPECT_EQ(read["retval"], 0);
      EXPECT_EQ(read["params"][0]["size"], sizeof(void*));
      const nlohmann::json& getter = log[log.size() - 2];
      EXPECT_EQ(getter["function"], "TarvexGetCOPulseHighTime");
      EXPECT_EQ(getter["retval"], failing.getCode());
      EXPECT_EQ(getter["success"], false);
      EXPECT_FALSE(getter["extendedErrorInfo"].get<std::string>().empty());
      EXPECT_EQ(log.back()["function"], "TarvexClearTask");
      std::remove(logPath.c_str());
   }

   // Runs a write, a refused read and a counter read on tasks from the system store. It needs an
   // analog output channel there, whereas the counter part is skipped when no counter input
   // exists.
   TEST(nMiniDAQOnTheFramework, ReadsAndWritesRealTasks)
   {
      tStatus2 status;
      const auto analogOutputs = globalChannels(nTarvex::kChannelTypeAnalogOutput, 1);
      ASSERT_EQ(analogOutputs.size(), 1u);
      tTask* output = createTask(analogOutputs, status);
      tF64Vector value{1.25};
      TarvexWriteAnalogNChan1Samp1DF64(output, value, status);
      EXPECT_EQ(status.getCode(), 0) << status.toString();

      // An output task cannot read.
      tStatus2 noReader;
      TarvexReadAnalogNChan1Samp1DF64(output, value, noReader);
      EXPECT_EQ(noReader.getCode(), -200092);
      TarvexClearTask(output, status);

      const auto counters = globalChannels(nTarvex::kChannelTypeCounterInput, 1);
      if (!counters.empty())
      {
         tTask* counter = createTask(counters, status);
         double reading = -1.0;
         TarvexReadCtr1Chan1SampF64(counter, 0.5, reading, status);
         EXPECT_EQ(status.getCode(), 0) << status.toString();
         // The reading itself depends on the device, so the test checks instead that the timeout
         // of 0.5 arrived at the task.
         EXPECT_EQ(counter->getAppliedReadTimeout(), 0.5);
         TarvexClearTask(counter, status);
      }
      EXPECT_EQ(status.getCode(), 0) << status.toString();
   }

   // The input task has two channels and the output task one, so sizes 0, 1 and 3 are wrong for
   // reading, 0 and 2 for writing. After the refusals a read with the right size must still work.
   // Then both tasks are cleared and their old handles tried.
   TEST(nMiniDAQOnTheFramework, RefusesBuffersThatDoNotFitTheTaskAndStaleHandles)
   {
      tStatus2 status;
      const auto inputs = globalChannels(nTarvex::kChannelTypeAnalogInput, 2);
      const auto outputs = globalChannels(nTarvex::kChannelTypeAnalogOutput, 1);
      ASSERT_EQ(inputs.size(), 2u);
      ASSERT_EQ(outputs.size(), 1u);
      tTask* input = createTask(inputs, status);
      tTask* output = createTask(outputs, status);
      ASSERT_EQ(status.getCode(), 0) << status.toString();

      // Shorter, empty or longer than the task's channels: refused, and the
      // caller's values stay as they were.
      struct tCase
      {
         tTask* task;
         size_t size;
         bool read;
      };
      const tCase cases[] = {{input, 0, true}, {input, 1, true}, {input, 3, true}, {output, 0, false}, {output, 2, false}};
      for (const tCase& c : cases)
      {
         // Filled with 7.0 so that a refused call which still touches the buffer is noticed.
         tF64Vector data(c.size, 7.0);
         tStatus2 local;
         if (c.read) TarvexReadAnalogNChan1Samp1DF64(c.task, data, local);
         else TarvexWriteAnalogNChan1Samp1DF64(c.task, data, local);
         EXPECT_EQ(local.getCode(), nTarvex::kStatusBufferDoesNotFitChannels) << c.size << (c.read ? " read" : " write");
         EXPECT_EQ(data, tF64Vector(c.size, 7.0));
      }
      tF64Vector fits(2, 0.0);
      TarvexReadAnalogNChan1Samp1DF64(input, fits, status);
      EXPECT_EQ(status.getCode(), 0) << status.toString();

      // A cleared task's handle is refused like any stale handle.
      TarvexClearTask(input, status);
      TarvexClearTask(output, status);
      double counterValue = 0;
      // The buffer has two values while the output task had one channel, yet the expected code is
      // that of an invalid task: the handle is judged before the size of the buffer.
      const std::vector<std::function<void(tStatus2&)>> calls{
         [&](tStatus2& s) { TarvexReadAnalogNChan1Samp1DF64(input, fits, s); },
         [&](tStatus2& s) { TarvexReadCtr1Chan1SampF64(input, 1.0, counterValue, s); },
         [&](tStatus2& s) { TarvexWriteAnalogNChan1Samp1DF64(output, fits, s); },
         [&](tStatus2& s) { TarvexWriteCtrFreqScalar(output, 10.0, 0.5, s); },
      };
      for (const auto& call : calls)
      {
         tStatus2 local;
         call(local);
         EXPECT_EQ(local.getCode(), nTarvex::kStatusInvalidTask);
      }
   }
}
