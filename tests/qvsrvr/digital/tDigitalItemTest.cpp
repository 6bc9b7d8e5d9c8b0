// Digital items through the facade: what each data type publishes, reads
// bounded by the caller's storage, writes that normalise the bytes or have
// the wrong count, and the buffer dimensions.
#include <cmath>

#include "nEngineJournal.h"
#include "qvsrvr/nQVSRVRTypes.h"
#include "qvsrvru/tarvex/nTarvexTesting.h"
#include "tDigitalFixture.h"
#include "qvsrvr/facade/tItem.h"

namespace nQVTest
{
   namespace
   {
      using nQVSRVR100::tItemDataType;
      using tOp = nEngineJournal::tOperation;
      using tBytes = std::vector<uint8_t>;

      // Status code expected when a write brings a different number of bytes than the channel has
      // lines, such as three for the four lines of OutA.
      constexpr int32_t kWrongLineCount = -200463;

      // Adds nothing to the fixture; it gives the tests below a suite name of their own.
      class tDigitalItemTest : public tDigitalFixture
      {
      };

      // ---- Publishing ----------------------------------------------------------

      struct tPublishCase
      {
         // Also becomes the test's name suffix, so it must be unique and made of letters and
         // digits.
         const char* label;
         const char16_t* channel;
         tItemDataType addedAs;
         // Kept apart from addedAs because the two can differ: an item added as 1DBool reports
         // 1DU8.
         tItemDataType reported;
         uint32_t count;
         double value;   // for F64 reports
         tBytes bytes;   // for the others
      };

      // GoogleTest finds this by argument lookup and prints the label for a failing case in place
      // of the struct's raw bytes.
      void PrintTo(const tPublishCase& c, std::ostream* os)
      {
         *os << c.label;
      }

      class tPublishTest : public tDigitalFixture, public testing::WithParamInterface<tPublishCase>
      {
      };

      // The item gets two polls with no change of its lines between them. Exactly one notification
      // proves both halves: the first poll reports, and the second stays silent because the value
      // is the same.
      TEST_P(tPublishTest, TheFirstPollReportsOnceAndAnUnchangedPollNotAgain)
      {
         const tPublishCase& c = GetParam();
         tRecordingCallback heard;
         nQVSRVR100::tItemHandle handle = addAs(c.channel, c.addedAs, &heard);
         ASSERT_NE(handle.item, nullptr);
         runPoll();
         runPoll();

         // Taking the notifications also empties the callback's list, which later tests use to
         // separate one step from the next.
         const std::vector<tNotification> notes = heard.take();
         ASSERT_EQ(notes.size(), 1u);
         EXPECT_EQ(notes[0].dataType, c.reported);
         EXPECT_EQ(notes[0].count, c.count);
         EXPECT_EQ(notes[0].code, 0);
         // A packed report carries its result in value, the others in bytes, so only the member
         // that belongs to the reported type is compared.
         if (c.reported == nQVSRVR100::kItemDataTypeF64)
         {
            EXPECT_EQ(notes[0].value, c.value);
         }
         else
         {
            EXPECT_EQ(notes[0].bytes, c.bytes);
         }
      }

      INSTANTIATE_TEST_SUITE_P(
         DataTypes, tPublishTest,
         testing::Values(
            tPublishCase{"PackedLineZeroLowest", u"Four", nQVSRVR100::kItemDataTypeF64, nQVSRVR100::kItemDataTypeF64, 1, 13.0, {}},
            tPublishCase{"PackedAllClear", u"Zero", nQVSRVR100::kItemDataTypeF64, nQVSRVR100::kItemDataTypeF64, 1, 0.0, {}},
            tPublishCase{"Packed32LinesSet", u"Full", nQVSRVR100::kItemDataTypeF64, nQVSRVR100::kItemDataTypeF64, 1, 4294967295.0, {}},
            tPublishCase{"PackedIgnoresLinesFrom32On", u"Wide", nQVSRVR100::kItemDataTypeF64, nQVSRVR100::kItemDataTypeF64, 1, 5.0, {}},
            tPublishCase{"BoolIsLineZeroSet", u"Four", nQVSRVR100::kItemDataTypeBool, nQVSRVR100::kItemDataTypeBool, 1, 0.0, {1}},
            tPublishCase{"BoolIsLineZeroClear", u"Even", nQVSRVR100::kItemDataTypeBool, nQVSRVR100::kItemDataTypeBool, 1, 0.0, {0}},
            tPublishCase{"BytesPerLine", u"Four", nQVSRVR100::kItemDataType1DU8, nQVSRVR100::kItemDataType1DU8, 4, 0.0, {1, 0, 1, 1}},
            tPublishCase{"BoolsPerLineReportBytes", u"Four", nQVSRVR100::kItemDataType1DBool, nQVSRVR100::kItemDataType1DU8, 4, 0.0, {1, 0, 1, 1}}),
         [](const testing::TestParamInfo<tPublishCase>& entry) { return std::string(entry.param.label); });

      // ---- Reads ---------------------------------------------------------------

      TEST_F(tDigitalItemTest, ReadGivesOneBytePerLineWhateverTheItemsDataType)
      {
         // A Bool item of four lines publishes line 0, but reads every line.
         nQVSRVR100::tItemHandle handle = addAs(u"Four", nQVSRVR100::kItemDataTypeBool);
         tStatus2 status;
         EXPECT_EQ(handle.getNumElements(status), 4u);
         int32_t code = 0;
         uint32_t count = 0;
         // Room for six bytes and only four lines: the last two keep the filler, which shows that
         // the read does not write past the lines it has.
         EXPECT_EQ(readLines(handle, 6, code, &count), (tBytes{1, 0, 1, 1, 0xEE, 0xEE}));
         EXPECT_EQ(code, 0);
         EXPECT_EQ(count, 4u);
      }

      TEST_F(tDigitalItemTest, ReadIntoTooLittleStorageCopiesWhatFitsAndFails)
      {
         nQVSRVR100::tItemHandle four = addAs(u"Four", nQVSRVR100::kItemDataType1DU8);
         int32_t code = 0;
         uint32_t count = 0;
         // A short read is an error but not an empty one: the first two lines arrive, and the
         // count says how many bytes are valid.
         EXPECT_EQ(readLines(four, 2, code, &count), (tBytes{1, 0}));
         EXPECT_EQ(code, nQVSRVR100::kStatusItemBufferTooSmall);
         EXPECT_EQ(count, 2u);

         // The scalar reads offer room for one value.
         tStatus2 status;
         bool value = false;
         io->ReadItemBool(four, value, status);
         EXPECT_EQ(status.getCode(), nQVSRVR100::kStatusItemBufferTooSmall);
         EXPECT_TRUE(value);

         // With one line the same scalar read has room enough, so the failure above comes from the
         // line count and not from the kind of read.
         nQVSRVR100::tItemHandle single = addAs(u"Single", nQVSRVR100::kItemDataTypeBool);
         tStatus2 fits;
         // Reset because the previous read left it true, which would hide a read that delivers
         // nothing.
         value = false;
         io->ReadItemBool(single, value, fits);
         EXPECT_EQ(fits.getCode(), 0);
         EXPECT_TRUE(value);
      }

      // ---- Writes --------------------------------------------------------------

      TEST_F(tDigitalItemTest, WriteSendsAndStoresEachNonZeroByteAsASetLine)
      {
         tRecordingCallback heard;
         nQVSRVR100::tItemHandle handle = addAs(u"OutA", nQVSRVR100::kItemDataType1DU8, &heard);
         // Cleared after the item is added, so that the single write expected below is the one
         // this test makes.
         nEngineJournal::clear();
         // 7 and 255 check that any non-zero byte counts as set, not just 1. Both the driver
         // (0101) and the callback (0,1,0,1) get the normalised form, never the raw bytes.
         EXPECT_EQ(writeLines(handle, {0, 7, 0, 255}), 0);

         const std::vector<tJournalledWrite> writes = journalledWrites();
         ASSERT_EQ(writes.size(), 1u);
         EXPECT_EQ(writes[0].values, "0101");
         std::vector<tNotification> notes = heard.take();
         ASSERT_EQ(notes.size(), 1u);
         EXPECT_EQ(notes[0].dataType, nQVSRVR100::kItemDataType1DU8);
         EXPECT_EQ(notes[0].count, 4u);
         EXPECT_EQ(notes[0].bytes, (tBytes{0, 1, 0, 1}));

         // The callback hears the data type of the write, not the item's.
         const bool bools[] = {true, true, false, false};
         tStatus2 status;
         io->WriteItem1DBool(handle, bools, 4, status);
         EXPECT_EQ(status.getCode(), 0);
         notes = heard.take();
         ASSERT_EQ(notes.size(), 1u);
         EXPECT_EQ(notes[0].dataType, nQVSRVR100::kItemDataType1DBool);
         EXPECT_EQ(notes[0].bytes, (tBytes{1, 1, 0, 0}));
         EXPECT_EQ(nTarvex::nTesting::digitalOutputLevels("Dev1/port10"), 3u);
      }

      TEST_F(tDigitalItemTest, WriteOfTheWrongNumberOfLinesReachesNoDriverAndKeepsTheLines)
      {
         tRecordingCallback heard;
         nQVSRVR100::tItemHandle outA = addAs(u"OutA", nQVSRVR100::kItemDataType1DU8, &heard);
         nQVSRVR100::tItemHandle outB = addAs(u"OutB", nQVSRVR100::kItemDataType1DU8);
         // Gives OutA a known state, 1100, that differs from what the refused write would leave;
         // the last check depends on it.
         ASSERT_EQ(writeLines(outA, {1, 1, 0, 0}), 0);
         heard.take();
         nEngineJournal::clear();

         tStatus2 status;
         // One byte short of OutA's four lines. Its 0,0,1 would be recognisable if part of it were
         // stored.
         const uint8_t three[] = {0, 0, 1};
         io->WriteItem1DU8(outA, three, 3, status);
         EXPECT_EQ(status.getCode(), kWrongLineCount);
         EXPECT_STREQ(status.getSourceFile(), "tDigitalItem");
         // Source name and line are part of the reported status and are compared exactly, so a
         // change to the reporting place in the item has to be matched here.
         EXPECT_EQ(status.getLine(), 196);
         // The count is checked before anything goes out: no driver write is journalled and the
         // callback hears nothing.
         EXPECT_EQ(nEngineJournal::count(tOp::kWrite), 0u);
         EXPECT_TRUE(heard.take().empty());

         // The next write of the other channel repeats OutA's previous lines.
         ASSERT_EQ(writeLines(outB, {1, 0}), 0);
         const std::vector<tJournalledWrite> writes = journalledWrites();
         ASSERT_EQ(writes.size(), 1u);
         EXPECT_EQ(writes[0].values, "1100,10");
      }

      // ---- Buffer dimensions ---------------------------------------------------

      TEST_F(tDigitalItemTest, OnlyDimensionsZeroAndOneExist)
      {
         // Added as F64, which publishes one packed number, yet dimension 1 still has the size of
         // the four lines.
         nQVSRVR100::tItemHandle handle = addAs(u"OutA", nQVSRVR100::kItemDataTypeF64);
         nQVSRVR100::tItem* item = handle.item;
         ASSERT_NE(item, nullptr);

         tStatus2 status;
         EXPECT_EQ(item->getBufferIndex(1, status), 4u);
         // An invalid dimension gives 0 as well as the error, so a caller has to look at the
         // status to know that 0 is not a size.
         EXPECT_EQ(item->getBufferIndex(2, status), 0u);
         EXPECT_EQ(status.getCode(), nQVSRVR100::kStatusInvalidBufferDimension);
         EXPECT_EQ(status.getLine(), 107);
         // The element count does not look at the status.
         EXPECT_EQ(item->getNumElements(status), 4u);

         // A fresh status, because the first one already carries the same error code and could not
         // show that the setter failed by itself.
         tStatus2 setStatus;
         item->setBufferIndex(2, 9, setStatus);
         EXPECT_EQ(setStatus.getCode(), nQVSRVR100::kStatusInvalidBufferDimension);
         EXPECT_STREQ(setStatus.getSourceFile(), "tDigitalItem");
         EXPECT_EQ(setStatus.getLine(), 78);
      }
   }
}
