/*
 * Prints the output of a running watch, with one fprintf and a flush for each line while the mutex
 * is held, so that lines from different threads do not mix. The header goes through printLine.
 * Values and events first look at the closed flag, which close sets under the same lock, so
 * neither can follow the closing line.
 */
#include "tConsole.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "nStatusText.h"
#include "nText.h"

namespace nQVIO
{
   std::string tConsole::timestamp() const
   {
      const auto now = std::chrono::system_clock::now();
      const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
      // The remainder is the part within the second: 61234 ms gives 234.
      const auto milliseconds =
         std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
      const std::tm* local = std::localtime(&seconds);
      char text[32];
      // A null result of localtime prints as 00:00:00 plus the milliseconds.
      std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local != nullptr ? local->tm_hour : 0,
                    local != nullptr ? local->tm_min : 0, local != nullptr ? local->tm_sec : 0,
                    static_cast<int>(milliseconds));
      return text;
   }

   void tConsole::printHeader()
   {
      // Takes no lock itself, because printLine does. 12 is the width of "HH:MM:SS.mmm".
      printLine(nQVTool::nText::padRight("TIME", 12) + "  " + nQVTool::nText::padRight("CHANNEL", _channelWidth) + "  " + "VALUE");
   }

   void tConsole::printValue(const std::string& channel, const std::string& value)
   {
      nPAL::tMutexGuard guard(_mutex);
      if (_closed) return;
      const std::string line = timestamp() + "  " + nQVTool::nText::padRight(channel, _channelWidth) + "  " + value;
      std::fprintf(stdout, "%s\n", line.c_str());
      std::fflush(stdout);
      // Counts printed values only; events and dropped values leave it alone.
      ++_valueLines;
   }

   void tConsole::printEvent(const std::string& channel, const std::string& what, const tStatus2& status)
   {
      // Built before the lock is taken, to hold it briefly.
      const std::string details = nQVTool::nStatusText::oneLine(status);
      nPAL::tMutexGuard guard(_mutex);
      if (_closed) return;
      std::fprintf(stdout, "%s  %s  %s: %s\n", timestamp().c_str(), nQVTool::nText::padRight(channel, _channelWidth).c_str(),
                   what.c_str(), details.c_str());
      std::fflush(stdout);
   }

   void tConsole::printLine(const std::string& text)
   {
      nPAL::tMutexGuard guard(_mutex);
      std::fprintf(stdout, "%s\n", text.c_str());
      std::fflush(stdout);
   }

   void tConsole::close(const std::string& text)
   {
      nPAL::tMutexGuard guard(_mutex);
      std::fprintf(stdout, "%s\n", text.c_str());
      std::fflush(stdout);
      _closed = true;
   }

   uint64_t tConsole::valueLines() const
   {
      nPAL::tMutexGuard guard(_mutex);
      return _valueLines;
   }
}
