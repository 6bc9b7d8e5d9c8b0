/*
 * Turns a status into text by letting the library hand its description to a small receiver and
 * splitting that at line feeds. lines does this work; oneLine and printError lay out its entries
 * in two ways.
 */
#include "nStatusText.h"

#include <cstdio>

#include "nText.h"
#include "qvsrvru/version.h"

namespace nQVTool::nStatusText
{
   namespace
   {
      class tTextReceiver final : public nQVSRVR100::iTarvexItemAdder<const unsigned short*>
      {
      public:
         void add(const unsigned short* const& value, tStatus2&) override { text = nText::toUTF8(value); }
         std::string text;
      };
   }

   std::vector<std::string> lines(const tStatus2& status)
   {
      tTextReceiver receiver;
      nQVSRVR100::GetTarvexErrorDescription(status, receiver);
      std::vector<std::string> result;
      size_t start = 0;
      // The bound includes the size: after a trailing line feed start equals it, and substr there
      // gives an empty line, which is dropped.
      while (start <= receiver.text.size())
      {
         const size_t end = receiver.text.find('\n', start);
         const std::string line = receiver.text.substr(start, end == std::string::npos ? std::string::npos : end - start);
         if (!line.empty()) result.push_back(line);
         if (end == std::string::npos) break;
         start = end + 1;
      }
      // A description without text falls back to the bare code, so callers get at least one entry.
      if (result.empty()) result.push_back("code " + std::to_string(status.getCode()));
      return result;
   }

   std::string oneLine(const tStatus2& status)
   {
      std::string text;
      for (const std::string& line : lines(status))
      {
         if (!text.empty()) text += "; ";
         text += line;
      }
      return text;
   }

   void printError(const char* tool, const std::string& what, const tStatus2& status)
   {
      std::string text = std::string(tool) + ": " + what + ":\n";
      for (const std::string& line : lines(status)) text += "  " + line + "\n";
      std::fputs(text.c_str(), stderr);
   }
}
