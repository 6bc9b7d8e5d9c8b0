/*
 * Turns a capture log, one JSON object per line, into the recorded calls of one run, and turns
 * calls back into text or compares their values. Loading splits the text into lines; a run record
 * opens a new run, and any other object is matched against the function table, which decides how
 * its parameters and results are read. Fields that are missing or of the wrong type leave defaults
 * behind and do not fail the call. The function table also serves the way back, from a kind and
 * attribute to a name. The counts of skipped lines and unknown calls are added to and not reset,
 * so a log object is meant to be loaded once.
 */
#include "platform/tarvex/replay/tReplayLog.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/tarvex/nTarvexInternal.h"
#include "platform/tarvex/store/nStoreFile.h"
#include "qvsrvru/tarvex/nTarvexTypes.h"

namespace nTarvex
{
   namespace
   {
      using nlohmann::json;

      // Ties a logged function name to a call kind. The attribute tells apart the getters, which
      // share kGetAttribute; the other rows have 0 there.
      struct tFunction
      {
         const char* name;
         tCallKind kind;
         uint32_t attribute;
      };

      // Used in both directions: parseCallObject searches by name, functionName by kind and
      // attribute. A function without a row is counted as an unknown call and left out of the
      // replay. Names and pairs of kind and attribute should stay unique, because both searches
      // stop at the first match.
      constexpr tFunction kFunctions[] = {
         {"TarvexCreateTask", tCallKind::kCreateTask, 0},
         {"TarvexAddGlobalChansToTask", tCallKind::kAddChannels, 0},
         {"TarvexTaskControl", tCallKind::kControl, 0},
         {"TarvexClearTask", tCallKind::kClearTask, 0},
         {"TarvexGetTaskChannels", tCallKind::kGetTaskChannels, 0},
         {"TarvexReadAnalogNChan1Samp1DF64", tCallKind::kReadAnalog, 0},
         {"TarvexReadCtr1Chan1SampF64", tCallKind::kReadCounter, 0},
         {"TarvexReadDigitalU8", tCallKind::kReadDigital, 0},
         {"TarvexWriteAnalogNChan1Samp1DF64", tCallKind::kWriteAnalog, 0},
         {"TarvexWriteDigitalU8", tCallKind::kWriteDigital, 0},
         {"TarvexWriteCtrFreqScalar", tCallKind::kWriteCounterFrequency, 0},
         {"TarvexWriteCtrTimeScalar", tCallKind::kWriteCounterTime, 0},
         {"TarvexWriteCtrTicksScalar", tCallKind::kWriteCounterTicks, 0},
         {"TarvexSetSampTimingType", tCallKind::kSetTimingType, 0},
         {"TarvexSetSampQuantSampMode", tCallKind::kSetSampleMode, 0},
         {"TarvexSetReadChannelsToRead", tCallKind::kSetChannelsToRead, 0},
         {"TarvexGetDOInvertLines", tCallKind::kGetAttribute, kAttributeDOInvertLines},
         {"TarvexGetDINumLines", tCallKind::kGetAttribute, kAttributeDINumLines},
         {"TarvexGetDONumLines", tCallKind::kGetAttribute, kAttributeDONumLines},
         {"TarvexGetCOOutputType", tCallKind::kGetAttribute, kAttributeCOOutputType},
         {"TarvexGetCOPulseHighTicks", tCallKind::kGetAttribute, kAttributeCOPulseHighTicks},
         {"TarvexGetCOPulseLowTicks", tCallKind::kGetAttribute, kAttributeCOPulseLowTicks},
         {"TarvexGetCOPulseHighTime", tCallKind::kGetAttribute, kAttributeCOPulseHighTime},
         {"TarvexGetCOPulseLowTime", tCallKind::kGetAttribute, kAttributeCOPulseLowTime},
         {"TarvexGetCOPulseDutyCyc", tCallKind::kGetAttribute, kAttributeCOPulseDutyCycle},
         {"TarvexGetCOPulseFreq", tCallKind::kGetAttribute, kAttributeCOPulseFrequency},
      };

      // The index of a name is the number of the action: start is 0, commit is 3, abort is 6.
      // Reordering the entries would change what readParameters stores for a log that spells the
      // action out.
      constexpr const char* kActionNames[] = {
         "Tarvex_Val_Task_Start",  "Tarvex_Val_Task_Stop",      "Tarvex_Val_Task_Verify",
         "Tarvex_Val_Task_Commit", "Tarvex_Val_Task_Reserve",   "Tarvex_Val_Task_Unreserve",
         "Tarvex_Val_Task_Abort",
      };

      // The two parameters of each counter write, in the order the log has them.
      struct tPulseWrite
      {
         tCallKind kind;
         const char* names[2];
      };
      constexpr tPulseWrite kPulseWrites[] = {
         {tCallKind::kWriteCounterFrequency, {"frequency", "dutyCycle"}},
         {tCallKind::kWriteCounterTime, {"highTime", "lowTime"}},
         {tCallKind::kWriteCounterTicks, {"highTicks", "lowTicks"}},
      };

      // Gives null for a kind that is not a counter write. Both callers use the result unchecked,
      // which holds because they ask only for the three kinds in kPulseWrites; a further counter
      // write needs its row there first.
      const tPulseWrite* pulseOf(tCallKind kind) noexcept
      {
         for (const tPulseWrite& pulse : kPulseWrites)
         {
            if (pulse.kind == kind) return &pulse;
         }
         return nullptr;
      }

      // The value of the record of that name in a list of records, or null.
      const json* recordValue(const json& records, const char* name)
      {
         // Parameters and results are lists of objects with "name" and "value". Anything else is
         // treated as a list without the record, so callers need no check of their own.
         if (!records.is_array()) return nullptr;
         for (const json& record : records)
         {
            if (!record.is_object()) continue;
            const auto found = record.find("name");
            if (found == record.end() || !found->is_string() || found->get_ref<const std::string&>() != name) continue;
            const auto value = record.find("value");
            // The first record with the name decides, even if it has no value. The pointer leads
            // into the parsed line and is valid only as long as that JSON object lives.
            return value != record.end() ? &*value : nullptr;
         }
         return nullptr;
      }

      // A number, or the texts the log writes for NaN and the infinities.
      bool numberOf(const json* value, double& number)
      {
         // On failure the number is left untouched, so callers set their default beforehand and
         // may ignore the result, as the control action does with -1.
         if (value == nullptr) return false;
         if (value->is_number())
         {
            number = value->get<double>();
            return true;
         }
         if (!value->is_string()) return false;
         const std::string& text = value->get_ref<const std::string&>();
         if (text == "nan") number = std::numeric_limits<double>::quiet_NaN();
         else if (text == "inf") number = std::numeric_limits<double>::infinity();
         else if (text == "-inf") number = -std::numeric_limits<double>::infinity();
         else return false;
         return true;
      }

      // Accepts a single value or an array and adds to what is already there, which lets "data"
      // and "data.rest" be joined. Elements that are not numbers are dropped without a gap: 1.5,
      // "nan", null, 2 gives three values.
      void appendNumbers(const json* value, std::vector<double>& numbers)
      {
         if (value == nullptr) return;
         if (!value->is_array())
         {
            double number = 0;
            if (numberOf(value, number)) numbers.push_back(number);
            return;
         }
         for (const json& element : *value)
         {
            double number = 0;
            if (numberOf(&element, number)) numbers.push_back(number);
         }
      }

      // Takes non-negative whole numbers only, so -1, 1.5 and true are skipped. A number above 255
      // keeps its low eight bits: 256 becomes 0.
      void appendBytes(const json* value, std::vector<uint8_t>& bytes)
      {
         if (value == nullptr || !value->is_array()) return;
         for (const json& element : *value)
         {
            if (element.is_number_unsigned()) bytes.push_back(static_cast<uint8_t>(element.get<uint64_t>()));
         }
      }

      // A missing record, a value of another type and a logged empty text all give the empty
      // string, so callers cannot tell them apart.
      std::string textOf(const json* value)
      {
         return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
      }

      // "0x5581c3a0" as a number; 0 for anything else.
      uint64_t handleOf(const json* value)
      {
         const std::string text = textOf(value);
         // At least one character must follow the prefix. Conversion then stops at the first
         // character that is not a hexadecimal digit, so "0x1f" gives 31 and "0xzz" gives 0.
         if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return 0;
         return std::strtoull(text.c_str() + 2, nullptr, 16);
      }

      // An attribute pair's value ({"attribute":..,"value":..}) or a plain number.
      bool attributeValueOf(const json* value, double& number)
      {
         if (value != nullptr && value->is_object())
         {
            const auto inner = value->find("value");
            return inner != value->end() && numberOf(&*inner, number);
         }
         return numberOf(value, number);
      }

      // "tarvex, tTaskReader, line 52": the component, the file and the line.
      void parsePlace(const std::string& text, tRecordedCall& call)
      {
         // Searching from the end keeps commas inside the component intact. In the example above
         // the line mark is at 19 and the file mark at 6, so the component is the first 6
         // characters, the file the 11 characters from position 8, and the number starts at 26. A
         // text without both marks leaves the call unchanged.
         const size_t lineMark = text.rfind(", line ");
         if (lineMark == std::string::npos) return;
         const size_t fileMark = text.rfind(", ", lineMark - 1);
         // If the text begins with the line mark, lineMark - 1 wraps round and the search covers
         // the whole text; the second test rejects the mark found that way.
         if (fileMark == std::string::npos || fileMark >= lineMark) return;
         call.component = text.substr(0, fileMark);
         call.sourceFile = text.substr(fileMark + 2, lineMark - fileMark - 2);
         call.sourceLine = static_cast<int32_t>(std::strtol(text.c_str() + lineMark + 7, nullptr, 10));
         call.hasPlace = true;
      }

      // Digital data: every line when the log has them, else the summary of
      // the first eight lines of each channel, one byte per channel.
      void readDigital(const json& records, tRecordedCall& call, tCallValues& into)
      {
         appendBytes(recordValue(records, "linesPerChannel"), call.lineCounts);
         const json* lines = recordValue(records, "lines");
         // The presence of the record decides, not its content, so an empty "lines" list still
         // counts as full data.
         if (lines != nullptr)
         {
            appendBytes(lines, into.bytes);
            return;
         }
         appendBytes(recordValue(records, "data"), into.bytes);
         // Tells later users that a byte here stands for a whole channel and not for a single
         // line.
         call.digitalSummaryOnly = true;
      }

      // "data.size": the channel buffers of a transfer.
      void readValueCount(const json& records, tRecordedCall& call)
      {
         double count = 0;
         if (numberOf(recordValue(records, "data.size"), count)) call.valueCount = static_cast<uint32_t>(count);
      }

      // call.kind must be set already, since it selects what is read. The handle is read for every
      // kind and is 0 when the call has none. Kinds without a case of their own keep nothing but
      // the handle.
      void readParameters(const json& parameters, tRecordedCall& call)
      {
         tCallValues& values = call.parameters;
         call.handle = handleOf(recordValue(parameters, "taskHandle"));
         switch (call.kind)
         {
         case tCallKind::kCreateTask: values.text = textOf(recordValue(parameters, "taskName")); break;
         case tCallKind::kAddChannels:
         case tCallKind::kSetChannelsToRead: values.text = textOf(recordValue(parameters, "channelNames")); break;
         case tCallKind::kControl:
         {
            const json* action = recordValue(parameters, "action");
            // Stays -1 when the action is missing or its name is unknown. One number is stored in
            // any case, so a control call has exactly one value.
            double number = -1;
            if (action != nullptr && action->is_string())
            {
               for (size_t i = 0; i < std::size(kActionNames); ++i)
               {
                  if (action->get_ref<const std::string&>() == kActionNames[i]) number = static_cast<double>(i);
               }
            }
            else
            {
               numberOf(action, number);
            }
            values.numbers.push_back(number);
            break;
         }
         case tCallKind::kReadCounter: appendNumbers(recordValue(parameters, "timeout"), values.numbers); break;
         case tCallKind::kWriteAnalog:
            readValueCount(parameters, call);
            appendNumbers(recordValue(parameters, "data"), values.numbers);
            // The log may split a long list in two. The rest has to be appended after "data",
            // because the place of a value in the list is its meaning: 1, 2 and then 3 gives 1, 2,
            // 3.
            appendNumbers(recordValue(parameters, "data.rest"), values.numbers);
            break;
         case tCallKind::kWriteDigital:
            readValueCount(parameters, call);
            readDigital(parameters, call, values);
            break;
         case tCallKind::kWriteCounterFrequency:
         case tCallKind::kWriteCounterTime:
         case tCallKind::kWriteCounterTicks:
            // The order of the names fixes the order of the two numbers, and describeCall labels
            // them from the same table.
            for (const char* name : pulseOf(call.kind)->names) appendNumbers(recordValue(parameters, name), values.numbers);
            break;
         case tCallKind::kSetTimingType:
         case tCallKind::kSetSampleMode:
         {
            double number = 0;
            if (attributeValueOf(recordValue(parameters, "data"), number)) values.numbers.push_back(number);
            break;
         }
         default: break;
         }
      }

      void readResults(const json& results, tRecordedCall& call)
      {
         double samples = 0;
         // The read count is tried first and the written count only if that is absent. hasSamples
         // keeps a logged count of 0 apart from no count at all.
         if (numberOf(recordValue(results, "numSampsPerChanRead"), samples) ||
             numberOf(recordValue(results, "numSampsPerChanWritten"), samples))
         {
            call.hasSamples = true;
            call.samples = static_cast<uint32_t>(samples);
         }
         switch (call.kind)
         {
         case tCallKind::kCreateTask:
            call.createdName = textOf(recordValue(results, "taskName"));
            call.createdHandle = handleOf(recordValue(results, "taskHandle"));
            break;
         case tCallKind::kReadAnalog:
            readValueCount(results, call);
            appendNumbers(recordValue(results, "data"), call.data.numbers);
            appendNumbers(recordValue(results, "data.rest"), call.data.numbers);
            break;
         case tCallKind::kReadCounter:
            appendNumbers(recordValue(results, "data"), call.data.numbers);
            // This call reads one value and its results are not searched for "data.size", so the
            // count is set here.
            call.valueCount = 1;
            break;
         case tCallKind::kReadDigital:
            readValueCount(results, call);
            readDigital(results, call, call.data);
            break;
         case tCallKind::kGetAttribute:
         {
            double number = 0;
            if (attributeValueOf(recordValue(results, "*data"), number)) call.data.numbers.push_back(number);
            break;
         }
         default: break;
         }
         parsePlace(textOf(recordValue(results, "statusRecordedBy")), call);
      }

      // False means that the object names no function or one that is not in kFunctions. Any other
      // gap, such as missing results, still gives a usable call.
      bool parseCallObject(const json& object, tRecordedCall& call)
      {
         const auto function = object.find("function");
         if (function == object.end() || !function->is_string()) return false;
         call.function = function->get<std::string>();
         const auto known = std::find_if(std::begin(kFunctions), std::end(kFunctions),
                                         [&](const tFunction& entry) { return call.function == entry.name; });
         if (known == std::end(kFunctions)) return false;
         // Must come before the parameters and results are read, since both readers switch on the
         // kind.
         call.kind = known->kind;
         call.attribute = known->attribute;

         double seq = 0;
         const auto seqValue = object.find("seq");
         if (seqValue != object.end() && numberOf(&*seqValue, seq)) call.seq = static_cast<uint32_t>(seq);
         const auto parameters = object.find("params");
         if (parameters != object.end()) readParameters(*parameters, call);
         const auto results = object.find("results");
         if (results != object.end()) readResults(*results, call);

         const auto returnValue = object.find("retval");
         if (returnValue != object.end() && returnValue->is_number_integer())
         {
            // Separates a logged return value of 0, which is success, from a call whose line has
            // no integer return value.
            call.hasReturnValue = true;
            call.returnValue = returnValue->get<int32_t>();
         }
         const auto extended = object.find("extendedErrorInfo");
         if (extended != object.end() && extended->is_string()) call.extendedErrorInfo = extended->get<std::string>();
         return true;
      }

      void readRunRecord(const json& run, tRunRecord& record)
      {
         // Set before the check, so that a run marker with an unexpected value still counts as a
         // run record, only without details.
         record.present = true;
         if (!run.is_object()) return;
         // The key is tested first because the const operator[] of the JSON library must not be
         // used with a key that is absent.
         record.process = textOf(run.contains("process") ? &run["process"] : nullptr);
         record.started = textOf(run.contains("started") ? &run["started"] : nullptr);
         record.version = textOf(run.contains("version") ? &run["version"] : nullptr);
         if (run.contains("pid") && run["pid"].is_number_integer()) record.pid = run["pid"].get<int64_t>();
      }
   }

   // The attribute has to match as well, so a kind other than a getter must be passed with 0. A
   // pair without a row gives "?", never null.
   const char* functionName(tCallKind kind, uint32_t attribute) noexcept
   {
      for (const tFunction& entry : kFunctions)
      {
         if (entry.kind == kind && entry.attribute == attribute) return entry.name;
      }
      return "?";
   }

   // Builds the text as name(arguments) from the same values that sameValues compares. The count
   // is shown for analog and digital transfers only, and 0 leaves it out.
   std::string describeCall(tCallKind kind, uint32_t attribute, const tCallValues& parameters, uint32_t count)
   {
      // The shortest text that reads back as the same number.
      auto number = [](double value) {
         // Handled first because the C library's text for NaN differs between platforms, and
         // because NaN never equals itself, so the tests below could not succeed.
         if (std::isnan(value)) return std::string("nan");
         char text[32];
         // Whole numbers are written in full, 1000000 and not 1e+06. The limit keeps the text well
         // within the buffer; larger values and the infinities go through the loop.
         if (value == std::floor(value) && std::fabs(value) < 1e15)
         {
            std::snprintf(text, sizeof text, "%.0f", value);
            return std::string(text);
         }
         // Tries more digits until the text reads back exactly: 0.25 fails with one digit and
         // succeeds with two. Seventeen significant digits are enough for any double, so the last
         // round always fits.
         for (int precision = 1; precision <= 17; ++precision)
         {
            std::snprintf(text, sizeof text, "%.*g", precision, value);
            if (std::strtod(text, nullptr) == value) break;
         }
         return std::string(text);
      };
      auto numbers = [&](std::initializer_list<const char*> names) {
         std::string text;
         size_t i = 0;
         for (const char* name : names)
         {
            // With fewer values than names, the remaining names are left out and the values are
            // never read past their end.
            if (i >= parameters.numbers.size()) break;
            if (!text.empty()) text += ", ";
            text += std::string(name) + "=" + number(parameters.numbers[i++]);
         }
         return text;
      };
      std::string inner;
      switch (kind)
      {
      // dump adds the quotes and escapes special characters, so a name containing a quote or a
      // line break stays readable on one line.
      case tCallKind::kCreateTask: inner = "taskName=" + json(parameters.text).dump(); break;
      case tCallKind::kAddChannels:
      case tCallKind::kSetChannelsToRead: inner = "channelNames=" + json(parameters.text).dump(); break;
      case tCallKind::kControl:
      {
         const double action = parameters.numbers.empty() ? -1 : parameters.numbers.front();
         // The range is checked before the cast to an index. Thus 3 prints the commit name, while
         // 7, -1 and NaN are printed as numbers.
         inner = "action=" + (action >= 0 && action < static_cast<double>(std::size(kActionNames))
                                 ? std::string(kActionNames[static_cast<size_t>(action)])
                                 : number(action));
         break;
      }
      case tCallKind::kReadCounter: inner = numbers({"timeout"}); break;
      case tCallKind::kWriteAnalog:
      {
         std::string values;
         for (double value : parameters.numbers)
         {
            if (!values.empty()) values += ',';
            values += number(value);
         }
         inner = "data=[" + values + "]";
         break;
      }
      case tCallKind::kWriteDigital:
      {
         std::string levels;
         // Any non-zero byte counts as high, so 1, 0, 255 is written as 101.
         for (uint8_t level : parameters.bytes) levels += static_cast<char>('0' + (level != 0));
         inner = "lines=" + levels;
         break;
      }
      case tCallKind::kWriteCounterFrequency:
      case tCallKind::kWriteCounterTime:
      case tCallKind::kWriteCounterTicks:
      {
         const tPulseWrite* pulse = pulseOf(kind);
         inner = numbers({pulse->names[0], pulse->names[1]});
         break;
      }
      case tCallKind::kSetTimingType:
      case tCallKind::kSetSampleMode: inner = numbers({"data"}); break;
      default: break;
      }
      const bool transfer = kind == tCallKind::kReadAnalog || kind == tCallKind::kReadDigital ||
                            kind == tCallKind::kWriteAnalog || kind == tCallKind::kWriteDigital;
      if (transfer && count != 0)
      {
         std::string sized = "data.size=" + std::to_string(count);
         if (!inner.empty()) sized += ", ";
         inner = sized + inner;
      }
      return std::string(functionName(kind, attribute)) + "(" + inner + ")";
   }

   bool sameValues(const tCallValues& a, const tCallValues& b) noexcept
   {
      // Comparing the sizes here is what allows the loop to index both lists with one counter.
      if (a.text != b.text || a.bytes != b.bytes || a.numbers.size() != b.numbers.size()) return false;
      for (size_t i = 0; i < a.numbers.size(); ++i)
      {
         const double x = a.numbers[i];
         const double y = b.numbers[i];
         // Numbers must be exactly equal, with no tolerance. Two NaNs count as the same, because
         // otherwise a call that logged NaN could never match its own repetition.
         if (!(x == y) && !(std::isnan(x) && std::isnan(y))) return false;
      }
      return true;
   }

   // Fills the object with one run of the log. A file that cannot be read, a run that does not
   // exist and a run without calls are recorded in status; damaged lines and unknown functions are
   // merely counted.
   void tReplayLog::load(const std::string& path, int32_t run, tStatus2& status)
   {
      if (status.isFatal()) return;
      std::string text;
      if (!nStoreFile::readAll(path, text))
      {
         TARVEX_RECORDF(status, kStatusReplayLogInvalid, "The capture log '%s' cannot be read.", path.c_str());
         return;
      }
      // One pass: the calls of every run are kept until the wanted one is known.
      std::vector<std::vector<tRecordedCall>> runs(1);
      // Kept in step with the list of runs: entry 0 belongs to the calls before the first run
      // record, and entry n to the n-th record.
      std::vector<tRunRecord> records(1);
      uint32_t lineNumber = 0;
      size_t start = 0;
      while (start < text.size())
      {
         size_t end = text.find('\n', start);
         // The last line may lack its line break, for instance when the host ended while writing.
         if (end == std::string::npos) end = text.size();
         const std::string_view line(text.data() + start, end - start);
         start = end + 1;
         ++lineNumber;
         // Blank lines are not counted as skipped, but they do count for the line numbers, which
         // therefore match those of an editor.
         if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
         // The last argument turns exceptions off: a broken line yields a discarded value, which
         // is not an object and is counted as skipped below.
         const json object = json::parse(line.begin(), line.end(), nullptr, false);
         if (!object.is_object())
         {
            ++_skippedLines;
            continue;
         }
         if (const auto runRecord = object.find("run"); runRecord != object.end())
         {
            // Opens the next run, to which all following calls belong until another record
            // appears.
            runs.emplace_back();
            records.emplace_back();
            readRunRecord(*runRecord, records.back());
            continue;
         }
         tRecordedCall call;
         call.line = lineNumber;
         if (!parseCallObject(object, call))
         {
            ++_unknownCalls;
            continue;
         }
         runs.back().push_back(std::move(call));
      }

      // Run 0 counts only when it holds calls (lines before the first record).
      _runCount = static_cast<uint32_t>(runs.size() - 1);
      const bool hasRunZero = !runs.front().empty();
      // Replaced before the range check. In a log with three run records this selects run 3; in
      // one without records it selects run 0, which is accepted only if it holds calls.
      if (run == kLastRun) run = static_cast<int32_t>(_runCount);
      if (run < 0 || static_cast<size_t>(run) >= runs.size() || (run == 0 && !hasRunZero))
      {
         TARVEX_RECORDF(status, kStatusReplayLogInvalid, "The capture log '%s' has no such run.", path.c_str());
         return;
      }
      _calls = std::move(runs[static_cast<size_t>(run)]);
      _record = records[static_cast<size_t>(run)];
      _run = run;
      // A run record with no calls after it fails here; there is no fallback to an earlier run,
      // even when the last run was asked for.
      if (_calls.empty())
      {
         TARVEX_RECORDF(status, kStatusReplayLogInvalid, "The run of the capture log '%s' holds no call to replay.", path.c_str());
         return;
      }
      // The order in which the calls began: "seq" counts them in each run.
      std::stable_sort(_calls.begin(), _calls.end(),
                       [](const tRecordedCall& a, const tRecordedCall& b) { return a.seq < b.seq; });
   }
}
