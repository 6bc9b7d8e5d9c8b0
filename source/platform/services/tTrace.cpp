/*
 * Builds a trace line in a buffer of the calling thread and hands it on whole. putPrefix starts
 * the line, putf adds to it, and endl delivers it to the sink, or to stderr when none is set. The
 * text is per thread, so a growing line needs no lock.
 */
#include "platform/services/tTrace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/services/tMutex.h"

namespace nPAL
{
   namespace
   {
      constexpr size_t kLineCapacity = 2048;
      thread_local char tLine[kLineCapacity];
      thread_local size_t tLength = 0;

      std::atomic<iTraceSink*> gSink{nullptr};
      tMutex gStandardErrorMutex;   // one line at a time on stderr

      void appendFormatted(const char* format, va_list arguments) noexcept
      {
         if (tLength >= kLineCapacity - 1) return;
         const int written = std::vsnprintf(tLine + tLength, kLineCapacity - tLength, format, arguments);
         // vsnprintf returns the length it wanted, not what it wrote: at tLength 2000 a text of
         // 100 characters is cut to 47, and the clamp gives 2047 instead of 2100.
         if (written > 0) tLength = std::min(tLength + static_cast<size_t>(written), kLineCapacity - 1);
      }

      void append(const char* format, ...) noexcept
      {
         va_list arguments;
         va_start(arguments, format);
         appendFormatted(format, arguments);
         va_end(arguments);
      }
   }

   tTrace& tTrace::getInstance() noexcept
   {
      static tTrace instance;
      return instance;
   }

   tTrace& tTrace::putPrefix(const char* component, const char* sourceFile, int32_t line) noexcept
   {
      tLength = 0;
      tLine[0] = '\0';
      append("[%s %s:%d] ", component != nullptr ? component : "", sourceFile != nullptr ? sourceFile : "",
             static_cast<int>(line));
      return *this;
   }

   tTrace& tTrace::putf(const char* format, ...) noexcept
   {
      va_list arguments;
      va_start(arguments, format);
      appendFormatted(format, arguments);
      va_end(arguments);
      return *this;
   }

   void tTrace::endl() noexcept
   {
      tLine[tLength] = '\0';
      if (iTraceSink* sink = gSink.load(std::memory_order_acquire); sink != nullptr)
      {
         // Called without a lock, so several threads may be in writeLine at once.
         sink->writeLine(tLine);
      }
      else
      {
         tMutexGuard guard(gStandardErrorMutex);
         std::fprintf(stderr, "%s\n", tLine);
      }
      tLength = 0;
      tLine[0] = '\0';
   }

   void tTrace::setSink(iTraceSink* sink) noexcept
   {
      // Does not wait for an endl that has already loaded the old sink, so that sink must stay
      // alive until such calls are over.
      gSink.store(sink, std::memory_order_release);
   }
}
