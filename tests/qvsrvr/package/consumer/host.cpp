// A host built outside the tree against the installed package alone. It calls
// every function of the public headers (the package check compares what it
// links with what the libraries export), each where it means something, on
// the simulated driver's embedded default store, and exits 0 when every
// result is what the headers promise.
//
// Not called: tStatus2::writeExternal, whose writer the platform keeps to
// itself, and tIOManager's constructor and destructor, which only the library
// runs.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <qvsrvru/nMiniDAQ.h>
#include <qvsrvru/platform/services/tTrace.h>
#include <qvsrvru/qvsrvruVersion.h>
#include <qvsrvru/tIOManager.h>
#include <qvsrvru/tStatus2.h>
#include <qvsrvru/version.h>

#include "nConsumerCheck.h"

using namespace nQVSRVR100;

namespace
{
   using nConsumerCheck::check;
   using nConsumerCheck::units;

   struct tCounting final : iItemCallback
   {
      void valueChanged(tItemDataType, const void*, uint32_t, tStatus2&) override { ++calls; }
      int calls = 0;
   };

   // Keeps a copy of each value handed over. For the names T is a pointer, so it is the pointer
   // that is kept and not the text; facade() therefore uses nothing but the number of names.
   template <class T>
   struct tList final : iTarvexItemAdder<T>
   {
      void add(const T& value, tStatus2&) override { entries.push_back(value); }
      std::vector<T> entries;
   };

   // Holds the last text alone, since each call clears the one before. It reads up to the
   // terminating zero and cuts each UTF-16 unit to a char, which keeps ASCII intact, and that is
   // enough for the search in versionsAndStatus().
   struct tText final : iTarvexItemAdder<const unsigned short*>
   {
      void add(const unsigned short* const& value, tStatus2&) override
      {
         text.clear();
         for (const unsigned short* unit = value; *unit != 0; ++unit) text += static_cast<char>(*unit);
      }
      std::string text;
   };

   void versionsAndStatus()
   {
      int32_t code = 0;
      const nPAL::tSSVersion current = getCurrentVersion(code);
      const nPAL::tSSVersion oldest = getOldestCompatibleVersion(code);
      char text[16];
      current.toString(text, sizeof text);
      // Compares six characters, the length of "19.0.0", so whatever follows the three numbers,
      // such as a stage suffix, does not matter.
      check(std::strncmp(text, QVSRVRU_VERSION, std::strlen("19.0.0")) == 0, "getCurrentVersion names the package");
      compareVersion(current, oldest, code, "consumer");
      check(code == 0, "compareVersion of the library's own range");

      tStatus2 status;
      check(status.setCode(-50103, "consumer", "host.cpp", 1, "recorded by the host"), "setCode takes an error");
      status.addReportItem(kStatusReportItemPropertyID, 0x1178);
      check(status.hasExternalForm() && status.getDescriptionObject()->getReportItemCount() == 1, "addReportItem");
      tStatus2 merged;
      check(merged.merge(status) && merged.getCode() == -50103, "merge takes the error");
      // Replaces what the status holds: the error -50103 gives way to the warning 12. A positive
      // code counts as a warning.
      merged._allocateImplementationObject(12, "consumer", "host", 2, nullptr);
      check(merged.getCode() == 12 && merged.isWarning(), "_allocateImplementationObject");
      tText description;
      // Described from status and not from merged, so the recorded message must have survived both
      // the merge and the overwriting of merged.
      GetTarvexErrorDescription(status, description);
      check(description.text.find("recorded by the host") != std::string::npos, "GetTarvexErrorDescription");
   }

   // Every read and write of the facade, each in the data type it serves.
   void facade(tIOManager& manager)
   {
      // One status runs through nearly all the calls and is judged at several points and once more
      // after the removals. The write to an input and the read through a removed handle get their
      // own, so that their outcome does not spoil it.
      tStatus2 status;
      // Comes before GetZEBItems because this call builds the catalogue that the listing hands
      // out.
      check(manager.refreshZEBItemList(status) == 1, "refreshZEBItemList builds the catalogue", status);
      tList<const unsigned short*> names;
      tList<tChannelType> types;
      tList<tItemDataType> dataTypes;
      manager.GetZEBItems(names, types, dataTypes, status);
      // The entries go to separate adders, one for each column, so names and types must come out
      // equally long.
      check(names.entries.size() > 20 && types.entries.size() == names.entries.size(), "GetZEBItems", status);
      manager.refreshProjectItemList(status);
      tList<const unsigned short*> projectNames;
      tList<tChannelType> projectTypes;
      tList<tItemDataType> projectDataTypes;
      manager.GetProjectItems(projectNames, projectTypes, projectDataTypes, status);
      // Having no project is not an error: the list stays empty and the status is not fatal.
      check(status.isNotFatal() && projectNames.entries.empty(), "GetProjectItems without projects", status);

      // The callback must outlive its item. The item is removed at the end of this function,
      // before this object goes out of scope.
      tCounting callback;
      tItemHandle rate;
      // The buffer made by units() lives until the end of this statement, which covers the whole
      // AddItem call.
      manager.AddItem(units("Server Polling Rate").data(), kItemDataTypeF64, rate, &callback, status);
      manager.WriteItemF64(rate, 4.0, status);
      double value = 0.0;
      manager.ReadItemF64(rate, value, status);
      check(value == 4.0 && callback.calls == 1, "the polling rate item", status);

      tItemHandle lamp;   // one line, as Bool
      manager.AddItem(units("Alarm Lamp").data(), kItemDataTypeBool, lamp, nullptr, status);
      manager.WriteItemBool(lamp, true, status);
      bool on = false;
      manager.ReadItemBool(lamp, on, status);
      check(status.isNotFatal() && on, "WriteItemBool and ReadItemBool", status);

      tItemHandle relays;   // eight lines, as Bool per line and as bytes
      manager.AddItem(units("Relays").data(), kItemDataType1DBool, relays, nullptr, status);
      const uint32_t lines = relays.getNumElements(status);
      check(lines == 8, "getNumElements of a digital item", status);
      const bool pattern[8] = {true, false, true, true, false, false, false, true};
      manager.WriteItem1DBool(relays, pattern, 8, status);
      bool back[8] = {};
      // Goes in as the room in the array and comes back as the number of lines read, so it is set
      // anew before each array read.
      uint32_t count = 8;
      manager.ReadItem1DBool(relays, back, count, status);
      check(count == 8 && std::memcmp(back, pattern, sizeof back) == 0, "WriteItem1DBool and ReadItem1DBool", status);
      tItemHandle bytes;
      manager.AddItem(units("Limit Switches").data(), kItemDataType1DU8, bytes, nullptr, status);
      const uint8_t written[4] = {1, 0, 0, 1};
      tStatus2 inputStatus;
      manager.WriteItem1DU8(bytes, written, 4, inputStatus);   // an input keeps the lines for the next poll
      uint8_t read[4] = {};
      count = 4;
      manager.ReadItem1DU8(bytes, read, count, status);
      // Only the count is checked and not the four values, since an input's lines need not match
      // what the host wrote.
      check(status.isNotFatal() && count == 4, "WriteItem1DU8 and ReadItem1DU8", status);

      tItemHandle ticks;   // a pulse pair in ticks
      manager.AddItem(units("Stepper Clock").data(), kItemDataType1DU32, ticks, nullptr, status);
      const uint32_t pulse[2] = {100, 300};
      manager.WriteItem1DU32(ticks, pulse, 2, status);
      uint32_t pulseBack[2] = {};
      count = 2;
      manager.ReadItem1DU32(ticks, pulseBack, count, status);
      // Both numbers of the pair travel in one call and come back in the order in which they were
      // written.
      check(pulseBack[0] == 100 && pulseBack[1] == 300, "WriteItem1DU32 and ReadItem1DU32", status);

      tItemHandle time;   // a pulse pair in seconds
      manager.AddItem(units("Strobe").data(), kItemDataTypePulseTimeF64, time, nullptr, status);
      const double seconds[2] = {0.01, 0.02};
      manager.WriteItem1DF64(time, seconds, 2, status);
      double secondsBack[2] = {};
      count = 2;
      manager.ReadItem1DF64(time, secondsBack, count, status);
      // Compared exactly, so the pair has to come back as it was given, with no rounding on the
      // way.
      check(secondsBack[0] == seconds[0] && secondsBack[1] == seconds[1], "WriteItem1DF64 and ReadItem1DF64", status);

      // Goes through pointers, so that RemoveItem works on the handles themselves and not on
      // copies of them.
      for (tItemHandle* handle : {&rate, &lamp, &relays, &bytes, &ticks, &time}) manager.RemoveItem(*handle, nullptr, status);
      check(status.isNotFatal(), "RemoveItem", status);
      tStatus2 stale;
      // The handle of the removed item is used again on purpose and must be refused. The status is
      // fresh, so the error can come from this read alone.
      manager.ReadItemF64(rate, value, stale);
      check(stale.isFatal(), "a removed item's handle is refused");
   }

   // Creates a task with an empty name and puts one channel into it. Failures are left in the
   // status, and the task is returned either way. The caller owns it and has to end it with
   // TarvexClearTask.
   nTarvex::tTask* taskOf(const char* channel, tStatus2& status)
   {
      nTarvex::tTask* task = nullptr;
      nMiniDAQ::tCaseInsensitiveBasicString name;
      nMiniDAQ::TarvexCreateTask(&task, name, nMiniDAQ::tCaseInsensitiveBasicString(), status);
      nMiniDAQ::TarvexAddGlobalChansToTask(task, nMiniDAQ::tCaseInsensitiveBasicString::fromUTF8(channel), status);
      return task;
   }

   // The driver call wrappers, on tasks of their own.
   void driverCalls()
   {
      using namespace nMiniDAQ;
      // Shared by all the tasks below. Each one is created, set up or queried, started, used for
      // one transfer and then cleared before the next is made.
      tStatus2 status;

      tTask* input = taskOf("Supply Voltage", status);
      TarvexSetSampTimingType(input, nTarvex::kSampleTimingOnDemand, status);
      TarvexSetSampQuantSampMode(input, nTarvex::kSampleModeFinite, status);
      // Spelled in lower case on purpose. The string type compares without regard to case, so this
      // name must both select the channel "Supply Voltage" and equal the one the task lists.
      tStringVector toRead(1, tCaseInsensitiveBasicString::fromUTF8("supply voltage"));
      TarvexSetReadChannelsToRead(input, toRead, status);
      tStringList channels;
      TarvexGetTaskChannels(input, channels, status);
      check(channels.size() == 1 && channels.front() == toRead.front(), "TarvexGetTaskChannels ignores case", status);
      TarvexTaskControl(input, Tarvex_Val_Task_Start, status);
      // Sized in advance to one element, for one channel with one sample.
      tF64Vector volts(1, 0.0);
      TarvexReadAnalogNChan1Samp1DF64(input, volts, status);
      check(volts[0] == 5.0, "TarvexReadAnalogNChan1Samp1DF64 reads the constant input", status);
      TarvexClearTask(input, status);

      tTask* output = taskOf("Setpoint", status);
      TarvexTaskControl(output, Tarvex_Val_Task_Start, status);
      tF64Vector setpoint(1, 2.5);
      TarvexWriteAnalogNChan1Samp1DF64(output, setpoint, status);
      check(status.isNotFatal(), "TarvexWriteAnalogNChan1Samp1DF64", status);
      TarvexClearTask(output, status);

      tTask* digitalIn = taskOf("Switches", status);
      uint32_t inLines = 0;
      TarvexGetDINumLines(digitalIn, inLines, status);
      TarvexTaskControl(digitalIn, Tarvex_Val_Task_Start, status);
      // One byte for each of the eight lines. The buffer vector and the vector of line counts have
      // one entry each, as the task has one channel.
      uint8_t switches[8] = {};
      tBufferVector inBuffers(1, switches);
      TarvexReadDigitalU8(digitalIn, inBuffers, 1, tU32Vector(1, inLines), status);
      check(inLines == 8, "TarvexGetDINumLines and TarvexReadDigitalU8", status);
      TarvexClearTask(digitalIn, status);

      tTask* digitalOut = taskOf("Relays", status);
      uint32_t outLines = 0;
      // Starts at 1, so that the 0 checked below shows the getter really stored a result.
      uint32_t inverted = 1;
      TarvexGetDONumLines(digitalOut, outLines, status);
      TarvexGetDOInvertLines(digitalOut, tStringList(), inverted, status);   // every channel
      TarvexTaskControl(digitalOut, Tarvex_Val_Task_Start, status);
      uint8_t relays[8] = {1, 1, 0, 0, 0, 0, 0, 0};
      tBufferVector outBuffers(1, relays);
      TarvexWriteDigitalU8(digitalOut, outBuffers, 1, tU32Vector(1, outLines), status);
      check(outLines == 8 && inverted == 0, "TarvexGetDONumLines, TarvexGetDOInvertLines and TarvexWriteDigitalU8",
            status);
      TarvexClearTask(digitalOut, status);

      tTask* counter = taskOf("Flow Pulses", status);
      TarvexTaskControl(counter, Tarvex_Val_Task_Start, status);
      // Starts below zero, so a count of zero or more proves that the read stored something. The
      // exact number depends on the simulated input and is not checked.
      double edges = -1.0;
      TarvexReadCtr1Chan1SampF64(counter, 1.0, edges, status);
      check(edges >= 0.0, "TarvexReadCtr1Chan1SampF64", status);
      TarvexClearTask(counter, status);

      tTask* frequency = taskOf("Pulse Train", status);
      int32_t outputType = 0;
      double duty = 0.0;
      double hertz = 0.0;
      // The getters run before the task is started and written to, so they return what the store
      // configures: 1000 Hz at a duty cycle of 0.25.
      TarvexGetCOOutputType(frequency, outputType, status);
      TarvexGetCOPulseDutyCyc(frequency, duty, status);
      TarvexGetCOPulseFreq(frequency, hertz, status);
      check(outputType == nTarvex::kCOOutputFrequency && duty == 0.25 && hertz == 1000.0,
            "the frequency getters of a counter output", status);
      TarvexTaskControl(frequency, Tarvex_Val_Task_Start, status);
      TarvexWriteCtrFreqScalar(frequency, 200.0, 0.5, status);
      TarvexClearTask(frequency, status);

      tTask* time = taskOf("Strobe", status);
      double high = 0.0;
      double low = 0.0;
      TarvexGetCOPulseHighTime(time, high, status);
      TarvexGetCOPulseLowTime(time, low, status);
      // facade() has already written 0.01 and 0.02 to this channel, yet a new task reports the
      // configured 0.002 and 0.003. Neither is exact in binary, hence the tolerance.
      check(std::fabs(high - 0.002) < 1e-12 && std::fabs(low - 0.003) < 1e-12,
            "TarvexGetCOPulseHighTime and TarvexGetCOPulseLowTime", status);
      TarvexTaskControl(time, Tarvex_Val_Task_Start, status);
      TarvexWriteCtrTimeScalar(time, 0.01, 0.02, status);
      TarvexClearTask(time, status);

      tTask* ticks = taskOf("Stepper Clock", status);
      uint32_t highTicks = 0;
      uint32_t lowTicks = 0;
      TarvexGetCOPulseHighTicks(ticks, highTicks, status);
      TarvexGetCOPulseLowTicks(ticks, lowTicks, status);
      // Tick counts are integers and compare exactly. They too come from the store, and not from
      // the 100 and 300 that facade() wrote to this channel.
      check(highTicks == 25000 && lowTicks == 75000, "TarvexGetCOPulseHighTicks and TarvexGetCOPulseLowTicks", status);
      TarvexTaskControl(ticks, Tarvex_Val_Task_Start, status);
      TarvexWriteCtrTicksScalar(ticks, 100, 300, status);
      TarvexClearTask(ticks, status);
      // The status has passed through the frequency, time and ticks writes, so this one check
      // covers all three.
      check(status.isNotFatal(), "the counter writes", status);
   }

   // The host's own sink takes the trace lines of the library and the platform.
   struct tTraceLines final : nPAL::iTraceSink
   {
      // Copies the text, so the collected line does not depend on the caller's buffer.
      void writeLine(const char* line) noexcept override { lines.emplace_back(line); }
      std::vector<std::string> lines;
   };

   void trace()
   {
      tTraceLines sink;
      nPAL::tTrace::setSink(&sink);
      nPAL::tTrace::getInstance().putPrefix("consumer", "host", 7).putf("%d lines", 1).endl();
      // The sink is a local object and has to be detached before the function returns, or the
      // trace would keep a pointer to an object that is gone.
      nPAL::tTrace::setSink(nullptr);
      check(sink.lines.size() == 1 && sink.lines[0] == "[consumer host:7] 1 lines", "a trace sink of the host");
   }

   // The platform's strings, codec and allocator that the wrappers' types use.
   void platformTypes()
   {
      // The literal is split before the last "e" because a hex escape takes in every hex digit
      // that follows, and "e" is one. The text has 7 bytes in UTF-8 but 6 UTF-16 units, since the
      // sharp s takes two bytes and a single unit.
      const auto text = nPAL::tCaseInsensitiveBasicString::fromUTF8("Stra\xC3\x9F" "e");
      check(text.toUTF8() == "Stra\xC3\x9F" "e" && text.size() == 6, "fromUTF8 and toUTF8");
      // Full case folding turns the sharp s into "ss", so 6 units equal 7. Comparing unit by unit
      // could not find this.
      check(text == nPAL::tCaseInsensitiveBasicString(u"STRASSE"), "comparison by full case folding");
      // Room for three units, the longest result that full case folding has for one character. The
      // sharp s uses two.
      char16_t folded[3];
      check(nPAL::foldUnit(u'\u00DF', folded) == 2 && folded[0] == u's', "foldUnit");
      // By code value "B" (0x42) comes before "a" (0x61); a negative result shows that case was
      // set aside.
      check(nPAL::compareIgnoringCase(u"a", 1, u"B", 1) < 0, "compareIgnoringCase");
      // "Dev1/a" is shared, which makes 6 of the 8 units compared.
      check(nPAL::commonPrefixLength(u"Dev1/ai0", u"Dev1/ao0", 8) == 6, "commonPrefixLength");
      // Strings that compare equal must have equal hashes, even where their lengths differ, as 7
      // and 6 do here.
      check(nPAL::hashIgnoringCase(u"STRASSE", 7) == nPAL::hashIgnoringCase(u"stra\u00DFe", 6), "hashIgnoringCase");
      char utf8[8];
      // The euro sign is one UTF-16 unit and three bytes in UTF-8; the next check goes the other
      // way with the same three bytes.
      check(nPAL::nUnicode::utf16ToUtf8(u"\u20AC", 1, utf8, sizeof utf8) == 3, "utf16ToUtf8");
      char16_t utf16[4];
      check(nPAL::nUnicode::utf8ToUtf16("\xE2\x82\xAC", 3, utf16, 4) == 1 && utf16[0] == u'\u20AC', "utf8ToUtf16");

      int32_t code = 0;
      void* memory = nPAL::_memNewUsingCRT(16, 0, &code);
      check(memory != nullptr && code == 0, "_memNewUsingCRT");
      // Memory from _memNewUsingCRT goes back through its counterpart here and not through delete
      // or free.
      nPAL::_memDelete(memory);
      tStatus2 status;
      nPAL::recordOutOfMemory(status);
      check(status.getCode() == nPAL::kStatusOutOfMemory, "recordOutOfMemory", status);
      nPAL::tVector<int> numbers;
      check(nPAL::attempt([&] { numbers.assign(3, 7); }) && numbers.size() == 3, "attempt and tVector");
   }
}

// The checks that need no instance run first. facade() has removed its items before driverCalls()
// opens tasks of its own on some of the same channels, such as Relays and Strobe, so that order
// matters. Without an instance both are skipped, and the failed check still reaches the exit code
// through report().
int main()
{
   versionsAndStatus();
   trace();
   platformTypes();
   tStatus2 status;
   tIOManager* manager = tIOManager::getInstance(status);
   check(manager != nullptr && status.isNotFatal(), "getInstance", status);
   if (manager != nullptr)
   {
      facade(*manager);
      driverCalls();
      // Gives back the one reference taken above; manager must not be used from here on.
      tIOManager::releaseInstance(status);
      check(status.isNotFatal(), "releaseInstance", status);
   }
   return nConsumerCheck::report("host");
}
