// tTrace: the platform's diagnostic trace. A line is built on the calling
// thread with putPrefix and putf and handed to the trace sink by endl, as one
// piece, so lines of different threads never mix. The sink is standard error
// unless a test or a host installs another.
#pragma once

#include <cstdint>

#include "qvsrvru/qvPlatformExport.h"

namespace nPAL
{
   class iTraceSink
   {
   public:
      virtual ~iTraceSink() = default;
      // One complete line, without its line feed.
      virtual void writeLine(const char* line) noexcept = 0;
   };

   class QVPAL_API tTrace
   {
   public:
      static tTrace& getInstance() noexcept;

      // Starts the calling thread's line with "[component file:line] ".
      tTrace& putPrefix(const char* component, const char* sourceFile, int32_t line) noexcept;
      // Appends printf-style text to the calling thread's line.
      tTrace& putf(const char* format, ...) noexcept
#if defined(__GNUC__)
         __attribute__((format(printf, 2, 3)))
#endif
         ;
      // Hands the line to the sink and starts an empty one.
      void endl() noexcept;

      // Installs a sink (null: standard error). The sink must outlive its use.
      static void setSink(iTraceSink* sink) noexcept;
   };
}
