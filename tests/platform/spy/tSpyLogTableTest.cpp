// The log viewer's table: what a row shows and which rows the filters keep.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "tSpyLogTable.h"

namespace
{
   using nSpyLogView::tFilter;
   using nSpyLogView::tSpyLogTable;

   // A read on a 64-bit task handle, a failed control on a 32-bit one, a
   // creation whose handle is a result, and a line that is not a call.
   const char* const kLog[] = {
      R"({"seq":1,"time":"2024-05-01T10:00:00.000001Z","thread":1,"function":"TarvexReadAnalogNChan1Samp1DF64",)"
      R"("params":[{"name":"taskHandle","type":93,"elementSize":8,"size":8,"value":"0x000000000000001f"},)"
      R"({"name":"timeout","type":81,"elementSize":8,"size":8,"value":-1.0}],)"
      R"("results":[{"name":"data.size","type":3,"elementSize":4,"size":4,"value":2},)"
      R"({"name":"data","type":20,"elementSize":8,"size":16,"value":[0.5,1.25]}],)"
      R"("extendedErrorInfo":"","retval":0,"success":true})",
      R"({"seq":2,"time":"2024-05-01T10:00:01.500000Z","thread":2,"function":"TarvexTaskControl",)"
      R"("params":[{"name":"taskHandle","type":93,"elementSize":4,"size":4,"value":"0x1f"},)"
      R"({"name":"action","type":75,"elementSize":4,"size":4,"value":9}],"results":[],)"
      R"("extendedErrorInfo":"The action is not one the task knows.\nTask Name: _unnamedTask<0>","retval":-200088,"success":false})",
      R"({"seq":3,"time":"2024-05-01T10:00:02.000000Z","thread":1,"function":"TarvexSetSampTimingType",)"
      R"("params":[{"name":"taskHandle","type":93,"elementSize":4,"size":4,"value":"0x20"},)"
      R"({"name":"data","type":103,"elementSize":4,"size":8,"value":{"attribute":4935,"value":10451}}],)"
      R"("results":[],"extendedErrorInfo":"","retval":0,"success":true})",
      "not a call record",
   };

   // Builds a table with the given filter and feeds it the four lines of kLog in order, so each
   // caller states only what differs in its case.
   tSpyLogTable tableOf(tFilter filter, size_t errorWidth = 60)
   {
      tSpyLogTable table(std::move(filter), errorWidth);
      // The result of addLine is dropped because the last line is no call record;
      // ShowsOneRowPerCall checks that line through skippedLines() instead.
      for (const char* line : kLog) table.addLine(line);
      return table;
   }

   TEST(tSpyLogTable, ShowsOneRowPerCall)
   {
      // An empty filter keeps every call, so only the narrow error width of 20 affects what the
      // rows hold.
      const tSpyLogTable table = tableOf({}, 20);
      // Asserted, not just expected, because the rows are indexed below.
      ASSERT_EQ(table.rows().size(), 3u);
      EXPECT_EQ(table.skippedLines(), 1u);

      const nSpyLogView::tRow& read = table.rows()[0];
      // The time column leaves out the date and the closing Z but keeps all six decimals.
      EXPECT_EQ(read.time, "10:00:00.000001");
      EXPECT_EQ(read.function, "TarvexReadAnalogNChan1Samp1DF64");
      EXPECT_EQ(read.task, "0x000000000000001f");
      // The task handle has its own column and is not repeated here. Parameters stand before the
      // arrow, results after it, and -1.0 prints as -1.
      EXPECT_EQ(read.arguments, "timeout=-1 -> data.size=2 data=[0.5,1.25]");
      EXPECT_FALSE(read.failed);

      const nSpyLogView::tRow& control = table.rows()[1];
      EXPECT_TRUE(control.failed);
      EXPECT_EQ(control.returnValue, -200088);
      // The width counts the dots: 17 characters of the message plus three dots make 20.
      EXPECT_EQ(control.error, "The action is not...");
      // The attribute id is written in hexadecimal (4935 is 0x1347) and its value in decimal. With
      // no results there is no arrow either.
      EXPECT_EQ(table.rows()[2].arguments, "data=0x1347=10451");

      const std::string text = table.render();
      EXPECT_NE(text.find("TarvexTaskControl"), std::string::npos);
      // Three rows give four line ends, one line more than the rows. The line break inside the
      // error message lies beyond the cut at 20 characters, so it adds none.
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
   }

   TEST(tSpyLogTable, FiltersByFunctionTaskAndFailure)
   {
      tFilter byFunction;
      byFunction.function = "TarvexTaskControl";
      EXPECT_EQ(tableOf(byFunction).rows().size(), 1u);

      // The same handle from a 64-bit and a 32-bit log.
      tFilter byTask;
      // Handles compare as numbers: 0x1F, 0x000000000000001f and 0x1f are all 31, so the first two
      // records match and the one with 0x20 does not.
      byTask.task = tSpyLogTable::parseHandle("0x1F");
      EXPECT_EQ(tableOf(byTask).rows().size(), 2u);

      tFilter failed;
      failed.failedOnly = true;
      const tSpyLogTable failures = tableOf(failed);
      ASSERT_EQ(failures.rows().size(), 1u);
      EXPECT_EQ(failures.rows()[0].function, "TarvexTaskControl");
   }

   TEST(tSpyLogTable, ParsesHandlesOfEitherWidth)
   {
      // The 0x prefix is optional and leading zeros do not matter. Text without hexadecimal
      // digits, even a bare prefix, gives no value.
      EXPECT_EQ(tSpyLogTable::parseHandle("0xdeadbeef"), 0xdeadbeefu);
      EXPECT_EQ(tSpyLogTable::parseHandle("00007f00deadbeef"), 0x7f00deadbeefu);
      EXPECT_FALSE(tSpyLogTable::parseHandle("0x"));
      EXPECT_FALSE(tSpyLogTable::parseHandle("task"));
   }

   TEST(tSpyLogTable, SkipsLinesWhoseFieldsHaveAnotherTypeOrRange)
   {
      // Each line is well-formed JSON with one thing wrong: a field of another type, a list entry
      // without a name, or a number out of range. For example, 2147483648 is one more than a
      // 32-bit signed return value can hold, and -1 does not fit the unsigned thread.
      const char* const malformed[] = {
         R"({"function":1})",
         R"({"function":"f","time":1})",
         R"({"function":"f","thread":"a"})",
         R"({"function":"f","thread":-1})",
         R"({"function":"f","thread":1e20})",
         R"({"function":"f","params":[1]})",
         R"({"function":"f","params":{"name":"x"}})",
         R"({"function":"f","results":[{"value":1}]})",
         R"({"function":"f","retval":"x"})",
         R"({"function":"f","retval":-2e91})",
         R"({"function":"f","retval":2147483648})",
         R"({"function":"f","retval":0,"success":"yes"})",
         R"({"function":"f","extendedErrorInfo":7})",
         R"({"function":"f","params":[{"name":"d","value":{"attribute":"0x1347","value":1}}]})",
         R"({"function":"f","params":[{"name":"d","value":{"attribute":4935,"value":3e10}}]})",
         R"({"function":"f","params":[{"name":"d","value":[{"attribute":-1,"value":0}]}]})",
         R"({"run":1})",
      };
      // One table takes all the lines, so the checks after the loop also show that a refused line
      // leaves no partial row behind.
      tSpyLogTable table({});
      for (const char* line : malformed) EXPECT_FALSE(table.addLine(line)) << line;
      EXPECT_TRUE(table.rows().empty());
      EXPECT_EQ(table.skippedLines(), std::size(malformed));

      // The edges of the ranges still make rows.
      EXPECT_TRUE(table.addLine(R"({"function":"f","thread":4294967295,"retval":-2147483648,)"
                                R"("params":[{"name":"d","value":{"attribute":4294967295,"value":2147483647}}]})"));
      ASSERT_EQ(table.rows().size(), 1u);
      // The accepted line has no time, results or success field, so leaving a field out does not
      // cost the row; only a wrong type or range does.
      EXPECT_EQ(table.rows()[0].thread, 4294967295u);
      EXPECT_EQ(table.rows()[0].returnValue, INT32_MIN);
      // The attribute is unsigned, so 4294967295 prints as 0xFFFFFFFF, while its value is signed
      // and ends at 2147483647.
      EXPECT_EQ(table.rows()[0].arguments, "d=0xFFFFFFFF=2147483647");
   }

   TEST(tSpyLogTable, KeepsTheCallsOfOneRun)
   {
      // The two run records split the log into three parts: calls before the first record belong
      // to run 0, those after it to run 1, and those after the second to run 2.
      const char* const log[] = {
         R"({"function":"before"})",
         R"({"run":{"process":"qvmonitor","pid":4242,"started":"2026-12-24T15:04:05.123456Z","version":"19.0.0"}})",
         R"({"function":"first"})",
         R"({"run":{"process":"hostdemo","pid":17,"started":"2026-12-24T15:05:00.000000Z","version":"19.0.0"}})",
         R"({"function":"second"})",
         R"({"function":"second"})",
      };
      // Run 2 keeps both of its identical calls, and run 3, which the log never reaches, gives an
      // empty table.
      const struct
      {
         uint32_t run;
         std::vector<std::string> functions;
      } cases[] = {{0, {"before"}}, {1, {"first"}}, {2, {"second", "second"}}, {3, {}}};
      for (const auto& c : cases)
      {
         tFilter filter;
         filter.run = c.run;
         tSpyLogTable table(filter);
         // True means that the line was understood, not that it made a row: run records and calls
         // the filter drops return true as well.
         for (const char* line : log) EXPECT_TRUE(table.addLine(line)) << line;
         std::vector<std::string> functions;
         for (const nSpyLogView::tRow& row : table.rows()) functions.push_back(row.function);
         EXPECT_EQ(functions, c.functions) << "run " << c.run;
         // Runs are counted whichever one the filter keeps, and dropped calls do not count as
         // skipped lines.
         EXPECT_EQ(table.runs(), 2u);
         EXPECT_EQ(table.skippedLines(), 0u);
      }
   }
}
