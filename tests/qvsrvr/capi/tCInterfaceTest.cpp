// The C interface as a C host sees it: the instance's references, the plain
// status and its description, the catalogue lists, reads and writes of every
// data type, the handles it hands out and the callbacks of polled values.
#include <cstring>
#include <string>
#include <vector>

#include "tCInterfaceFixture.h"
#include "engine/nEngineJournal.h"
#include "platform/services/nPALMemory.h"
#include "qvsrvr/nQVSRVRTypes.h"

namespace nQVTest
{
   namespace
   {
      using tValues = std::vector<double>;

      // Writes values through the call of the data type.
      int32_t writeAs(qvsrvru_item item, int32_t dataType, const tValues& values)
      {
         std::vector<uint8_t> bytes(values.begin(), values.end());
         std::vector<uint32_t> words(values.begin(), values.end());
         const auto count = static_cast<uint32_t>(values.size());
         switch (dataType)
         {
         // The scalar calls take the first element only, and at(0) throws if a case supplies none.
         // The pulse types have no case of their own: they go through the default as an array of
         // two doubles.
         case QVSRVRU_F64: return qvsrvru_write_item_f64(item, values.at(0), nullptr);
         case QVSRVRU_BOOL: return qvsrvru_write_item_bool(item, bytes.at(0), nullptr);
         case QVSRVRU_1D_U8: return qvsrvru_write_item_1d_u8(item, bytes.data(), count, nullptr);
         case QVSRVRU_1D_BOOL: return qvsrvru_write_item_1d_bool(item, bytes.data(), count, nullptr);
         case QVSRVRU_1D_U32: return qvsrvru_write_item_1d_u32(item, words.data(), count, nullptr);
         default: return qvsrvru_write_item_1d_f64(item, values.data(), count, nullptr);
         }
      }

      // Reads through the call of the data type into room for 8 elements.
      tValues readAs(qvsrvru_item item, int32_t dataType, int32_t& code)
      {
         uint8_t bytes[8] = {};
         uint32_t words[8] = {};
         double numbers[8] = {};
         // Goes in as the capacity of the arrays and comes back from the array calls as the number
         // of elements. The scalar calls report no count, so their cases set it to 1 after the
         // call.
         uint32_t count = 8;
         tValues values;
         switch (dataType)
         {
         case QVSRVRU_F64: code = qvsrvru_read_item_f64(item, numbers, nullptr), count = 1; break;
         case QVSRVRU_BOOL: code = qvsrvru_read_item_bool(item, bytes, nullptr), count = 1; break;
         case QVSRVRU_1D_U8: code = qvsrvru_read_item_1d_u8(item, bytes, &count, nullptr); break;
         case QVSRVRU_1D_BOOL: code = qvsrvru_read_item_1d_bool(item, bytes, &count, nullptr); break;
         case QVSRVRU_1D_U32: code = qvsrvru_read_item_1d_u32(item, words, &count, nullptr); break;
         default: code = qvsrvru_read_item_1d_f64(item, numbers, &count, nullptr); break;
         }
         // The second bound keeps the loop inside the arrays whatever count the call returned.
         // After a failed read the result may hold the initial zeros, so callers must check code
         // as well.
         for (uint32_t i = 0; i < count && i < 8; ++i)
         {
            // Picks the array that the switch had filled. The comparison depends on the numeric
            // order of the data type constants: a new type of doubles numbered below
            // QVSRVRU_PULSE_TIME_F64 would be read from bytes here.
            if (dataType == QVSRVRU_1D_U32) values.push_back(words[i]);
            else if (dataType == QVSRVRU_F64 || dataType >= QVSRVRU_PULSE_TIME_F64) values.push_back(numbers[i]);
            else values.push_back(bytes[i]);
         }
         return values;
      }

      std::string describe(const qvsrvru_status& status, size_t capacity = 2048)
      {
         // Filled with 'x' rather than zeros, so that the terminator has to come from the call.
         // The extra byte lies beyond the capacity the call is told.
         std::vector<char> buffer(capacity + 1, 'x');
         qvsrvru_describe_status(&status, buffer.data(), capacity);
         return buffer.data();
      }

      // A channel whose UTF-8 name is longer than an array entry holds.
      const std::string kLongName = "Lange Leitung " + std::string(240, 'x') + "\xC3\xBC" "ber";
   }

   class tCInterfaceTest : public tCInterfaceFixture
   {
   protected:
      // Repeats the steps of the base fixture instead of calling its SetUp, because the channel
      // with the long name has to be in the store before the interface opens. The inherited
      // TearDown still fits, as it depends only on open.
      void SetUp() override
      {
         tEngineFixture::SetUp();
         std::string store = cStoreJSON();
         // The last ']' closes the channels array, so the new entry follows Count and has to bring
         // its own leading comma.
         store.insert(store.rfind(']'), R"(, { "name": ")" + kLongName +
                                           R"(", "type": "analogOutput", "device": "Dev1", )"
                                           R"("physicalChannel": "Dev1/ao1" })");
         useStore(store);
         ASSERT_EQ(qvsrvru_open(nullptr), 0);
         open = true;
      }
   };

   TEST_F(tCInterfaceTest, theLastCloseRemovesTheItemsAndCallsWithoutAnInstanceAreRefused)
   {
      tCRecorder recorder;
      const qvsrvru_item setpoint = addC("Setpoint", QVSRVRU_F64, &tCRecorder::record, &recorder);
      // The fixture holds one reference already. This open makes two, the next close leaves one,
      // and the close further down gives back the last.
      ASSERT_EQ(qvsrvru_open(nullptr), 0);
      ASSERT_EQ(qvsrvru_close(nullptr), 0);
      // One reference is left: the item stays.
      EXPECT_EQ(qvsrvru_write_item_f64(setpoint, 1.5, nullptr), 0);
      // A write calls the callback before it returns, so no poll is needed before looking.
      EXPECT_EQ(recorder.take().size(), 1u);

      ASSERT_EQ(qvsrvru_close(nullptr), 0);
      open = false;
      EXPECT_EQ(qvsrvru_write_item_f64(setpoint, 2.5, nullptr), QVSRVRU_INVALID_ITEM_HANDLE);
      EXPECT_TRUE(recorder.take().empty());
      // The facade's item went too: the name can be added with a callback again.
      tStatus2 status;
      nQVSRVR100::tItemHandle handle;
      io->AddItem(reinterpret_cast<const unsigned short*>(u"Setpoint"), nQVSRVR100::kItemDataTypeF64, handle,
                  nullptr, status);
      EXPECT_EQ(status.getCode(), 0);

      // Both results start with values other than 0, so the checks below prove that a refused call
      // sets them to 0 and does not merely leave them alone.
      qvsrvru_item item = 7;
      uint32_t changed = 9;
      EXPECT_EQ(qvsrvru_add_item("Level", QVSRVRU_F64, nullptr, nullptr, &item, nullptr), QVSRVRU_NOT_OPEN);
      EXPECT_EQ(item, 0u);
      EXPECT_EQ(qvsrvru_refresh_store(&changed, nullptr), QVSRVRU_NOT_OPEN);
      EXPECT_EQ(changed, 0u);
      EXPECT_EQ(qvsrvru_list_store(+[](void*, const char*, const uint16_t*, int32_t, int32_t) {}, nullptr, nullptr),
                QVSRVRU_NOT_OPEN);
      EXPECT_EQ(qvsrvru_close(nullptr), QVSRVRU_NOT_OPEN);

      // The interface can be opened again after its last close. This also gives TearDown the
      // reference it expects to close.
      ASSERT_EQ(qvsrvru_open(nullptr), 0);
      open = true;
      addC("Level", QVSRVRU_F64);
   }

   TEST_F(tCInterfaceTest, aStatusNamesWhereItsCodeWasRecordedAndDescribesItself)
   {
      qvsrvru_status status;
      double value = 0.0;
      // No item was added in this test, so 12345 designates nothing. The line is only checked to
      // be positive, which lets the code that records the error move within its source.
      ASSERT_EQ(qvsrvru_read_item_f64(12345, &value, &status), QVSRVRU_INVALID_ITEM_HANDLE);
      EXPECT_EQ(status.code, QVSRVRU_INVALID_ITEM_HANDLE);
      EXPECT_STREQ(status.component, "qvsrvru");
      EXPECT_STREQ(status.file, "tCItems");
      EXPECT_GT(status.line, 0);
      EXPECT_STREQ(status.text, "");

      const std::string full = describe(status);
      EXPECT_NE(full.find("The item handle does not designate an item."), std::string::npos) << full;
      EXPECT_NE(full.find("-225501"), std::string::npos) << full;
      EXPECT_NE(full.find("qvsrvru, tCItems, line"), std::string::npos) << full;
      // Without a buffer the call only returns the length of the whole description, not counting
      // the terminator. With a capacity of 10 the text keeps 9 bytes, as the terminator takes the
      // tenth.
      EXPECT_EQ(qvsrvru_describe_status(&status, nullptr, 0), full.size());
      EXPECT_EQ(describe(status, 10), full.substr(0, 9));

      // The recorded text belongs to the description; a cut never splits a character.
      std::strcpy(status.text, "Gr\xC3\xBC\xC3\x9F" "e");
      const std::string withText = describe(status);
      const size_t umlaut = withText.find("\xC3\xBC");
      ASSERT_NE(umlaut, std::string::npos) << withText;
      // With the ü at offset n, a capacity of n + 2 leaves n + 1 bytes for text: everything before
      // the ü and its first byte. That half character must be dropped, so n bytes are expected.
      EXPECT_EQ(describe(status, umlaut + 2), withText.substr(0, umlaut));

      // A status with code 0 and a null status are both described as success.
      EXPECT_EQ(describe(qvsrvru_status{}), "The operation completed successfully.");
      char buffer[64];
      qvsrvru_describe_status(nullptr, buffer, sizeof buffer);
      EXPECT_STREQ(buffer, "The operation completed successfully.");

      // The status still carries the error and the text from above, so this checks that a
      // successful call overwrites it. The open adds a second reference, which the close below
      // gives back; the fixture keeps its own.
      ASSERT_EQ(qvsrvru_open(&status), 0);
      EXPECT_EQ(status.code, 0);
      EXPECT_STREQ(status.file, "");
      ASSERT_EQ(qvsrvru_close(nullptr), 0);
   }

   TEST_F(tCInterfaceTest, theCataloguesListEveryChannelWithItsTypes)
   {
      struct tEntry
      {
         std::string name;
         int32_t channelType;
         int32_t dataType;
         bool operator==(const tEntry&) const = default;
      };
      // The list is compared in order: the store's channels sorted by name, then the polling rate,
      // which is not in the store's text and is not sorted in among them. The data type follows
      // from the channel: one digital line gives a single bool, several give an array, and a
      // counter output's type depends on its outputType.
      const std::vector<tEntry> expected = {
         {"Clock", QVSRVRU_COUNTER_OUTPUT, QVSRVRU_1D_U32},
         {"Count", QVSRVRU_COUNTER_INPUT, QVSRVRU_F64},
         {"Keys", QVSRVRU_DIGITAL_INPUT, QVSRVRU_1D_BOOL},
         {"Lamp", QVSRVRU_DIGITAL_OUTPUT, QVSRVRU_BOOL},
         {kLongName, QVSRVRU_ANALOG_OUTPUT, QVSRVRU_F64},
         {"Level", QVSRVRU_ANALOG_INPUT, QVSRVRU_F64},
         {"Lines", QVSRVRU_DIGITAL_INPUT, QVSRVRU_1D_BOOL},
         {"Pulse", QVSRVRU_COUNTER_OUTPUT, QVSRVRU_PULSE_FREQUENCY_F64},
         {"Readback", QVSRVRU_ANALOG_INPUT, QVSRVRU_F64},
         {"Relays", QVSRVRU_DIGITAL_OUTPUT, QVSRVRU_1D_BOOL},
         {"Setpoint", QVSRVRU_ANALOG_OUTPUT, QVSRVRU_F64},
         {"Strobe", QVSRVRU_COUNTER_OUTPUT, QVSRVRU_PULSE_TIME_F64},
         {"Server Polling Rate", QVSRVRU_ANALOG_OUTPUT, QVSRVRU_F64},
      };

      struct tListed
      {
         std::vector<tEntry> entries;
         bool namesAgree = true;
      } listed;
      // The plus sign turns the lambda into a plain function pointer, which works only without
      // captures; the results therefore travel through user. namesAgree stays false once one
      // UTF-16 name differs from its UTF-8 twin.
      const auto collect = +[](void* user, const char* name, const uint16_t* name16, int32_t channelType,
                               int32_t dataType) {
         auto* into = static_cast<tListed*>(user);
         const std::u16string wide(reinterpret_cast<const char16_t*>(name16));
         into->namesAgree = into->namesAgree && nQVSRVR100::tCaseInsensitiveBasicString(wide).toUTF8() == name;
         into->entries.push_back({name, channelType, dataType});
      };
      ASSERT_EQ(qvsrvru_list_store(collect, &listed, nullptr), 0);
      EXPECT_EQ(listed.entries, expected);
      EXPECT_TRUE(listed.namesAgree);

      qvsrvru_channel channels[16];
      uint32_t count = 16;
      // There is room for all 13 channels, so the code is due only to the name that had to be cut.
      // Every entry is filled all the same, and count is complete.
      ASSERT_EQ(qvsrvru_get_store(channels, &count, nullptr), QVSRVRU_BUFFER_TOO_SMALL);   // the long name
      ASSERT_EQ(count, expected.size());
      for (uint32_t i = 0; i < count; ++i)
      {
         // The 14 bytes of "Lange Leitung " and 240 times 'x' make 254. The ü would take the next
         // two bytes and does not fit whole, so the cut falls before it.
         const std::string name = expected[i].name == kLongName ? kLongName.substr(0, 254) : expected[i].name;
         EXPECT_EQ((tEntry{channels[i].name, channels[i].channel_type, channels[i].data_type}),
                   (tEntry{name, expected[i].channelType, expected[i].dataType}));
      }
      // When the array is too short, count comes back as the number of channels that exist, 13,
      // not as the number written. The two entries that fit are filled, and a null array with
      // count 0 serves to ask for the size.
      count = 2;
      EXPECT_EQ(qvsrvru_get_store(channels, &count, nullptr), QVSRVRU_BUFFER_TOO_SMALL);
      EXPECT_EQ(count, expected.size());
      EXPECT_STREQ(channels[1].name, "Count");
      count = 0;
      EXPECT_EQ(qvsrvru_get_store(nullptr, &count, nullptr), QVSRVRU_BUFFER_TOO_SMALL);
      EXPECT_EQ(count, expected.size());

      // collect appends, so the entries of the store listing have to go before the list of
      // projects can be seen to be empty.
      listed.entries.clear();
      EXPECT_EQ(qvsrvru_list_projects(collect, &listed, nullptr), 0);
      EXPECT_TRUE(listed.entries.empty());
      count = 16;
      EXPECT_EQ(qvsrvru_get_projects(channels, &count, nullptr), 0);
      EXPECT_EQ(count, 0u);
   }

   TEST_F(tCInterfaceTest, anItemWhoseChannelLeftTheStoreHearsOfItAndItsHandleIsRefused)
   {
      tCRecorder recorder;
      const qvsrvru_item lamp = addC("Lamp", QVSRVRU_BOOL, &tCRecorder::record, &recorder);
      uint32_t changed = 9;
      // Nothing in the store has changed yet, so the refresh succeeds and must report 0, replacing
      // the 9.
      ASSERT_EQ(qvsrvru_refresh_store(&changed, nullptr), 0);
      EXPECT_EQ(changed, 0u);

      std::string store = cStoreJSON();
      const size_t line = store.find(R"({ "name": "Lamp")");
      // Removes the text from Lamp's opening brace through the line break, with the comma after
      // the entry. What is left is valid JSON only because Lamp is not the last channel.
      store.erase(line, store.find('\n', line) - line + 1);
      nEngineJournal::replaceSystemStore(store);
      ASSERT_EQ(qvsrvru_refresh_store(&changed, nullptr), 0);
      EXPECT_EQ(changed, 1u);
      const std::vector<tCHeard> heard = recorder.take();
      // Only the last notification is checked: it must carry an error code and no value. Earlier
      // ones are allowed.
      ASSERT_FALSE(heard.empty());
      EXPECT_EQ(heard.back().item, lamp);
      EXPECT_EQ(heard.back().dataType, QVSRVRU_STATUS_ONLY);
      EXPECT_LT(heard.back().code, 0);

      uint8_t value = 0;
      EXPECT_EQ(qvsrvru_read_item_bool(lamp, &value, nullptr), QVSRVRU_INVALID_ITEM_HANDLE);
      // The handle ended with the channel although the host never removed it. Repeating the remove
      // gives the same refusal.
      EXPECT_EQ(qvsrvru_remove_item(lamp, nullptr), QVSRVRU_INVALID_ITEM_HANDLE);
      EXPECT_EQ(qvsrvru_remove_item(lamp, nullptr), QVSRVRU_INVALID_ITEM_HANDLE);
   }

   // ---- Reads and writes of every data type ----------------------------------

   struct tTypeCase
   {
      const char* name;
      int32_t dataType;
      // The count that qvsrvru_get_num_elements must report: lines for a digital item, 2 for a
      // pulse.
      uint32_t elements;
      tValues written;   // empty: no write
      // Expected from both the callback and the read. It differs from written where a value is
      // normalised: as bools, 1, 0, 2, 0 come back as 1, 0, 1, 0.
      tValues read;
      // Compared only when something is written; the cases without a write put 0 here.
      int32_t heardType;
   };

   class tCDataTypeTest : public tCInterfaceFixture, public testing::WithParamInterface<tTypeCase>
   {
   };

   TEST_P(tCDataTypeTest, writesReachTheCallbackAndReadsGiveTheValueBack)
   {
      const tTypeCase& test = GetParam();
      tCRecorder recorder;
      const qvsrvru_item item = addC(test.name, test.dataType, &tCRecorder::record, &recorder);
      uint32_t elements = 0;
      ASSERT_EQ(qvsrvru_get_num_elements(item, &elements, nullptr), 0);
      EXPECT_EQ(elements, test.elements);

      // Without a write the read has to give what the store configures: Lines its pattern, Strobe
      // its high and low time of 0.002 and 0.003. No batch or poll runs in this test, so the value
      // must be available right after the add.
      if (!test.written.empty())
      {
         ASSERT_EQ(writeAs(item, test.dataType, test.written), 0);
         const std::vector<tCHeard> heard = recorder.take();
         ASSERT_EQ(heard.size(), 1u);
         EXPECT_EQ(heard[0].item, item);
         EXPECT_EQ(heard[0].dataType, test.heardType);
         EXPECT_EQ(heard[0].values, test.read);
         EXPECT_EQ(heard[0].code, 0);
         // A write notifies on the thread that wrote, unlike a poll, whose callbacks come from a
         // reader thread.
         EXPECT_EQ(heard[0].thread, std::this_thread::get_id());
      }
      int32_t code = -1;
      EXPECT_EQ(readAs(item, test.dataType, code), test.read);
      EXPECT_EQ(code, 0);
      EXPECT_EQ(qvsrvru_remove_item(item, nullptr), 0);
   }

   INSTANTIATE_TEST_SUITE_P(
      everyDataType, tCDataTypeTest,
      testing::Values(tTypeCase{"Setpoint", QVSRVRU_F64, 1, {2.5}, {2.5}, QVSRVRU_F64},
                      tTypeCase{"Server Polling Rate", QVSRVRU_F64, 1, {5.0}, {5.0}, QVSRVRU_F64},
                      tTypeCase{"Lamp", QVSRVRU_BOOL, 1, {1}, {1}, QVSRVRU_BOOL},
                      tTypeCase{"Relays", QVSRVRU_1D_BOOL, 4, {1, 0, 2, 0}, {1, 0, 1, 0}, QVSRVRU_1D_BOOL},
                      tTypeCase{"Relays", QVSRVRU_1D_U8, 4, {0, 1, 1, 0}, {0, 1, 1, 0}, QVSRVRU_1D_U8},
                      tTypeCase{"Lines", QVSRVRU_1D_BOOL, 4, {}, {1, 0, 1, 1}, 0},
                      tTypeCase{"Pulse", QVSRVRU_PULSE_FREQUENCY_F64, 2, {0.5, 200.0}, {0.5, 200.0},
                                QVSRVRU_PULSE_FREQUENCY_F64},
                      tTypeCase{"Strobe", QVSRVRU_PULSE_TIME_F64, 2, {}, {0.002, 0.003}, 0},
                      tTypeCase{"Clock", QVSRVRU_1D_U32, 2, {100, 300}, {100, 300}, QVSRVRU_1D_U32}),
      [](const testing::TestParamInfo<tTypeCase>& caseInfo) {
         // GoogleTest wants unique names made of letters, digits and underscores. Relays occurs
         // twice, so the number of the data type is appended, and the spaces in "Server Polling
         // Rate" become underscores.
         std::string name = std::string(caseInfo.param.name) + "_" + std::to_string(caseInfo.param.dataType);
         for (char& c : name)
         {
            if (c == ' ') c = '_';
         }
         return name;
      });

   TEST_F(tCInterfaceTest, aCallOfAnotherElementTypeIsRefusedAndTooSmallAnArrayGetsWhatFits)
   {
      const qvsrvru_item setpoint = addC("Setpoint", QVSRVRU_F64);
      // The pattern shows whether the refused read touched the caller's array; zeros could be
      // mistaken for a value that was read.
      uint32_t words[2] = {0xA5A5A5A5u, 0xA5A5A5A5u};
      uint32_t count = 2;
      EXPECT_EQ(qvsrvru_read_item_1d_u32(setpoint, words, &count, nullptr), QVSRVRU_UNSUPPORTED_DATA_TYPE);
      EXPECT_EQ(words[0], 0xA5A5A5A5u);
      EXPECT_EQ(words[1], 0xA5A5A5A5u);

      const qvsrvru_item lines = addC("Lines", QVSRVRU_1D_BOOL);
      uint8_t bytes[4] = {9, 9, 9, 9};
      count = 2;
      EXPECT_EQ(qvsrvru_read_item_1d_bool(lines, bytes, &count, nullptr), QVSRVRU_BUFFER_TOO_SMALL);
      EXPECT_EQ(count, 2u);
      EXPECT_EQ((std::vector<uint8_t>(bytes, bytes + 4)), (std::vector<uint8_t>{1, 0, 9, 9}));
   }

   // ---- Handles ------------------------------------------------------------

   TEST_F(tCInterfaceTest, handlesThatDesignateNoItemAreRefusedByEveryCall)
   {
      const qvsrvru_item removed = addC("Setpoint", QVSRVRU_F64);
      ASSERT_EQ(qvsrvru_remove_item(removed, nullptr), 0);
      // Four kinds of bad handle: zero, one already removed, one not handed out yet, and the
      // largest value. The other arguments below are valid, so the handle alone can be the reason
      // for the refusal.
      for (const qvsrvru_item item : {qvsrvru_item{0}, removed, removed + 1000, ~qvsrvru_item{0}})
      {
         double value = 0.0;
         uint32_t count = 1;
         EXPECT_EQ(qvsrvru_read_item_f64(item, &value, nullptr), QVSRVRU_INVALID_ITEM_HANDLE);
         EXPECT_EQ(qvsrvru_read_item_1d_f64(item, &value, &count, nullptr), QVSRVRU_INVALID_ITEM_HANDLE);
         EXPECT_EQ(qvsrvru_write_item_f64(item, 1.0, nullptr), QVSRVRU_INVALID_ITEM_HANDLE);
         EXPECT_EQ(qvsrvru_get_num_elements(item, &count, nullptr), QVSRVRU_INVALID_ITEM_HANDLE);
         EXPECT_EQ(qvsrvru_remove_item(item, nullptr), QVSRVRU_INVALID_ITEM_HANDLE);
      }
      // A new item never gets an old handle.
      EXPECT_NE(addC("Setpoint", QVSRVRU_F64), removed);
   }

   TEST_F(tCInterfaceTest, handlesOfOneNameShareTheItemAndGoWithIt)
   {
      const char16_t wideName[] = u"Level";
      qvsrvru_item wide = 0;
      ASSERT_EQ(qvsrvru_add_item_utf16(reinterpret_cast<const uint16_t*>(wideName), QVSRVRU_F64, nullptr, nullptr,
                                       &wide, nullptr),
                0);
      tCRecorder recorder;
      // The first add brought no callback, so this one may attach its own to the shared item. The
      // third add finds it taken and is refused.
      const qvsrvru_item narrow = addC("Level", QVSRVRU_F64, &tCRecorder::record, &recorder);
      EXPECT_NE(narrow, wide);
      qvsrvru_status status;
      qvsrvru_item third = 7;
      EXPECT_EQ(qvsrvru_add_item("Level", QVSRVRU_F64, &tCRecorder::record, &recorder, &third, &status),
                QVSRVRU_CALLBACK_ALREADY_ATTACHED);
      EXPECT_EQ(third, 0u);

      // Level is an analog input: until the batch has taken it into its task, a poll brings no
      // value for it.
      joinTasks();
      runPoll();
      std::vector<tCHeard> heard = recorder.take();
      // Two handles share the item, but only the one added with the callback is notified, and
      // once.
      ASSERT_EQ(heard.size(), 1u);
      EXPECT_EQ(heard[0].item, narrow);
      EXPECT_EQ(heard[0].values, tValues{1.25});
      EXPECT_NE(heard[0].thread, std::this_thread::get_id());

      // Removing through either handle removes the item itself, so the other handle, which still
      // had a callback, is refused from then on.
      ASSERT_EQ(qvsrvru_remove_item(wide, nullptr), 0);
      double value = 0.0;
      EXPECT_EQ(qvsrvru_read_item_f64(narrow, &value, nullptr), QVSRVRU_INVALID_ITEM_HANDLE);
      EXPECT_EQ(qvsrvru_remove_item(narrow, nullptr), QVSRVRU_INVALID_ITEM_HANDLE);
   }

   TEST_F(tCInterfaceTest, missingArgumentsAreRefused)
   {
      qvsrvru_item item = 7;
      uint32_t count = 1;
      EXPECT_EQ(qvsrvru_add_item(nullptr, QVSRVRU_F64, nullptr, nullptr, &item, nullptr), QVSRVRU_INVALID_ARGUMENT);
      EXPECT_EQ(item, 0u);
      EXPECT_EQ(qvsrvru_add_item("Level", QVSRVRU_F64, nullptr, nullptr, nullptr, nullptr), QVSRVRU_INVALID_ARGUMENT);
      // From here on the handle is valid, so that the null pointers are what gets refused and not
      // the handle.
      item = addC("Setpoint", QVSRVRU_F64);
      EXPECT_EQ(qvsrvru_read_item_f64(item, nullptr, nullptr), QVSRVRU_INVALID_ARGUMENT);
      EXPECT_EQ(qvsrvru_read_item_1d_f64(item, nullptr, &count, nullptr), QVSRVRU_INVALID_ARGUMENT);
      EXPECT_EQ(qvsrvru_write_item_1d_f64(item, nullptr, 2, nullptr), QVSRVRU_INVALID_ARGUMENT);
      EXPECT_EQ(qvsrvru_get_num_elements(item, nullptr, nullptr), QVSRVRU_INVALID_ARGUMENT);
      // It is the missing count that is refused here; a null array alone, with count 0, is a legal
      // question for the size.
      EXPECT_EQ(qvsrvru_get_store(nullptr, nullptr, nullptr), QVSRVRU_INVALID_ARGUMENT);
      EXPECT_EQ(qvsrvru_list_store(nullptr, nullptr, nullptr), QVSRVRU_INVALID_ARGUMENT);
   }

   TEST_F(tCInterfaceTest, anAddThatRunsOutOfMemoryLeavesNothingBehind)
   {
      // Each round makes a different allocation of the add fail, the first, second or third, so
      // that the add is interrupted at three different depths.
      for (uint32_t nth = 1; nth <= 3; ++nth)
      {
         qvsrvru_item item = 7;
         nPAL::nTesting::failAllocation(nth);
         const int32_t code = qvsrvru_add_item("Setpoint", QVSRVRU_F64, nullptr, nullptr, &item, nullptr);
         // Switched off at once, before the checks and the next add allocate memory themselves.
         nPAL::nTesting::failAllocation(0);
         EXPECT_EQ(code, QVSRVRU_OUT_OF_MEMORY) << nth;
         EXPECT_EQ(item, 0u);
         tCRecorder recorder;
         // The same name must be addable straight after the failure. The remove then gives the
         // next round a start without the item.
         item = addC("Setpoint", QVSRVRU_F64, &tCRecorder::record, &recorder);
         EXPECT_EQ(qvsrvru_remove_item(item, nullptr), 0);
      }
   }

   TEST_F(tCInterfaceTest, polledValuesReachTheCallbackUntilTheRemove)
   {
      tCRecorder recorder;
      const qvsrvru_item readback = addC("Readback", QVSRVRU_F64, &tCRecorder::record, &recorder);
      addC("Level", QVSRVRU_F64);
      const qvsrvru_item setpoint = addC("Setpoint", QVSRVRU_F64);
      joinTasks();
      // Readback is looped back from Setpoint's channel. Writing 3.0 before the first poll makes
      // 3.0 the first value polled, so exactly one notification is due.
      ASSERT_EQ(qvsrvru_write_item_f64(setpoint, 3.0, nullptr), 0);
      runPoll();
      const std::vector<tCHeard> heard = recorder.take();
      ASSERT_EQ(heard.size(), 1u);
      EXPECT_EQ(heard[0].item, readback);
      EXPECT_EQ(heard[0].values, tValues{3.0});
      EXPECT_NE(heard[0].thread, std::this_thread::get_id());

      ASSERT_EQ(qvsrvru_remove_item(readback, nullptr), 0);
      // Changes the value Readback would see, so a callback still attached would have something to
      // report. Polls run before and after the batch to cover both states of the task, and Level
      // remains as an input to poll.
      ASSERT_EQ(qvsrvru_write_item_f64(setpoint, 4.0, nullptr), 0);
      runPoll();
      runBatch();
      runPoll();
      EXPECT_TRUE(recorder.take().empty());
   }
}
