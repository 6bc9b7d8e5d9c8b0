/*
 * Turns the JSON text of a configuration store into a tStoreContent, or into one message about the
 * first fault. parse builds a JSON tree, and parseDocument walks its objects and then its
 * channels, handing entries to parseObject and parseChannel. These read members through tFields,
 * whose instances share one error string: a fault is noted there, reading goes on with a fallback,
 * and the entry is refused at its end. That string must therefore be empty on entry.
 */
#include "platform/tarvex/store/tStoreParser.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>

#include "platform/tarvex/nTarvexInternal.h"
#include "platform/tarvex/store/nStoreFile.h"

namespace nTarvex
{
   namespace
   {
      using nlohmann::json;

      // One row of a table that maps a word of the store format to its value; int64_t holds both
      // the 32-bit constants and the enumerators.
      struct tNamedNumber
      {
         const char* name;
         int64_t value;
      };

      constexpr tNamedNumber kClasses[] = {
         {"device", kStorageClassDevice},       {"module", kStorageClassModule},
         {"accessory", kStorageClassAccessory}, {"chassis", kStorageClassChassis},
         {"alias", kStorageClassAlias},         {"connector", kStorageClassConnector},
      };

      // Serves two spellings of an attribute: as a member of the object itself, and as a key
      // inside its "attributes" member.
      constexpr tNamedNumber kAttributeKeys[] = {
         {"carrierDevice", kStorageAttributeCarrierDevice},
         {"connectedDevice", kStorageAttributeConnectedDevice},
         {"aliasTarget", kStorageAttributeAliasTarget},
         {"unavailable", kStorageAttributeUnavailable},
         {"productType", kStorageAttributeProductType},
      };

      constexpr tNamedNumber kChannelTypes[] = {
         {"analogInput", kChannelTypeAnalogInput},   {"analogOutput", kChannelTypeAnalogOutput},
         {"counterInput", kChannelTypeCounterInput}, {"counterOutput", kChannelTypeCounterOutput},
         {"digitalInput", kChannelTypeDigitalInput}, {"digitalOutput", kChannelTypeDigitalOutput},
      };

      constexpr tNamedNumber kOutputTypes[] = {
         {"frequency", kCOOutputFrequency}, {"ticks", kCOOutputTicks}, {"time", kCOOutputTime}};

      // These values are internal enumerators, so the store may give a model only by name, unlike
      // a class or channel type, which may also be a number.
      constexpr tNamedNumber kSignalModels[] = {
         {"constant", static_cast<int64_t>(tSignalModel::kConstant)},
         {"sine", static_cast<int64_t>(tSignalModel::kSine)},
         {"ramp", static_cast<int64_t>(tSignalModel::kRamp)},
         {"square", static_cast<int64_t>(tSignalModel::kSquare)},
         {"triangle", static_cast<int64_t>(tSignalModel::kTriangle)},
         {"noise", static_cast<int64_t>(tSignalModel::kNoise)},
         {"loopback", static_cast<int64_t>(tSignalModel::kLoopback)},
      };

      constexpr tNamedNumber kLinePatterns[] = {
         {"static", static_cast<int64_t>(tLinePattern::kStatic)},
         {"counting", static_cast<int64_t>(tLinePattern::kCounting)},
         {"walking", static_cast<int64_t>(tLinePattern::kWalking)},
         {"loopback", static_cast<int64_t>(tLinePattern::kLoopback)},
      };

      constexpr tNamedNumber kMeasurements[] = {
         {"edgeCount", static_cast<int64_t>(tCounterMeasurement::kEdgeCount)},
         {"frequency", static_cast<int64_t>(tCounterMeasurement::kFrequency)},
         {"period", static_cast<int64_t>(tCounterMeasurement::kPeriod)},
      };

      // Where an object is in the document: "channels[7]", "channels[7].signal".
      // The text is made only for a message.
      struct tPlace
      {
         // Borrowed pointers: list and member must outlive the place, as the string literals
         // passed here do.
         const char* list;
         size_t index;
         const char* member = nullptr;

         // Returns a copy that names a member, so the place of the enclosing entry stays as it was
         // for its own messages.
         tPlace in(const char* name) const noexcept { return tPlace{list, index, name}; }
         std::string text() const
         {
            std::string result = std::string(list) + "[" + std::to_string(index) + "]";
            if (member != nullptr) result += std::string(".") + member;
            return result;
         }
      };

      // Reads the fields of one JSON object, collecting the first fault.
      class tFields
      {
      public:
         // Keeps references to the JSON object and the error string, so both must outlive it. A
         // nested tFields given the same string makes ok() of the outer one false too.
         tFields(const json& object, tPlace place, std::string& error) : _object(object), _place(place), _error(error) {}

         bool ok() const noexcept { return _error.empty(); }
         bool has(const char* key) const { return _object.contains(key); }

         double number(const char* key, double fallback)
         {
            const auto found = _object.find(key);
            if (found == _object.end()) return fallback;
            // The comma expression records the fault and still yields the fallback, so the caller
            // can read on without a check after every field.
            if (!found->is_number()) return fail(key, "must be a number"), fallback;
            return found->get<double>();
         }

         bool boolean(const char* key, bool fallback)
         {
            const auto found = _object.find(key);
            if (found == _object.end()) return fallback;
            if (found->is_boolean()) return found->get<bool>();
            // Whole numbers count as flags: 0 is false and any other value is true, while 1.0 is
            // refused.
            if (found->is_number_integer()) return found->get<int64_t>() != 0;
            fail(key, "must be true or false");
            return fallback;
         }

         // A view of the document's text (or of the fallback).
         std::string_view text(const char* key, const char* fallback)
         {
            const auto found = _object.find(key);
            if (found == _object.end()) return fallback;
            if (!found->is_string()) return fail(key, "must be a string"), std::string_view(fallback);
            return found->get_ref<const std::string&>();
         }

         uint64_t unsignedNumber(const char* key, uint64_t fallback, uint64_t maximum)
         {
            const auto found = _object.find(key);
            if (found == _object.end()) return fallback;
            // Unsigned values are let through before the signed read, since a number above the
            // int64_t range would look negative there. A value written as 5.0 is a float and is
            // refused.
            if (!found->is_number_integer() || (!found->is_number_unsigned() && found->get<int64_t>() < 0))
            {
               return fail(key, "must be a whole number of 0 or more"), fallback;
            }
            const uint64_t value = found->get<uint64_t>();
            // The fallback is returned rather than the value cut to the maximum, but the noted
            // fault refuses the entry anyway.
            if (value > maximum) return fail(key, "is too large"), fallback;
            return value;
         }

         // A name of the table or, where numbers are allowed, a number.
         int64_t named(const char* key, const tNamedNumber* table, size_t count, int64_t fallback, bool numbersAllowed)
         {
            const auto found = _object.find(key);
            if (found == _object.end()) return fallback;
            // The number is passed on without a look at the table, so callers that allow numbers
            // must cope with values that have no name.
            if (numbersAllowed && found->is_number_integer()) return found->get<int64_t>();
            if (found->is_string())
            {
               const std::string& value = found->get_ref<const std::string&>();
               for (size_t i = 0; i < count; ++i)
               {
                  // The comparison is exact: "Device" does not match "device".
                  if (value == table[i].name) return table[i].value;
               }
            }
            // Reached for an unknown word and for a value of the wrong kind alike. For the output
            // types the message ends in "must be one of frequency, ticks, time".
            std::string allowed;
            for (size_t i = 0; i < count; ++i) allowed += (i == 0 ? "" : ", ") + std::string(table[i].name);
            fail(key, ("must be one of " + allowed).c_str());
            return fallback;
         }

         void fail(const char* key, const char* what)
         {
            // Later faults are dropped, as they may only follow from the fallback used after the
            // first. A message reads like: channels[7].signal: "period" must be greater than 0.
            if (_error.empty()) _error = _place.text() + ": \"" + key + "\" " + what;
         }

      private:
         const json& _object;
         tPlace _place;
         std::string& _error;
      };

      // Takes the table's length from its type, so a row can be added without a count to keep in
      // step.
      template <size_t N>
      int64_t named(tFields& fields, const char* key, const tNamedNumber (&table)[N], int64_t fallback,
                    bool numbersAllowed = false)
      {
         return fields.named(key, table, N, fallback, numbersAllowed);
      }

      tCaseInsensitiveBasicString wide(std::string_view text)
      {
         return wideOfUTF8(text);
      }

      // Digits are combined into the bytes by OR, so guid must be zero on entry. Hyphens and
      // braces are skipped wherever they stand. On failure guid may be partly filled, and the
      // caller must not use it.
      bool parseGuid(const std::string& text, tSSGUID& guid)
      {
         size_t digits = 0;
         for (char c : text)
         {
            if (c == '-' || c == '{' || c == '}') continue;
            int value = -1;
            if (c >= '0' && c <= '9') value = c - '0';
            if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
            if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
            // The limit is tested before the write, so a 33rd digit cannot reach past the 16
            // bytes.
            if (value < 0 || digits >= 32) return false;
            // The first digit of a pair fills the high half: for "A5", digit 0 sets byte 0 to 0xA0
            // and digit 1 makes it 0xA5. Bytes thus follow the order of the text.
            guid.bytes[digits / 2] = static_cast<uint8_t>(guid.bytes[digits / 2] | (value << ((digits % 2) ? 0 : 4)));
            ++digits;
         }
         return digits == 32 && !guid.isZero();
      }

      // Stable identifier from the class and the exact name.
      tSSGUID deriveGuid(uint32_t storageClass, const tCaseInsensitiveBasicString& name)
      {
         // Equal input must give an equal guid on every load, so a change to the hash, its seeds
         // or their order gives new identifiers to objects without a guid of their own. The name's
         // case counts here, though look-ups may ignore it.
         tSSGUID guid;
         uint64_t first = nStoreFile::hashBytes(&storageClass, sizeof storageClass);
         first = nStoreFile::hashBytes(name.data(), name.size() * sizeof(char16_t), first);
         // The second half starts from a seed made of the first, so the two halves come from
         // different hash runs over the same name.
         uint64_t second = nStoreFile::hashBytes(name.data(), name.size() * sizeof(char16_t), first ^ 0x9e3779b97f4a7c15ull);
         std::memcpy(guid.bytes, &first, 8);
         std::memcpy(guid.bytes + 8, &second, 8);
         // A zero guid is treated as none by the guid look-up, so that one result is moved off
         // zero.
         if (guid.isZero()) guid.bytes[0] = 1;
         return guid;
      }

      // Stores a string as text, and a boolean or whole number as a number. Both kinds share one
      // list, and an identifier occurs in it at most once.
      void addAttribute(tStorageObject& object, uint32_t identifier, const json& value, tFields& fields,
                        const char* key)
      {
         tStorageAttribute attribute;
         attribute.identifier = identifier;
         if (value.is_string())
         {
            attribute.isText = true;
            attribute.text = wide(value.get<std::string>());
         }
         else if (value.is_boolean())
         {
            attribute.number = value.get<bool>() ? 1 : 0;
         }
         else if (value.is_number_integer() && value.get<int64_t>() >= 0 && value.get<int64_t>() <= 0xFFFFFFFFll)
         {
            attribute.number = static_cast<uint32_t>(value.get<int64_t>());
         }
         else
         {
            fields.fail(key, "must be a string, true or false, or a whole number of 32 bits");
            return;
         }
         // The last value given for an identifier replaces the earlier one and keeps its position
         // in the list.
         for (tStorageAttribute& existing : object.attributes)
         {
            if (existing.identifier == identifier)
            {
               existing = attribute;
               return;
            }
         }
         object.attributes.push_back(attribute);
      }

      // Fills object from one entry and hands back the parent's name unresolved, since the parent
      // may stand later in the file. After a false return, object is incomplete and must be
      // dropped.
      bool parseObject(const json& entry, size_t index, tStorageObject& object, std::string& parentName,
                       std::string& error)
      {
         const tPlace place{"objects", index};
         if (!entry.is_object())
         {
            error = place.text() + " must be an object";
            return false;
         }
         tFields fields(entry, place, error);
         // An absent class yields 0 without a fault, which is why presence is tested separately
         // below.
         object.storageClass = static_cast<uint32_t>(named(fields, "class", kClasses, 0, true));
         if (!entry.contains("class")) fields.fail("class", "is missing");
         const std::string_view name = fields.text("name", "");
         if (name.empty()) fields.fail("name", "is missing or empty");
         object.name = wide(name);
         parentName = fields.text("parent", "");
         // An empty "guid" is treated like an absent one. This must follow the reading of class
         // and name, because the derived guid is made from both.
         const std::string guidText(fields.text("guid", ""));
         if (!guidText.empty())
         {
            if (!parseGuid(guidText, object.guid)) fields.fail("guid", "must be 32 hexadecimal digits, not all 0");
         }
         else
         {
            object.guid = deriveGuid(object.storageClass, object.name);
         }
         // Members of the object go in first, so the same identifier inside "attributes" overrides
         // them.
         for (const tNamedNumber& key : kAttributeKeys)
         {
            if (const auto found = entry.find(key.name); found != entry.end())
            {
               addAttribute(object, static_cast<uint32_t>(key.value), *found, fields, key.name);
            }
         }
         if (const auto attributes = entry.find("attributes"); attributes != entry.end())
         {
            if (!attributes->is_object()) fields.fail("attributes", "must be an object");
            else
            {
               // The JSON library keeps keys sorted, so the order here is that of the keys and not
               // of the file. If a number and a name mean the same attribute, the name comes later
               // and wins.
               for (auto item = attributes->begin(); item != attributes->end(); ++item)
               {
                  int64_t identifier = -1;
                  for (const tNamedNumber& key : kAttributeKeys)
                  {
                     if (item.key() == key.name) identifier = key.value;
                  }
                  if (identifier < 0)
                  {
                     char* end = nullptr;
                     // Base 0 follows the C prefixes: "16" and "0x10" are both 16, and "010" is 8.
                     // The end test refuses trailing text such as "16a"; the empty key needs its
                     // own test, as it too ends at the terminator.
                     const unsigned long long parsed = std::strtoull(item.key().c_str(), &end, 0);
                     if (end != nullptr && *end == '\0' && !item.key().empty() && parsed <= 0xFFFFFFFFull)
                     {
                        identifier = static_cast<int64_t>(parsed);
                     }
                  }
                  if (identifier < 0)
                  {
                     fields.fail("attributes", ("has the key \"" + item.key() + "\", which is neither a number nor a known name").c_str());
                     // Stopping loses nothing, as the entry is refused already and later faults
                     // would not be kept.
                     break;
                  }
                  addAttribute(object, static_cast<uint32_t>(identifier), item.value(), fields, item.key().c_str());
               }
            }
         }
         return fields.ok();
      }

      // Serves analog inputs and outputs. Members that are absent keep the defaults already in the
      // record, and the error string is passed along for the nested reader.
      void parseAnalog(const json& entry, tFields& fields, tChannelRecord& record, const tPlace& place,
                       std::string& error)
      {
         tAnalogConfig& analog = record.analog;
         analog.minimum = fields.number("min", analog.minimum);
         analog.maximum = fields.number("max", analog.maximum);
         analog.resolutionBits = static_cast<uint32_t>(fields.unsignedNumber("resolutionBits", 0, 31));
         const auto signal = entry.find("signal");
         // A channel without "signal" is valid and keeps the record's default model and values.
         if (signal == entry.end()) return;
         if (!signal->is_object())
         {
            fields.fail("signal", "must be an object");
            return;
         }
         tFields model(*signal, place.in("signal"), error);
         analog.model = static_cast<tSignalModel>(named(model, "model", kSignalModels, 0));
         analog.value = model.number("value", analog.value);
         // "mean" is another word for the offset, and "offset" wins: a mean of 2 alone gives 2,
         // with an offset of 3 it gives 3. The inner call runs first, so a "mean" that is no
         // number is a fault even beside a good "offset".
         analog.offset = model.number("offset", model.number("mean", analog.offset));
         analog.amplitude = model.number("amplitude", analog.amplitude);
         analog.frequencyHz = model.number("frequency", analog.frequencyHz);
         analog.phaseDegrees = model.number("phase", analog.phaseDegrees);
         analog.low = model.number("low", analog.low);
         analog.high = model.number("high", analog.high);
         analog.periodSeconds = model.number("period", analog.periodSeconds);
         analog.dutyCycle = model.number("dutyCycle", analog.dutyCycle);
         analog.intervalSeconds = model.number("interval", analog.intervalSeconds);
         analog.seed = static_cast<uint32_t>(model.unsignedNumber("seed", analog.seed, 0xFFFFFFFFu));
         record.source = wide(model.text("source", ""));
         if (analog.model == tSignalModel::kLoopback && record.source.empty()) model.fail("source", "is missing");
         // The checks look at the final values, whether given or default, and only for the models
         // named here. Written as a negated comparison, the test would refuse NaN too.
         if ((analog.model == tSignalModel::kRamp || analog.model == tSignalModel::kSquare) &&
             !(analog.periodSeconds > 0.0))
         {
            model.fail("period", "must be greater than 0");
         }
         if (analog.model == tSignalModel::kNoise && !(analog.intervalSeconds > 0.0))
         {
            model.fail("interval", "must be greater than 0");
         }
      }

      // Reads the line settings for both directions, but the pattern only for inputs.
      void parseDigital(const json& entry, tFields& fields, tChannelRecord& record, const tPlace& place,
                        std::string& error)
      {
         tDigitalConfig& digital = record.digital;
         digital.lines = static_cast<uint32_t>(fields.unsignedNumber("lines", 1, 64));
         // unsignedNumber bounds the count from above only, so 0 must be refused here.
         if (digital.lines == 0) fields.fail("lines", "must be between 1 and 64");
         digital.invertLines = fields.boolean("invertLines", false);
         const auto pattern = entry.find("pattern");
         // On an output channel a "pattern" member is passed over without being checked.
         if (pattern == entry.end() || record.type != kChannelTypeDigitalInput) return;
         if (!pattern->is_object())
         {
            fields.fail("pattern", "must be an object");
            return;
         }
         tFields model(*pattern, place.in("pattern"), error);
         digital.pattern = static_cast<tLinePattern>(named(model, "model", kLinePatterns, 0));
         // The full 64-bit range is allowed, matching the limit of 64 lines with one bit each.
         digital.value = model.unsignedNumber("value", 0, ~uint64_t{0});
         digital.intervalSeconds = model.number("interval", digital.intervalSeconds);
         record.source = wide(model.text("source", ""));
         if (digital.pattern == tLinePattern::kLoopback && record.source.empty()) model.fail("source", "is missing");
         if ((digital.pattern == tLinePattern::kCounting || digital.pattern == tLinePattern::kWalking) &&
             !(digital.intervalSeconds > 0.0))
         {
            model.fail("interval", "must be greater than 0");
         }
      }

      // Rounds a time to whole ticks: 0.0005 s at 1000000 Hz gives 500. Negative results and NaN
      // become 0, and large ones stop at the 32-bit maximum, because converting a double outside
      // the target's range is undefined.
      uint32_t ticksOf(double seconds, double timebase)
      {
         const double ticks = std::round(seconds * timebase);
         if (!(ticks >= 0.0)) return 0;
         return ticks > 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(ticks);
      }

      // Turns one of three descriptions of a pulse into high and low ticks. Ticks take precedence
      // over times, and times over frequency and duty cycle; members of a form that is not chosen
      // are not read.
      void parseCounterOutput(tFields& fields, tChannelRecord& record)
      {
         tCounterOutputConfig& counter = record.counterOutput;
         counter.timebaseHz = fields.number("timebase", counter.timebaseHz);
         // Reading goes on after this fault; with a timebase of 0 the times below come out as 0
         // ticks or are capped, and the channel is refused at the end.
         if (!(counter.timebaseHz > 0.0)) fields.fail("timebase", "must be greater than 0");
         int64_t type = kCOOutputFrequency;
         // One of the two members is enough to choose this form; the other then takes 1000 ticks.
         if (fields.has("highTicks") || fields.has("lowTicks"))
         {
            type = kCOOutputTicks;
            counter.highTicks = static_cast<uint32_t>(fields.unsignedNumber("highTicks", 1000, 0xFFFFFFFFu));
            counter.lowTicks = static_cast<uint32_t>(fields.unsignedNumber("lowTicks", 1000, 0xFFFFFFFFu));
         }
         else if (fields.has("highTime") || fields.has("lowTime"))
         {
            type = kCOOutputTime;
            counter.highTicks = ticksOf(fields.number("highTime", 0.0005), counter.timebaseHz);
            counter.lowTicks = ticksOf(fields.number("lowTime", 0.0005), counter.timebaseHz);
         }
         else
         {
            const double frequency = fields.number("frequency", 1000.0);
            const double duty = fields.number("dutyCycle", 0.5);
            // Tested before the divisions below, which need a frequency above 0.
            if (!(frequency > 0.0)) fields.fail("frequency", "must be greater than 0");
            else
            {
               const uint32_t period = ticksOf(1.0 / frequency, counter.timebaseHz);
               counter.highTicks = ticksOf(duty / frequency, counter.timebaseHz);
               // The low part is the rest of the period, so the two add up to it. At a timebase of
               // 1000000 Hz, 3000 Hz and a duty of 0.5 give a period of 333, high 167 and low 166;
               // rounding both halves alone would give 334. The comparison keeps the unsigned
               // subtraction from wrapping when high reaches the period.
               counter.lowTicks = period > counter.highTicks ? period - counter.highTicks : 0;
            }
         }
         // An explicit "outputType" replaces the form deduced above without changing the ticks
         // already worked out.
         counter.outputType = static_cast<int32_t>(named(fields, "outputType", kOutputTypes, type, true));
      }

      // Reads the measurement of a counter input and the output type of a counter output, so it
      // may run only after the type's own settings are in the record. Digital and unknown types
      // get no unit.
      const char* defaultUnits(const tChannelRecord& record)
      {
         switch (record.type)
         {
         case kChannelTypeAnalogInput:
         case kChannelTypeAnalogOutput: return "V";
         case kChannelTypeCounterInput:
            return record.counterInput.measurement == tCounterMeasurement::kFrequency ? "Hz"
                   : record.counterInput.measurement == tCounterMeasurement::kPeriod  ? "s"
                                                                                        : "Ticks";
         case kChannelTypeCounterOutput:
            return record.counterOutput.outputType == kCOOutputTime    ? "s"
                   : record.counterOutput.outputType == kCOOutputTicks ? "Ticks"
                                                                       : "Hz";
         default: return "";
         }
      }

      // Fills a record that the content already owns. On false the record stays there half filled,
      // so the whole content must be given up.
      bool parseChannel(const json& entry, size_t index, tChannelRecord& record, std::string& error)
      {
         const tPlace place{"channels", index};
         if (!entry.is_object())
         {
            error = place.text() + " must be an object";
            return false;
         }
         tFields fields(entry, place, error);
         const std::string_view name = fields.text("name", "");
         if (name.empty()) fields.fail("name", "is missing or empty");
         if (name.find(',') != std::string_view::npos) fields.fail("name", "must not contain a comma");
         record.name = wide(name);
         if (!entry.contains("type")) fields.fail("type", "is missing");
         record.type = static_cast<tChannelType>(named(fields, "type", kChannelTypes, 0, true));
         const std::string_view device = fields.text("device", "");
         if (device.empty()) fields.fail("device", "is missing or empty");
         record.endpoint = wide(device);
         // A name that already starts with its device ("Dev1/ai0") is the
         // physical channel itself; any other name is placed on its device.
         if (fields.has("physicalChannel"))
         {
            record.physicalChannel = wide(fields.text("physicalChannel", ""));
         }
         else if (!device.empty() && name.size() > device.size() && name.substr(0, device.size()) == device &&
                  name[device.size()] == '/')
         {
            record.physicalChannel = record.name;
         }
         else
         {
            record.physicalChannel = record.endpoint;
            record.physicalChannel.append(u'/').append(record.name.units());
         }
         // A channel is global unless the store says otherwise, and only global ones are found by
         // findGlobalChannel.
         record.global = fields.boolean("global", true);
         record.verified = fields.boolean("verified", true);

         // Only the settings of the channel's own type are read; members that belong to another
         // type are ignored.
         switch (record.type)
         {
         case kChannelTypeAnalogInput:
         case kChannelTypeAnalogOutput: parseAnalog(entry, fields, record, place, error); break;
         case kChannelTypeDigitalInput:
         case kChannelTypeDigitalOutput: parseDigital(entry, fields, record, place, error); break;
         case kChannelTypeCounterInput:
            record.counterInput.measurement = static_cast<tCounterMeasurement>(named(fields, "measurement", kMeasurements, 0));
            record.counterInput.edgeRateHz = fields.number("edgeRate", 0.0);
            record.counterInput.initialCount = static_cast<uint32_t>(fields.unsignedNumber("initialCount", 0, 0xFFFFFFFFu));
            record.source = wide(fields.text("source", ""));
            break;
         case kChannelTypeCounterOutput: parseCounterOutput(fields, record); break;
         default: break;   // kept as the store gives it; tasks refuse it
         }
         // Must come after the switch, since the default depends on what it read. An empty "units"
         // in the store is kept and does not bring the default back.
         record.units = wide(fields.text("units", defaultUnits(record)));
         // dump writes the entry with sorted keys and no spacing, so entries that differ only in
         // layout, comments or member order give the same text.
         record.canonical = tPlatformText(entry.dump().c_str());
         return fields.ok();
      }

      // Both lists are optional, so "{}" gives an empty but valid store. The first faulty entry
      // ends the work.
      bool parseDocument(const json& document, tStoreContent& content, std::string& error)
      {
         if (!document.is_object())
         {
            error = "the store must be a JSON object";
            return false;
         }
         // Runs in step with content.objects: parents[i] belongs to objects[i].
         nPAL::tVector<std::string> parents;
         if (const auto objects = document.find("objects"); objects != document.end())
         {
            if (!objects->is_array())
            {
               error = "\"objects\" must be an array";
               return false;
            }
            content.objects.reserve(objects->size());
            for (size_t i = 0; i < objects->size(); ++i)
            {
               tStorageObject object;
               std::string parent;
               if (!parseObject((*objects)[i], i, object, parent, error)) return false;
               // Checked before the object is entered, or it would find itself. Because the
               // look-up falls back to ignoring case, "Dev1" and "dev1" cannot both be devices,
               // but may be of different classes.
               if (content.findObject(object.storageClass, object.name) != nullptr)
               {
                  error = "objects[" + std::to_string(i) + "]: another object of its class has the name \"" +
                          utf8Of(object.name.units()) + "\"";
                  return false;
               }
               // Covers given and derived guids alike, so a written guid that equals another
               // object's derived one is refused as well.
               if (content.findObject(object.guid) != nullptr)
               {
                  error = "objects[" + std::to_string(i) + "]: another object has the same guid";
                  return false;
               }
               content.objects.push_back(std::move(object));
               // Follows the push_back, because indexing reads the object at its position in the
               // list.
               content.indexObject(content.objects.size() - 1);
               parents.push_back(parent);
            }
            // A second pass, so a child may stand before its parent in the file. The list no
            // longer grows, which keeps the pointers used here valid.
            for (size_t i = 0; i < parents.size(); ++i)
            {
               if (parents[i].empty()) continue;
               const tStorageObject* parent = content.findObjectByName(wide(parents[i]).units());
               // An object found as its own parent is refused along with a name that finds
               // nothing.
               if (parent == nullptr || parent == &content.objects[i])
               {
                  error = "objects[" + std::to_string(i) + "]: the parent \"" + parents[i] + "\" is not an object of the store";
                  return false;
               }
               // The look-up returns a pointer into the list, and its distance from the start is
               // the index: the third object gives 2.
               content.objects[i].parent = static_cast<int32_t>(parent - content.objects.data());
            }
         }
         if (const auto channels = document.find("channels"); channels != document.end())
         {
            if (!channels->is_array())
            {
               error = "\"channels\" must be an array";
               return false;
            }
            // Not just for speed: without this room the push_back below could throw while the new
            // record has no owner yet.
            content.channels.reserve(channels->size());
            for (size_t i = 0; i < channels->size(); ++i)
            {
               tChannelRecord* record = newChannelRecord();
               // The content takes over the record's reference before parsing, so its destructor
               // releases the record if the parse fails or throws.
               content.channels.push_back(record);   // reserved: cannot throw
               if (!parseChannel((*channels)[i], i, *record, error)) return false;
               // The record is in the list already but not in the index, so this search cannot
               // find the record itself; indexing must stay after it.
               if (content.findChannel(record->name.units()) != nullptr)
               {
                  error = "channels[" + std::to_string(i) + "]: another channel has the name \"" +
                          utf8Of(record->name.units()) + "\"";
                  return false;
               }
               content.indexChannel(i);
            }
         }
         return true;
      }
   }

   // content must come in empty. After a false return it may hold entries read before the fault
   // and should be thrown away. Only JSON exceptions become messages; others, such as
   // std::bad_alloc, pass to the caller.
   bool tStoreParser::parse(std::string_view text, tStoreContent& content, std::string& error)
   {
      json document;
      try
      {
         // The arguments after the range mean no callback, exceptions on bad syntax, and comments
         // in the text skipped as if they were white space.
         document = json::parse(text.begin(), text.end(), nullptr, true, true);
      }
      catch (const json::exception& fault)
      {
         error = fault.what();
         return false;
      }
      // Reading values can raise JSON exceptions of its own, and they end as a message too. The
      // tree lives until parse returns, which keeps the text views taken from it valid throughout.
      try
      {
         return parseDocument(document, content, error);
      }
      catch (const json::exception& fault)
      {
         error = fault.what();
         return false;
      }
   }
}
