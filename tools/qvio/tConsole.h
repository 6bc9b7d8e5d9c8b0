// What "qvio watch" prints: one line per event, in aligned columns, written
// whole under a lock (callbacks arrive on the library's reader threads).
#pragma once

#include <cstdint>
#include <string>

#include "platform/services/tMutex.h"
#include "qvsrvru/tStatus2.h"

namespace nQVIO
{
   class tConsole
   {
   public:
      explicit tConsole(size_t channelWidth) : _channelWidth(channelWidth < 7 ? 7 : channelWidth) {}

      void printHeader() QV_EXCLUDES(_mutex);
      // A changed value, as nChannelIO formats it.
      void printValue(const std::string& channel, const std::string& value) QV_EXCLUDES(_mutex);
      // A value change that carries an error, or a status-only notification.
      void printEvent(const std::string& channel, const std::string& what, const tStatus2& status)
         QV_EXCLUDES(_mutex);
      void printLine(const std::string& text) QV_EXCLUDES(_mutex);
      uint64_t valueLines() const QV_EXCLUDES(_mutex);
      // Prints the closing line; events that arrive later (the library ends
      // its readers only when the instance is released) are not printed.
      void close(const std::string& text) QV_EXCLUDES(_mutex);

   private:
      // "HH:MM:SS.mmm" of the local wall clock; under the lock, because
      // std::localtime shares its result between calls.
      std::string timestamp() const QV_REQUIRES(_mutex);

      mutable nPAL::tMutex _mutex;
      const size_t _channelWidth;
      uint64_t _valueLines QV_GUARDED_BY(_mutex) = 0;
      bool _closed QV_GUARDED_BY(_mutex) = false;
   };
}
