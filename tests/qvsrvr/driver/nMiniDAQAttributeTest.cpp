// The attribute getters (how the channels' values must agree), the setters
// (when a value is stored, refused, committed or rolled back) and the counter
// read's timeout, which a task remembers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tDriverTestFixture.h"

namespace nQVTest
{
   namespace
   {
      using namespace nQVSRVR100::nMiniDAQ;
      using nTarvex::tStringList;

      // The property item the status carries, 0 when it has none.
      uint32_t propertyItem(const tStatus2& status)
      {
         // Both guards lead to 0: a status without a description object, and one whose description
         // has no report items. Only item 0 is looked at, so a property ID further back would not
         // be found.
         const iStatus2Description* description = status.getDescriptionObject();
         uint32_t kind = 0, value = 0;
         if (description == nullptr || description->getReportItemCount() == 0) return 0;
         description->getReportItem(0, kind, value);
         return kind == kStatusReportItemPropertyID ? value : 0;
      }

      // Selects the C++ type of the attribute that tGetterTest::addValue creates. It must match
      // the type the getter asks for, as a mismatch ends in -89000.
      enum class tValueType
      {
         kU32,
         kI32,
         kF64,
      };

      // One row of the table that runs the same tests over getters of three value types. The
      // identifier is used to set up the attributes and again to check which property an error
      // names.
      struct tGetterCase
      {
         const char* name;
         uint32_t identifier;
         // Passing data as double lets one test body serve the three types. The small whole
         // numbers used in the tests survive the conversion both ways unchanged.
         tValueType type;
         // Calls the getter with data converted to and from its own type.
         std::function<void(tTask*, double&, tStatus2&)> call;
      };

      // The getter is a template argument, so each instance is an ordinary function that fits the
      // std::function in the table without a lambda.
      template <class T, void (*getter)(tTask*, T&, tStatus2&)>
      void callGetter(tTask* task, double& data, tStatus2& status)
      {
         // The caller's data goes in first and is copied back afterwards without a look at the
         // status. That is how a test sees that a failing getter left data alone: 11 goes in and
         // 11 comes back.
         T value = static_cast<T>(data);
         getter(task, value, status);
         data = static_cast<double>(value);
      }

      const std::vector<tGetterCase>& getterCases()
      {
         // Built on the first call and kept, so the reference returned stays valid for the whole
         // run.
         static const std::vector<tGetterCase> cases{
            {"TarvexGetDOInvertLines", nTarvex::kAttributeDOInvertLines, tValueType::kU32,
             [](tTask* task, double& data, tStatus2& status) {
                // Needs its own lambda because this getter also takes a list of channel names. The
                // empty list asks about the channels without naming any, which makes it behave
                // like the other getters in these tests.
                uint32_t value = static_cast<uint32_t>(data);
                TarvexGetDOInvertLines(task, tStringList{}, value, status);
                data = value;
             }},
            {"TarvexGetDINumLines", nTarvex::kAttributeDINumLines, tValueType::kU32,
             callGetter<uint32_t, TarvexGetDINumLines>},
            {"TarvexGetDONumLines", nTarvex::kAttributeDONumLines, tValueType::kU32,
             callGetter<uint32_t, TarvexGetDONumLines>},
            {"TarvexGetCOOutputType", nTarvex::kAttributeCOOutputType, tValueType::kI32,
             callGetter<int32_t, TarvexGetCOOutputType>},
            {"TarvexGetCOPulseHighTicks", nTarvex::kAttributeCOPulseHighTicks, tValueType::kU32,
             callGetter<uint32_t, TarvexGetCOPulseHighTicks>},
            {"TarvexGetCOPulseLowTicks", nTarvex::kAttributeCOPulseLowTicks, tValueType::kU32,
             callGetter<uint32_t, TarvexGetCOPulseLowTicks>},
            {"TarvexGetCOPulseHighTime", nTarvex::kAttributeCOPulseHighTime, tValueType::kF64,
             callGetter<double, TarvexGetCOPulseHighTime>},
            {"TarvexGetCOPulseLowTime", nTarvex::kAttributeCOPulseLowTime, tValueType::kF64,
             callGetter<double, TarvexGetCOPulseLowTime>},
            {"TarvexGetCOPulseDutyCyc", nTarvex::kAttributeCOPulseDutyCycle, tValueType::kF64,
             callGetter<double, TarvexGetCOPulseDutyCyc>},
            {"TarvexGetCOPulseFreq", nTarvex::kAttributeCOPulseFrequency, tValueType::kF64,
             callGetter<double, TarvexGetCOPulseFreq>},
         };
         return cases;
      }

      // Makes GoogleTest print the getter's name for a failing case, as the std::function member
      // has no readable form.
      void PrintTo(const tGetterCase& testCase, std::ostream* out) { *out << testCase.name; }

      class tGetterTest : public tDriverTest, public testing::WithParamInterface<tGetterCase>
      {
      protected:
         // A channel attribute of the getter's value type; with retrieval, its
         // value is what the retrieval step fetches.
         nTarvex::tAttributeBase& addValue(const char16_t* channel, double value, bool retrieval = false)
         {
            const tGetterCase& getter = GetParam();
            switch (getter.type)
            {
            case tValueType::kU32: return add<uint32_t>(channel, static_cast<uint32_t>(value), retrieval);
            case tValueType::kI32: return add<int32_t>(channel, static_cast<int32_t>(value), retrieval);
            // Leaves the switch for the double case below, so that the function also returns a
            // value on the path after the switch.
            case tValueType::kF64: break;
            }
            return add<double>(channel, value, retrieval);
         }

         template <class T>
         nTarvex::tAttributeBase& add(const char16_t* channel, T value, bool retrieval)
         {
            // Starts from T{} so that a value placed in driverValue does not show in the attribute
            // itself until the retrieval step has run.
            tFakeAttribute<T>& attribute = addChannelAttribute<T>(GetParam().identifier, channel, T{});
            attribute.retrieval = retrieval;
            (retrieval ? attribute.driverValue : attribute.value) = value;
            return attribute;
         }
      };

      // One channel holds 3 directly and the other only behind its retrieval step.
      TEST_P(tGetterTest, GivesTheValueTheChannelsAgreeOn)
      {
         addValue(u"ch0", 3);
         // The attribute's own value is still 0 here, so agreement on 3 is possible only if the
         // getter fetches driverValue before comparing.
         addValue(u"ch1", 3, true);
         double data = 0;
         GetParam().call(&task, data, status);
         EXPECT_EQ(status.getCode(), 0) << status.toString();
         EXPECT_EQ(data, 3);
         // Verification happens once for the call, not once per channel.
         EXPECT_EQ(nFakeTarvex::callCount("verifyAttributes"), 1u);
      }

      TEST_P(tGetterTest, ValuesThatDifferFailWithTheAttributeAndKeepData)
      {
         addValue(u"ch0", 3);
         addValue(u"ch1", 4);
         // 11 matches neither channel, so it shows that no value was written before the
         // disagreement was noticed.
         double data = 11;
         GetParam().call(&task, data, status);
         EXPECT_EQ(status.getCode(), -200658);
         // The status must also say which attribute disagreed, not just that one did.
         EXPECT_EQ(propertyItem(status), GetParam().identifier);
         EXPECT_EQ(data, 11);
      }

      // Having no attribute and having one of the wrong type end in the same code. Bool serves as
      // the wrong type because no getter in the table reads one.
      TEST_P(tGetterTest, AnAttributeOfAnotherTypeOrNoneFails)
      {
         double data = 11;
         GetParam().call(&task, data, status);
         EXPECT_EQ(status.getCode(), -89000);

         // Cleared so that the second -89000 has to come from the second call.
         status.clear();
         addChannelAttribute<bool>(GetParam().identifier, u"ch0", true);
         GetParam().call(&task, data, status);
         EXPECT_EQ(status.getCode(), -89000);
         EXPECT_EQ(data, 11);
      }

      // The getter names become the test name suffixes, which GoogleTest requires to be unique and
      // free of special characters.
      INSTANTIATE_TEST_SUITE_P(AllGetters, tGetterTest, testing::ValuesIn(getterCases()),
                               [](const testing::TestParamInfo<tGetterCase>& caseInfo) { return caseInfo.param.name; });

      using tAttributeTest = tDriverTest;

      // The code depends on how the channels were asked for: -200657 when the names in a list
      // disagree with each other, -200659 when a single name covers channels that disagree, and
      // -200658 in the tests that name no channels.
      TEST_F(tAttributeTest, NamedChannelsThatDisagreeFailByHowTheyWereNamed)
      {
         addChannelAttribute<uint32_t>(nTarvex::kAttributeDOInvertLines, u"port0", 0x0F);
         addChannelAttribute<uint32_t>(nTarvex::kAttributeDOInvertLines, u"port1", 0x01);
         // A second channel under the same name, so that port1 alone is already ambiguous: 0x01
         // against 0x03.
         addChannelAttribute<uint32_t>(nTarvex::kAttributeDOInvertLines, u"port1", 0x03);
         uint32_t data = 99;

         TarvexGetDOInvertLines(&task, tStringList{u"port0", u"port1"}, data, status);
         EXPECT_EQ(status.getCode(), -200657);
         EXPECT_EQ(propertyItem(status), nTarvex::kAttributeDOInvertLines);

         // One name that covers channels that disagree.
         status.clear();
         TarvexGetDOInvertLines(&task, tStringList{u"port1"}, data, status);
         EXPECT_EQ(status.getCode(), -200659);
         EXPECT_EQ(data, 99u);

         status.clear();
         // Names are matched without regard to case: PORT0 finds port0 and its 0x0F.
         TarvexGetDOInvertLines(&task, tStringList{u"PORT0"}, data, status);
         EXPECT_EQ(status.getCode(), 0);
         EXPECT_EQ(data, 0x0Fu);
      }

      // A NaN does not compare equal even to itself, so two channels that both hold NaN count as
      // different. With one channel there is no comparison, and the NaN is returned as a normal
      // value.
      TEST_F(tAttributeTest, ValuesThatAreNotNumbersNeverAgree)
      {
         addChannelAttribute<double>(nTarvex::kAttributeCOPulseFrequency, u"ctr0", std::nan(""));
         double data = 5.0;
         TarvexGetCOPulseFreq(&task, data, status);
         EXPECT_EQ(status.getCode(), 0) << "one channel has nothing to disagree with";
         EXPECT_TRUE(std::isnan(data));

         addChannelAttribute<double>(nTarvex::kAttributeCOPulseFrequency, u"ctr1", std::nan(""));
         // Set again because the first call left NaN in data, and the last check needs a number it
         // can compare.
         data = 5.0;
         TarvexGetCOPulseFreq(&task, data, status);
         EXPECT_EQ(status.getCode(), -200658);
         EXPECT_EQ(data, 5.0);
      }

      // Two early failures, one while the value is fetched and one while memory is allocated. Each
      // gives its own code, and data keeps its 2 although the attribute holds 8.
      TEST_F(tAttributeTest, AFailedRetrievalOrListAllocationKeepsData)
      {
         tFakeAttribute<uint32_t>& attribute = addChannelAttribute<uint32_t>(nTarvex::kAttributeDINumLines, u"p0", 8);
         attribute.retrieval = true;
         attribute.retrievalError = -201003;
         uint32_t data = 2;
         TarvexGetDINumLines(&task, data, status);
         EXPECT_EQ(status.getCode(), -201003);
         EXPECT_EQ(data, 2u);

         status.clear();
         // Without the retrieval step, the error of the first half cannot occur again, so the
         // failure that follows belongs to the allocation.
         attribute.retrieval = false;
         tFaultGuard guard;
         nPAL::nTesting::failAllocation(1);
         TarvexGetDINumLines(&task, data, status);
         EXPECT_EQ(status.getCode(), -50352);
         EXPECT_EQ(data, 2u);
      }

      // ---- Setters ---------------------------------------------------------------

      class tSetterTest : public tDriverTest
      {
      protected:
         // The task keeps a list of attributes for each identifier, so calling this twice with the
         // same one gives the setter two attributes to update. The reference lets a test prepare
         // the fake and inspect it afterwards.
         tFakeAttribute<int32_t>& addTiming(uint32_t identifier)
         {
            tFakeAttribute<int32_t>& attribute = makeAttribute<int32_t>(identifier);
            task.timingAttributes[identifier].push_back(&attribute);
            return attribute;
         }
      };

      // The preset equals the value being set and there is no committal step, so nothing is stored
      // and the task is not marked for another verification.
      TEST_F(tSetterTest, AnUnchangedValueWithoutCommittalStepDoesNothing)
      {
         tFakeAttribute<int32_t>& timing = addTiming(nTarvex::kAttributeSampleTimingType);
         timing.presetTo(nTarvex::kSampleTimingImplicit);
         TarvexSetSampTimingType(&task, nTarvex::kSampleTimingImplicit, status);
         EXPECT_EQ(status.getCode(), 0);
         EXPECT_EQ(timing.stores, 0);
         EXPECT_EQ(task.notVerifiedMarks, 0);
      }

      // The setter goes through the whole list for the identifier. One attribute starts untouched
      // and the other at finite, and both must end at continuous.
      TEST_F(tSetterTest, AChangedValueIsStoredInEveryTimingAttributeAndTheTaskVerifiedAgain)
      {
         tFakeAttribute<int32_t>& first = addTiming(nTarvex::kAttributeSampleQuantityMode);
         tFakeAttribute<int32_t>& second = addTiming(nTarvex::kAttributeSampleQuantityMode);
         second.presetTo(nTarvex::kSampleModeFinite);
         TarvexSetSampQuantSampMode(&task, nTarvex::kSampleModeContinuous, status);
         EXPECT_EQ(status.getCode(), 0);
         for (tFakeAttribute<int32_t>* attribute : {&first, &second})
         {
            EXPECT_TRUE(attribute->set);
            EXPECT_EQ(attribute->value, nTarvex::kSampleModeContinuous);
         }
         // Each attribute that changes marks the task once, so two changes give two marks.
         EXPECT_EQ(task.notVerifiedMarks, 2);
      }

      // An attribute remembers what was asked for as well as what it became. Here implicit is
      // requested and the coercion turns it into on demand.
      TEST_F(tSetterTest, ARequestedValueIsKeptBesideItsCoercion)
      {
         tFakeAttribute<int32_t>& timing = addTiming(nTarvex::kAttributeSampleTimingType);
         timing.coercion = [](int32_t& value, tStatus2&) { value = nTarvex::kSampleTimingOnDemand; };
         TarvexSetSampTimingType(&task, nTarvex::kSampleTimingImplicit, status);
         EXPECT_EQ(timing.requested, nTarvex::kSampleTimingImplicit);
         EXPECT_EQ(timing.value, nTarvex::kSampleTimingOnDemand);

         // Asking again for the same value changes nothing.
         TarvexSetSampTimingType(&task, nTarvex::kSampleTimingImplicit, status);
         // The repeated call is compared with the requested value, not with the coerced one.
         // Compared with on demand, implicit would look new each time and be stored and marked
         // again.
         EXPECT_EQ(timing.stores, 1);
         EXPECT_EQ(task.notVerifiedMarks, 1);
      }

      // The refusal comes before anything changes: no store and no mark. The text checked is the
      // attribute's own, so the setter has to pass the description on and not only the code.
      TEST_F(tSetterTest, AReadOnlyAttributeRefusesWithItsOwnDescription)
      {
         tFakeAttribute<int32_t>& timing = addTiming(nTarvex::kAttributeSampleTimingType);
         timing.descriptor.readOnly = true;
         TarvexSetSampTimingType(&task, nTarvex::kSampleTimingImplicit, status);
         EXPECT_EQ(status.getCode(), -200557);
         EXPECT_STREQ(status.getDescription(), "attribute refuses the value");
         EXPECT_EQ(timing.stores, 0);
         EXPECT_EQ(task.notVerifiedMarks, 0);
      }

      // Three calls in a row on one attribute: the same value, a new value, and a new value that
      // the committal refuses. The counters add up over the calls, so the order of the steps
      // matters.
      TEST_F(tSetterTest, ACommittalStepSendsTheValueAndARefusalIsRolledBack)
      {
         tFakeAttribute<int32_t>& timing = addTiming(nTarvex::kAttributeSampleTimingType);
         timing.committal = true;
         timing.descriptor.readOnly = true;   // only consulted without a committal step
         timing.presetTo(nTarvex::kSampleTimingOnDemand);

         // The same value is committed again but does not count as changed.
         TarvexSetSampTimingType(&task, nTarvex::kSampleTimingOnDemand, status);
         // With a committal step an equal value is not skipped: it is sent once more, but neither
         // stored nor marked.
         EXPECT_EQ(timing.committals, 1);
         EXPECT_EQ(timing.stores, 0);
         EXPECT_EQ(task.notVerifiedMarks, 0);

         TarvexSetSampTimingType(&task, nTarvex::kSampleTimingImplicit, status);
         EXPECT_EQ(timing.committals, 2);
         EXPECT_EQ(timing.value, nTarvex::kSampleTimingImplicit);
         EXPECT_EQ(task.notVerifiedMarks, 1);

         // From here on the committal fails. The attribute has to return to implicit, the last
         // value accepted, in both value and requested; otherwise a later request for on demand
         // would look unchanged. The mark count stays at 1.
         timing.committalError = -200300;
         TarvexSetSampTimingType(&task, nTarvex::kSampleTimingOnDemand, status);
         EXPECT_EQ(status.getCode(), -200300);
         EXPECT_EQ(timing.restores, 1);
         EXPECT_EQ(timing.value, nTarvex::kSampleTimingImplicit);
         EXPECT_EQ(timing.requested, nTarvex::kSampleTimingImplicit);
         EXPECT_EQ(task.notVerifiedMarks, 1);
      }

      // The setter expects int32_t and finds double under the same identifier. It must fail before
      // it touches the attribute, hence no stores.
      TEST_F(tSetterTest, AnAttributeOfAnotherTypeFails)
      {
         tFakeAttribute<double>& wrong = makeAttribute<double>(nTarvex::kAttributeSampleTimingType);
         task.timingAttributes[nTarvex::kAttributeSampleTimingType].push_back(&wrong);
         TarvexSetSampTimingType(&task, nTarvex::kSampleTimingImplicit, status);
         EXPECT_EQ(status.getCode(), -89000);
         EXPECT_EQ(wrong.stores, 0);
      }

      // An empty vector is a value like any other: it replaces ai0, counts as set and marks the
      // task, and is not taken to mean that nothing was given.
      TEST_F(tSetterTest, ChannelsToReadAcceptAnEmptyVector)
      {
         tFakeAttribute<tStringVector>& toRead = makeAttribute<tStringVector>(nTarvex::kAttributeReadChannelsToRead);
         toRead.presetTo(tStringVector{u"ai0"});
         task.readAttributes[nTarvex::kAttributeReadChannelsToRead] = &toRead;
         TarvexSetReadChannelsToRead(&task, tStringVector{}, status);
         EXPECT_EQ(status.getCode(), 0);
         EXPECT_TRUE(toRead.set);
         EXPECT_TRUE(toRead.value.empty());
         EXPECT_EQ(task.notVerifiedMarks, 1);

         // A task without the attribute fails through the framework.
         task.readAttributes.clear();
         TarvexSetReadChannelsToRead(&task, tStringVector{u"ai1"}, status);
         EXPECT_EQ(status.getCode(), nFakeTarvex::kFakeNoReadAttribute);
      }

      // ---- Counter read timeout ----------------------------------------------------

      class tReadTimeoutTest : public tDriverTest
      {
      protected:
         // Prepares a task whose read yields 12.0 and which has a timeout attribute, so that each
         // test only changes the part it is about.
         tReadTimeoutTest()
         {
            setReaderValues({12.0});
            // Works because member initialisers run before the constructor body: timeout is
            // already bound to its attribute when the address is taken.
            task.reader.timeoutAttribute = &timeout;
         }
         tFakeAttribute<double>& timeout = makeAttribute<double>(nTarvex::kAttributeReadTimeout);
         double data = 0.0;
      };

      // The task remembers the last timeout in appliedTimeout and skips the store while the next
      // one is equal. Two reads at 0.25 give one store but still two reads.
      TEST_F(tReadTimeoutTest, TheSameTimeoutIsAppliedOnce)
      {
         TarvexReadCtr1Chan1SampF64(&task, 0.25, data, status);
         TarvexReadCtr1Chan1SampF64(&task, 0.25, data, status);
         EXPECT_EQ(status.getCode(), 0);
         EXPECT_EQ(timeout.stores, 1);
         EXPECT_EQ(timeout.value, 0.25);
         EXPECT_EQ(task.appliedTimeout, 0.25);
         EXPECT_EQ(task.reader.reads, 2);
         EXPECT_EQ(data, 12.0);

         // A different timeout no longer matches the remembered 0.25, so it is stored, which makes
         // two.
         TarvexReadCtr1Chan1SampF64(&task, 0.5, data, status);
         EXPECT_EQ(timeout.stores, 2);
      }

      // NaN is unequal to the remembered NaN too, so the shortcut does not take effect and each
      // read stores the timeout again. The reads still succeed.
      TEST_F(tReadTimeoutTest, ATimeoutThatIsNotANumberIsAppliedEveryTime)
      {
         TarvexReadCtr1Chan1SampF64(&task, std::nan(""), data, status);
         TarvexReadCtr1Chan1SampF64(&task, std::nan(""), data, status);
         EXPECT_EQ(status.getCode(), 0);
         EXPECT_EQ(timeout.stores, 2);
      }

      // The timeout is applied before the read, so a refusal stops the call with no read made.
      TEST_F(tReadTimeoutTest, ARefusedTimeoutIsNotRememberedAndNothingIsRead)
      {
         timeout.committal = true;
         timeout.committalError = -200300;
         TarvexReadCtr1Chan1SampF64(&task, 0.25, data, status);
         EXPECT_EQ(status.getCode(), -200300);
         // The remembered timeout is still NaN and not 0.25. As NaN equals nothing, a later read
         // with 0.25 would apply the timeout again and not take it as already in force.
         EXPECT_TRUE(std::isnan(task.appliedTimeout));
         EXPECT_EQ(task.reader.reads, 0);
      }

      // A reader with no place for the timeout is an error even before a first read. The status
      // names the timeout property, the reader is not called and data keeps its 7.
      TEST_F(tReadTimeoutTest, AReaderWithoutTimeoutAttributeFails)
      {
         task.reader.timeoutAttribute = nullptr;
         data = 7.0;
         TarvexReadCtr1Chan1SampF64(&task, 0.25, data, status);
         EXPECT_EQ(status.getCode(), -200452);
         EXPECT_EQ(propertyItem(status), nTarvex::kAttributeReadTimeout);
         EXPECT_EQ(task.reader.reads, 0);
         EXPECT_EQ(data, 7.0);
      }
   }
}
