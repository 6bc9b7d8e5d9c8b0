// The monitor's output: one line per event, in aligned columns, written
// whole under a lock (callbacks arrive on the library's reader threads).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "qvsrvru/tStatus2.h"

namespace nQVMonitor
{
   class tConsole
   {
   public:
      explicit tConsole(size_t channelWidth) : _channelWidth(channelWidth < 7 ? 7 : channelWidth) {}

      void printHeader();
      void printValue(const std::string& channel, double value, const std::string& units);
      // The lines of a digital channel, one digit each, line 0 first.
      void printLines(const std::string& channel, const uint8_t* lines, uint32_t count);
      // A value change that carries an error, or a status-only notification.
      void printEvent(const std::string& channel, const std::string& what, const tStatus2& status);
      void printLine(const std::string& text);
      uint64_t valueLines() const;

   private:
      // "HH:MM:SS.mmm" of the local wall clock.
      static std::string timestamp();

      mutable std::mutex _mutex;
      const size_t _channelWidth;
      uint64_t _valueLines = 0;   // guarded by _mutex
   };

   // "code -200088: <description of the code> (qvsrvru, tTaskManager, line 228)".
   std::string describeStatus(const tStatus2& status);
}
