// Records as many calls as it is told into the capture log it is given, then
// ends normally at once: the test that runs it counts the lines.
#include <cstdlib>

#include "platform/spy/include/qvSpyLog.h"
#include "qvsrvru/tarvex/nTarvexSettings.h"

int main(int argc, char** argv)
{
   if (argc != 3) return 2;
   nTarvex::nSettings::setCaptureLogPath(argv[1]);
   const int calls = std::atoi(argv[2]);
   for (int32_t i = 0; i < calls; ++i)
   {
      uint32_t cookie = QvSpyGetCookie(5, 0, 1, "exitWriter");
      QvSpySetParamElementSize_generic(cookie, 0, &i, 4, 4, "mark", kQvSpyTypeSigned);
      QvSpyEndReturns(&cookie, 1);
   }
   return 0;
}
