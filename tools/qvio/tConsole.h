// What "qvio watch" prints: one line per event, in aligned columns, written
// whole under a lock (callbacks arrive on the library's reader threads).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "qvsrvru/tStatus2.h"

namespace nQVIO
{
   class tConsole
   {
   public:
      explicit tConsole(size_t channelWidth) : _channelWidth(channelWidth < 7 ? 7 : channelWidth) {}

      void printHeader();
      // A changed value, as nChannelIO formats it.
      void printValue(const std::string& channel, const std::string& value);
      // A value change that carries an error, or a status-only notification.
      void printEvent(const std::string& channel, const std::string& what, const tStatus2& status);
      void printLine(const std::string& text);
      uint64_t valueLines() const;
      // Prints the closing line; events that arrive later (the library ends
      // its readers only when the instance is released) are not printed.
      void close(const std::string& text);

   private:
      // "HH:MM:SS.mmm" of the local wall clock.
      static std::string timestamp();

      mutable std::mutex _mutex;
      const size_t _channelWidth;
      uint64_t _valueLines = 0;   // guarded by _mutex
      bool _closed = false;       // guarded by _mutex
   };
}
