// Attributes: their types, read-only checks, coercion, committal with
// rollback, the set state and verification.
#include <cmath>

#include "tTarvexTestSupport.h"

namespace nTarvexTest
{
   namespace
   {
      using tAttributeTest = tTarvexTest;

      // Finds the attribute on the task's first channel, as the empty name list asks for all the
      // channels. A failed lookup gives null and leaves its reason in the status, so tests of a
      // refusal look at both. The task keeps the attribute, and callers must not use the pointer
      // after the task is gone.
      tAttributeBase* firstAttribute(tTask* task, uint32_t identifier, tStatus2& status)
      {
         nPAL::tVector<tAttributeBase*> attributes;
         getChannelAttributeList(task, identifier, tStringList(), attributes, status);
         return attributes.empty() ? nullptr : attributes.front();
      }

      TEST_F(tAttributeTest, everyIdentifierHasItsTypeOnItsChannelType)
      {
         struct tCase
         {
            const char* channel;
            uint32_t identifier;
            uint32_t classID;
         };
         // A row pairs a channel with an attribute its kind supports. Asking the same identifier
         // of another kind of channel ends in an error instead, as the next test shows.
         const tCase cases[] = {
            {"Relays", kAttributeDOInvertLines, kAttributeClassU32},
            {"Relays", kAttributeDONumLines, kAttributeClassU32},
            {"Switches", kAttributeDINumLines, kAttributeClassU32},
            {"Pulse Train", kAttributeCOOutputType, kAttributeClassI32},
            {"Pulse Train", kAttributeCOPulseFrequency, kAttributeClassF64},
            {"Pulse Train", kAttributeCOPulseDutyCycle, kAttributeClassF64},
            {"Pulse Train", kAttributeCOPulseHighTime, kAttributeClassF64},
            {"Pulse Train", kAttributeCOPulseLowTime, kAttributeClassF64},
            {"Pulse Train", kAttributeCOPulseHighTicks, kAttributeClassU32},
            {"Pulse Train", kAttributeCOPulseLowTicks, kAttributeClassU32},
         };
         for (const tCase& c : cases)
         {
            tTestTask task(c.channel);
            tStatus2 status;
            tAttributeBase* attribute = firstAttribute(task.task, c.identifier, status);
            // This has to be an assertion that ends the test, because the lines below dereference
            // the pointer.
            ASSERT_NE(attribute, nullptr) << c.channel << " 0x" << std::hex << c.identifier << ": " << status.toString();
            EXPECT_EQ(attribute->getClassID(), c.classID) << std::hex << c.identifier;
            EXPECT_EQ(attribute->getDescriptor().getIdentifier(), c.identifier);
         }

         tTestTask analog("Sine");
         tStatus2 status;
         nPAL::tVector<tAttributeBase*> timing;
         // Both calls append to the same vector, so timing[0] is the timing type and timing[1] the
         // quantity mode. The size of 2 would not come out if the second call replaced the first
         // result.
         getTimingAttributePtrList(analog.task, tStringList(), kAttributeSampleTimingType, timing, status);
         getTimingAttributePtrList(analog.task, tStringList(), kAttributeSampleQuantityMode, timing, status);
         ASSERT_EQ(timing.size(), 2u);
         EXPECT_EQ(timing[0]->getClassID(), kAttributeClassI32);
         EXPECT_EQ(analog.task->getReader()->getAttribute(kAttributeReadTimeout)->getClassID(), kAttributeClassF64);
         EXPECT_EQ(getReadAttributePtr(analog.task, kAttributeReadChannelsToRead, status)->getClassID(),
                   kAttributeClassStringVector);
         // The attribute holds an int32_t. Equal width is not enough for a uint32_t view, so
         // callers have to test the result for null before they use it.
         EXPECT_EQ(asTypedAttribute<uint32_t>(timing[0]), nullptr) << "a typed view of another type is refused";
      }

      // A lookup can fail in two ways with separate codes: the channel is in the task but lacks
      // the attribute, or the named channel is not in the task at all.
      TEST_F(tAttributeTest, anAttributeTheChannelLacksIsADriverError)
      {
         tTestTask task("Sine");
         tStatus2 status;
         EXPECT_EQ(firstAttribute(task.task, kAttributeCOPulseFrequency, status), nullptr);
         EXPECT_EQ(status.getCode(), kStatusPropertyNotSupported);
         uint32_t kind = 0;
         uint32_t value = 0;
         // The first report item carries the identifier that was refused, which lets a caller name
         // the attribute without parsing the text.
         ASSERT_TRUE(status.getDescriptionObject()->getReportItem(0, kind, value));
         EXPECT_EQ(kind, kStatusReportItemPropertyID);
         EXPECT_EQ(value, kAttributeCOPulseFrequency);

         nPAL::tVector<tAttributeBase*> attributes;
         tStatus2 named;
         // The task holds only "Sine", so a name is checked against the task's own channels. The
         // second status keeps this error apart from the one already recorded above.
         getChannelAttributeList(task.task, kAttributeSampleTimingType, tStringList{wide("Ramp")}, attributes, named);
         EXPECT_EQ(named.getCode(), kStatusChannelNotInTask);
      }

      TEST_F(tAttributeTest, namedChannelsGiveTheirOwnAttributes)
      {
         tTestTask task("Relays, Alarm Lamp");
         tStatus2 status;
         nPAL::tVector<tAttributeBase*> all;
         getChannelAttributeList(task.task, kAttributeDOInvertLines, tStringList(), all, status);
         nPAL::tVector<tAttributeBase*> lamp;
         // The name is given in lower case although the task was built with "Alarm Lamp", so this
         // also covers matching without regard to case.
         getChannelAttributeList(task.task, kAttributeDOInvertLines, tStringList{wide("alarm lamp")}, lamp, status);
         ASSERT_EQ(all.size(), 2u);
         ASSERT_EQ(lamp.size(), 1u);
         // Comparing pointers shows that a named lookup hands out the very object the full list
         // holds, not a copy. The full list follows the order of the channels in the task, which
         // puts the lamp at index 1.
         EXPECT_EQ(lamp[0], all[1]);
         // The two channels start with different values, 1 for the lamp and 0 for the relays, so a
         // mix-up of channels would show here.
         EXPECT_EQ(asTypedAttribute<uint32_t>(lamp[0])->getValue(), 1u);
         EXPECT_EQ(asTypedAttribute<uint32_t>(all[0])->getValue(), 0u);
      }

      TEST_F(tAttributeTest, refusesValuesOfReadOnlyAttributes)
      {
         tTestTask task("Relays");
         tStatus2 status;
         tAttributeBase* lines = firstAttribute(task.task, kAttributeDONumLines, status);
         EXPECT_TRUE(lines->getDescriptor().isReadOnly());
         // The value 3 differs from the real count of 8, so an assignment that slipped through
         // would be seen. A refusal must leave both the value and the set state untouched.
         setAttribute(task.task, lines, 3u, status);
         EXPECT_EQ(status.getCode(), kStatusPropertyReadOnly);
         EXPECT_EQ(asTypedAttribute<uint32_t>(lines)->getValue(), 8u);
         EXPECT_FALSE(lines->isSet());

         // Inverting lines is fixed while the task runs.
         tStatus2 other;
         // A fresh status is needed because the first one still holds the read-only error.
         tAttributeBase* invert = firstAttribute(task.task, kAttributeDOInvertLines, other);
         EXPECT_FALSE(invert->getDescriptor().isReadOnly());
         ASSERT_EQ(task.control(kTaskActionStart), 0);
         // The same attribute object now answers differently. Whether it is read-only depends on
         // the task's state, so it has to be asked at the time of use and not remembered from
         // before the start.
         EXPECT_TRUE(invert->getDescriptor().isReadOnly());
      }

      TEST_F(tAttributeTest, coercesToWhatTheDeviceCanDo)
      {
         tTestTask task("Pulse Train");
         tStatus2 status;
         tAttributeBase* frequency = firstAttribute(task.task, kAttributeCOPulseFrequency, status);
         auto* typed = asTypedAttribute<double>(frequency);
         ASSERT_TRUE(typed->hasCoercion());
         // At 100 MHz, 333333 Hz would need 300.0003 ticks. That becomes 300 whole ticks, which
         // gives 333333.33 Hz as the value in effect.
         setAttribute(task.task, frequency, 333333.0, status);
         ASSERT_EQ(status.getCode(), 0) << status.toString();
         // The request is kept beside the coerced value, so a reader can tell what was asked for
         // from what the device does.
         EXPECT_EQ(typed->getRequestedValue(), 333333.0);
         EXPECT_DOUBLE_EQ(typed->getValue(), 100e6 / 300.0) << "a whole number of timebase ticks";
         EXPECT_TRUE(frequency->isSet());
         // The tick attributes follow the frequency: a quarter of the 300 ticks is high, hence 75.
         EXPECT_EQ(attributeValue<uint32_t>(task.task, kAttributeCOPulseHighTicks, status), 75u);

         tStatus2 negative;
         // Coercion rounds a usable frequency but does not repair a negative one, which is refused
         // with an error.
         setAttribute(task.task, frequency, -5.0, negative);
         EXPECT_EQ(negative.getCode(), kStatusAttributeValueInvalid);

         tTestTask reader("Flow Pulses");
         tAttribute<double>* readTimeout = asTypedAttribute<double>(reader.task->getReader()->getAttribute(kAttributeReadTimeout));
         struct tCase
         {
            double requested;
            double coerced;
         };
         // The read timeout is coerced into a range that ends at 60: 2.5 stays, -1 and 600 both
         // become 60, and NaN becomes 0. NaN needs a row of its own because comparisons with it
         // are false, so a plain range check can let it through.
         for (const tCase c : {tCase{2.5, 2.5}, tCase{-1.0, 60.0}, tCase{600.0, 60.0}, tCase{NAN, 0.0}})
         {
            tStatus2 local;
            setAttribute(reader.task, readTimeout, c.requested, local);
            EXPECT_EQ(readTimeout->getValue(), c.coerced) << c.requested;
         }
      }

      TEST_F(tAttributeTest, aRunningCounterOutputCommitsAtOnceAndRollsBackARefusal)
      {
         tTestTask task("Pulse Train");
         ASSERT_EQ(task.control(kTaskActionStart), 0);
         tStatus2 status;
         tAttributeBase* duty = firstAttribute(task.task, kAttributeCOPulseDutyCycle, status);
         tAttributeBase* frequency = firstAttribute(task.task, kAttributeCOPulseFrequency, status);
         // The strategy exists only while the task runs. It is what makes a set value go to the
         // counter at once instead of waiting for the next start.
         ASSERT_TRUE(duty->hasCommittalStrategy());

         setAttribute(task.task, frequency, 2000.0, status);
         ASSERT_EQ(status.getCode(), 0) << status.toString();
         EXPECT_EQ(nTesting::generatedFrequency("Dev1/ctr2"), 2000.0) << "committed to the running counter";
         // One assignment leads to exactly one commit in the journal, so a value is not sent
         // twice.
         EXPECT_EQ(nTesting::countJournal("commitAttribute", "0x1178"), 1u);

         // 0.99999 leaves less than two ticks low: the counter refuses it.
         setAttribute(task.task, duty, 0.99999, status);
         // At 2000 Hz a period has 50000 ticks of the 100 MHz timebase. A duty cycle of 0.99999
         // makes 49999.5 of them high and leaves half a tick low.
         EXPECT_EQ(status.getCode(), kStatusCounterPulseInvalid);
         // After the refusal the attribute is back at its earlier value, and the frequency
         // committed before it survives. Attribute and counter therefore still agree.
         EXPECT_EQ(asTypedAttribute<double>(duty)->getValue(), 0.25);
         EXPECT_EQ(asTypedAttribute<double>(frequency)->getValue(), 2000.0);
         EXPECT_EQ(nTesting::generatedFrequency("Dev1/ctr2"), 2000.0);

         ASSERT_EQ(task.control(kTaskActionStop), 0);
         EXPECT_FALSE(duty->hasCommittalStrategy()) << "a stopped task takes values at its next start";
      }

      TEST_F(tAttributeTest, aChangedAttributeIsVerifiedAgainBeforeTheTaskRuns)
      {
         tTestTask task("Sine");
         // Reserving takes the task past verification first. Without this step the later state
         // "unverified" would not prove that the assignment caused it.
         ASSERT_EQ(task.control(kTaskActionReserve), 0);
         tStatus2 status;
         nPAL::tVector<tAttributeBase*> timing;
         getTimingAttributePtrList(task.task, tStringList(), kAttributeSampleTimingType, timing, status);
         ASSERT_EQ(timing.size(), 1u);

         // Implicit timing belongs to counter outputs: the next verify refuses it.
         setAttribute(task.task, timing[0], int32_t{kSampleTimingImplicit}, status);
         // Setting the value succeeds, because whether it suits the channel is judged by
         // verification and not by the assignment.
         ASSERT_EQ(status.getCode(), 0);
         EXPECT_EQ(nTesting::taskState(task.name.c_str()), "unverified");
         // The start has to verify again on its way and reports the error there. If it trusted the
         // earlier verification, the task would run with timing it does not support.
         EXPECT_EQ(task.control(kTaskActionStart), kStatusTimingNotSupported);

         // The failed start does not spoil the task: a supported value is enough to start it
         // without building it anew.
         setAttribute(task.task, timing[0], int32_t{kSampleTimingOnDemand}, status);
         EXPECT_EQ(task.control(kTaskActionStart), 0);

         tTestTask pulses("Pulse Train");
         nPAL::tVector<tAttributeBase*> counterTiming;
         getTimingAttributePtrList(pulses.task, tStringList(), kAttributeSampleTimingType, counterTiming, status);
         // The same value passes on a counter output, so the refusal above depends on the kind of
         // channel and not on the value alone.
         setAttribute(pulses.task, counterTiming[0], int32_t{kSampleTimingImplicit}, status);
         EXPECT_EQ(pulses.control(kTaskActionStart), 0);
      }

      TEST_F(tAttributeTest, verifyAttributesChecksTheTask)
      {
         tTestTask task("Pulse Train");
         tStatus2 status;
         tAttributeBase* lowTicks = firstAttribute(task.task, kAttributeCOPulseLowTicks, status);
         // One low tick is below the two that a counter needs. The stopped task stores it, and the
         // explicit check finds it without a start.
         setAttribute(task.task, lowTicks, 1u, status);
         ASSERT_EQ(status.getCode(), 0) << "a stopped task takes any value";
         verifyAttributes(task.task, status);
         EXPECT_EQ(status.getCode(), kStatusCounterPulseInvalid);
      }

      TEST_F(tAttributeTest, disagreeingValuesCanBeInjected)
      {
         tTestTask task("Relays");
         // With the injection on, one channel yields two attributes whose values differ. Code that
         // merges the values of several channels can thus be tested for disagreement with a single
         // channel.
         nTesting::makeAttributeDisagree(kAttributeDOInvertLines);
         tStatus2 status;
         nPAL::tVector<tAttributeBase*> attributes;
         getChannelAttributeList(task.task, kAttributeDOInvertLines, tStringList{wide("Relays")}, attributes, status);
         ASSERT_EQ(attributes.size(), 2u);
         EXPECT_NE(asTypedAttribute<uint32_t>(attributes[0])->getValue(), asTypedAttribute<uint32_t>(attributes[1])->getValue());
         // The injection is switched off before the second lookup, which must find the one real
         // attribute again.
         nTesting::makeAttributeDisagree(kAttributeDOInvertLines, false);
         // The lookup appends, so without this the two old entries would remain and the size would
         // be 3.
         attributes.clear();
         getChannelAttributeList(task.task, kAttributeDOInvertLines, tStringList(), attributes, status);
         EXPECT_EQ(attributes.size(), 1u);
      }
   }
}
