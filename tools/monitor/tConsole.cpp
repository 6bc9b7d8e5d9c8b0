/*
 * Builds complete text lines and writes them to stdout under one mutex, so output from several
 * threads does not mix within a line. Value lines and digital lines share a layout of timestamp,
 * padded channel name and a 12-character right-aligned column, and both raise the counter that
 * valueLines() reads. Events and plain lines leave the counter alone. The mutex is not recursive,
 * so code that holds it must not call another printing method or valueLines().
 */
#include "tConsole.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "nText.h"
#include "qvsrvru/tarvex/nTarvexDiagnostics.h"

namespace nQVMonitor
{
   // The text grows in steps: the bare code, then its description if one is known, then the origin
   // in parentheses if the status carries a description object.
   std::string describeStatus(const tStatus2& status)
   {
      std::string text = "code " + std::to_string(status.getCode());
      const char* description = nTarvex::describeCode(status.getCode());
      if (description != nullptr && description[0] != '\0') text += ": " + std::string(description);
      if (status.getDescriptionObject() != nullptr)
      {
         text += " (";
         text += status.getComponent();
         text += ", ";
         text += status.getSourceFile();
         text += ", line " + std::to_string(status.getLine()) + ")";
      }
      return text;
   }

   // Called with _mutex held: std::localtime shares its result between calls.
   std::string tConsole::timestamp()
   {
      // One clock reading feeds both the seconds and the milliseconds, so the two parts belong to
      // the same instant.
      const auto now = std::chrono::system_clock::now();
      const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
      const auto milliseconds =
         std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
      // A null result prints as 00:00:00 with the real milliseconds instead of being dereferenced.
      const std::tm* local = std::localtime(&seconds);
      char text[32];
      std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local != nullptr ? local->tm_hour : 0,
                    local != nullptr ? local->tm_min : 0, local != nullptr ? local->tm_sec : 0,
                    static_cast<int>(milliseconds));
      return text;
   }

   void tConsole::printHeader()
   {
      // 12 is the length of "HH:MM:SS.mmm", and "       VALUE" is 12 characters too, so the title
      // ends where the numbers end. No lock is taken here because printLine() takes it.
      printLine(nText::padRight("TIME", 12) + "  " + nText::padRight("CHANNEL", _channelWidth) + "  " + "       VALUE");
   }

   void tConsole::printValue(const std::string& channel, double value, const std::string& units)
   {
      char number[64];
      // NaN has its own branch because printf's spelling of it differs between C libraries. An
      // ordinary 2.5 becomes "    2.500000".
      if (std::isnan(value)) std::snprintf(number, sizeof number, "%12s", "NaN");
      else std::snprintf(number, sizeof number, "%12.6f", value);
      // Locked before the timestamp is made, both for std::localtime and so that lines come out in
      // the order of their stamps.
      std::lock_guard<std::mutex> guard(_mutex);
      std::string line = timestamp() + "  " + nText::padRight(channel, _channelWidth) + "  " + number;
      if (!units.empty()) line += " " + units;
      std::fprintf(stdout, "%s\n", line.c_str());
      std::fflush(stdout);
      ++_valueLines;
   }

   void tConsole::printLines(const std::string& channel, const uint8_t* lines, uint32_t count)
   {
      std::string digits;
      // Lines {1, 0, 1, 1} become "1011", which the format below pads on the left to 12
      // characters.
      for (uint32_t line = 0; line < count; ++line) digits += lines[line] != 0 ? '1' : '0';
      char column[80];
      std::snprintf(column, sizeof column, "%12s", digits.c_str());
      std::lock_guard<std::mutex> guard(_mutex);
      const std::string text = timestamp() + "  " + nText::padRight(channel, _channelWidth) + "  " + column;
      std::fprintf(stdout, "%s\n", text.c_str());
      std::fflush(stdout);
      ++_valueLines;
   }

   void tConsole::printEvent(const std::string& channel, const std::string& what, const tStatus2& status)
   {
      // Built before the lock is taken, since it touches no member and would otherwise hold up
      // other threads.
      const std::string details = describeStatus(status);
      std::lock_guard<std::mutex> guard(_mutex);
      std::fprintf(stdout, "%s  %s  %s: %s\n", timestamp().c_str(), nText::padRight(channel, _channelWidth).c_str(),
                   what.c_str(), details.c_str());
      std::fflush(stdout);
   }

   void tConsole::printLine(const std::string& text)
   {
      std::lock_guard<std::mutex> guard(_mutex);
      std::fprintf(stdout, "%s\n", text.c_str());
      std::fflush(stdout);
   }

   uint64_t tConsole::valueLines() const
   {
      // Reading needs the lock as well, because printing threads may be raising the counter; the
      // mutex is mutable so that this const method can take it.
      std::lock_guard<std::mutex> guard(_mutex);
      return _valueLines;
   }
}
