// What the consumers share: counting failed checks, names as the facade
// takes them, and the report at the end.
#pragma once

#include <cstdio>
#include <cstring>
#include <vector>

#include <qvsrvru/tStatus2.h>

namespace nConsumerCheck
{
   inline int gFailures = 0;

   inline void check(bool condition, const char* what, const tStatus2& status = tStatus2())
   {
      if (condition) return;
      ++gFailures;
      std::printf("FAILED: %s (%s)\n", what, status.toString().c_str());
   }

   // The terminated 16-bit units of an ASCII name.
   inline std::vector<unsigned short> units(const char* text)
   {
      std::vector<unsigned short> result(text, text + std::strlen(text));
      result.push_back(0);
      return result;
   }

   // Prints the outcome; the program's exit status.
   inline int report(const char* program)
   {
      std::printf("%s %s: %d failure%s\n", program, gFailures == 0 ? "done" : "FAILED", gFailures,
                  gFailures == 1 ? "" : "s");
      return gFailures == 0 ? 0 : 1;
   }
}
