// The framework's look-ups by name through its indexes: the store and the
// task find what a walk over their lists in order would find, whatever the
// case of a name, and a task verifies again whatever changed.
#include <string>

#include "tTarvexTestSupport.h"

namespace nTarvexTest
{
   namespace
   {
      // Each test swaps in a whole system store, written as JSON text, before it opens a session
      // or makes a task. In the stores of useStore() a channel's value follows from its number, so
      // the values a read returns tell which channels were found.
      class tLookupTest : public tTarvexTest
      {
      protected:
         // Dev1 with constant analog inputs ch0 .. ch<count-1> (value i % 10), and
         // the extra channels given as JSON objects.
         static void useStore(int count, const std::string& extra = "")
         {
            // The extra text goes in right after the last channel, so it has to bring its own
            // leading comma.
            std::string json = R"({"objects":[{"class":"device","name":"Dev1"}],"channels":[)";
            for (int i = 0; i < count; ++i)
            {
               if (i != 0) json += ",";
               json += R"({"name":"ch)";
               json += std::to_string(i);
               json += R"(","type":"analogInput","device":"Dev1","signal":{"model":"constant","value":)";
               // ch21 gets 1 and ch39 gets 9; channels ten apart share a value.
               json += std::to_string(i % 10);
               json += "}}";
            }
            nTesting::replaceSystemStore((json + extra + "]}").c_str());
         }

         // Opens a session on the store and returns the error text, or an empty string when the
         // store is accepted. Only a fatal status counts as a refusal. The session is released in
         // either case, and the text is copied into the result before the status goes out of
         // scope.
         static std::string refusal(const std::string& json)
         {
            nTesting::replaceSystemStore(json.c_str());
            tStatus2 status;
            iStorageSession* session = tStorageSessionBuilderAndBroker::getSession(tURL(), status);
            tStorageSessionBuilderAndBroker::releaseSession(session, status);
            return status.isFatal() ? status.getDescription() : "";
         }
      };

      TEST_F(tLookupTest, objectsAreFoundByExactNameFirstThenByTheFirstInFileOrder)
      {
         // Dev1 stands first in the list, but DEV1 is the exact spelling of Mod2's parent. So
         // "DEV1" leads to the module, while "dev1", which no object spells exactly, leads to the
         // device.
         nTesting::replaceSystemStore(R"({"objects":[
            {"class":"device","name":"Dev1"}, {"class":"module","name":"DEV1"},
            {"class":"module","name":"Mod2","parent":"DEV1"}, {"class":"module","name":"Mod3","parent":"dev1"}]})");
         tStatus2 status;
         iStorageSession* session = tStorageSessionBuilderAndBroker::getSession(tURL(), status);
         {
            // The reader has a block of its own so that it is gone, and its lock with it, before
            // the session is released.
            tStorageSessionReaderWithLock reader(session, status);
            const tSSGUID device = reader.getObjectGUIDFromName(kStorageClassDevice, wide("dev1"), status);
            const tSSGUID module = reader.getObjectGUIDFromName(kStorageClassModule, wide("dev1"), status);
            EXPECT_NE(device, module) << "the class chooses among names equal without regard to case";
            EXPECT_EQ(reader.getParent(reader.getObjectGUIDFromName(kStorageClassModule, wide("Mod2"), status), status),
                      module);
            EXPECT_EQ(reader.getParent(reader.getObjectGUIDFromName(kStorageClassModule, wide("Mod3"), status), status),
                      device);
         }
         EXPECT_EQ(status.getCode(), 0) << status.toString();
         tStorageSessionBuilderAndBroker::releaseSession(session, status);
      }

      TEST_F(tLookupTest, aChannelNameTakenEarlierInAnyCaseIsRefused)
      {
         struct tCase
         {
            const char* first;
            const char* later;
            bool refused;
         };
         // Folding may change the length: the six letters of Straße equal the seven of STRASSE. A
         // trailing space is part of the name, so "Probe " is another channel. In the ligature's
         // literal the hex escape ends at x, which is no hex digit.
         const tCase cases[] = {
            {"Straße", "STRASSE", true},        // sharp s folds to ss
            {"\xEF\xAC\x83x", "FFIX", true},     // the ffi ligature
            {"Probe", "Probe ", false},
            {"Dev1/ai0", "dev1/AI0", true},
         };
         for (const tCase& c : cases)
         {
            std::string json = R"({"objects":[{"class":"device","name":"Dev1"}],"channels":[)";
            // Leaves a comma after each channel; the last one has to come off before the array is
            // closed. The name goes in unescaped.
            auto add = [&json](const std::string& name) {
               json += R"({"name":")";
               json += name;
               json += R"(","type":"analogInput","device":"Dev1"},)";
            };
            add(c.first);
            for (int i = 0; i < 30; ++i) add("fill" + std::to_string(i));
            add(c.later);
            json.pop_back();
            const std::string error = refusal(json + "]}");
            EXPECT_EQ(!error.empty(), c.refused) << c.first << " / " << c.later << ": " << error;
            if (c.refused)
            {
               EXPECT_NE(error.find("another channel has the name"), std::string::npos) << error;
            }
         }
      }

      TEST_F(tLookupTest, aTaskFindsItsChannelsInAnyCaseAndByTheirPhysicalChannel)
      {
         useStore(40, R"(,{"name":"Alias3","type":"analogInput","device":"Dev1","physicalChannel":"DEV1/CH3"})");
         tTestTask task;
         // Ten calls of four names each, the first "ch0,ch1,ch2,ch3", so the look-ups below reach
         // channels that joined in different calls.
         for (int i = 0; i < 40; i += 4)
         {
            std::string list;
            for (int k = i; k < i + 4; ++k)
            {
               if (k != i) list += ",";
               list += "ch";
               list += std::to_string(k);
            }
            ASSERT_EQ(task.add(list), 0) << list;
         }
         EXPECT_EQ(task.add("CH17"), kStatusChannelAlreadyInTask);
         EXPECT_EQ(task.add("Alias3"), kStatusChannelAlreadyInTask) << "its physical channel is ch3's";

         tStatus2 status;
         tAttributeBase* toRead = getReadAttributePtr(task.task, kAttributeReadChannelsToRead, status);
         // The values come in the order of this list, not of the task: ch39 gives 39 % 10 = 9, ch0
         // gives 0 and ch21 gives 1.
         setAttribute(task.task, toRead, tStringVector{wide("CH39"), wide("ch0"), wide("Ch21")}, status);
         EXPECT_EQ(readF64(task.task, 3, status), (std::vector<double>{9, 0, 1}));
         EXPECT_EQ(status.getCode(), 0) << status.toString();
         EXPECT_EQ(nTesting::taskOfChannel("dev1/ch3"), task.name);
      }

      TEST_F(tLookupTest, aNameToReadIsReadOnceItsChannelJoinsAndAfterItTheNewChannelsToo)
      {
         useStore(4);
         tTestTask task("ch0");
         tStatus2 status;
         tAttributeBase* toRead = getReadAttributePtr(task.task, kAttributeReadChannelsToRead, status);
         // ch2 is not in the task yet. Setting the list is accepted all the same; the verification
         // is what reports it.
         setAttribute(task.task, toRead, tStringVector{wide("ch2"), wide("ch0")}, status);
         EXPECT_EQ(task.control(kTaskActionVerify), kStatusChannelNotInTask);
         ASSERT_EQ(task.add("ch1, ch2"), 0);
         EXPECT_EQ(readF64(task.task, 2, status), (std::vector<double>{2, 0}));
         EXPECT_EQ(status.getCode(), 0) << status.toString();

         // Without a list every channel is read, the ones added last too.
         setAttribute(task.task, toRead, tStringVector{}, status);
         ASSERT_EQ(task.add("ch3"), 0);
         EXPECT_EQ(readF64(task.task, 4, status), (std::vector<double>{0, 1, 2, 3}));
      }

      TEST_F(tLookupTest, aChannelThatChangedOrJoinedAfterAVerificationIsVerifiedAgain)
      {
         useStore(10, R"(,{"name":"Unchecked","type":"analogInput","device":"Dev1","verified":false})");
         tTestTask task("ch0, ch1, ch2, ch3, ch4, ch5, ch6, ch7, ch8");
         // A start and a stop leave the nine channels verified, the state that the later changes
         // have to undo.
         ASSERT_EQ(task.control(kTaskActionStart), 0);
         ASSERT_EQ(task.control(kTaskActionStop), 0);

         tStatus2 status;
         nPAL::tVector<tAttributeBase*> timing;
         getTimingAttributePtrList(task.task, tStringList{wide("ch6")}, kAttributeSampleTimingType, timing, status);
         ASSERT_EQ(timing.size(), 1u);
         setAttribute(task.task, timing[0], int32_t{kSampleTimingImplicit}, status);
         // Keeps the expected failure out of the status that the other calls share.
         tStatus2 start;
         MAPIControl(task.task, kTaskActionStart, start);
         EXPECT_EQ(start.getCode(), kStatusTimingNotSupported);
         EXPECT_NE(std::string(start.getDescription()).find("ch6"), std::string::npos) << start.getDescription();

         // Takes the first reason for failing away, so that Unchecked alone can make the next
         // start fail.
         setAttribute(task.task, timing[0], int32_t{kSampleTimingOnDemand}, status);
         ASSERT_EQ(task.add("ch9, Unchecked"), 0);
         EXPECT_EQ(task.control(kTaskActionStart), kStatusChannelNotVerified);
         EXPECT_EQ(task.control(kTaskActionStart), kStatusChannelNotVerified) << "a failed verification is not forgotten";
      }
   }
}
