// The capture log viewer's reader: every line of the input as a log line,
// under a filter of one run, and the table rendered.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tSpyLogTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   nSpyLogView::tFilter filter;
   if (size > 0 && data[0] % 2 == 0) filter.run = data[0] / 2 % 4;
   filter.failedOnly = size > 1 && data[1] % 3 == 0;
   nSpyLogView::tSpyLogTable table(filter, size > 2 ? data[2] % 80 : 60);
   const std::string text(reinterpret_cast<const char*>(data), size);
   size_t start = 0;
   while (start <= text.size())
   {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      table.addLine(text.substr(start, end - start));
      start = end + 1;
   }
   table.render();
   return 0;
}
