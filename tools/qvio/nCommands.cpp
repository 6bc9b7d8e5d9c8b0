/*
 * Runs the list, read, write and describe subcommands. The first three open a session on the
 * store, look channels up in its catalogue and close the session explicitly, since a failed close
 * also makes the command fail. Writes go through nWrites; values are read and formatted through
 * nChannelIO. In read, a problem with one channel does not stop the others: it is remembered and
 * merged into the exit code with max, so the worst outcome wins.
 */
#include "nCommands.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

#include "nChannelIO.h"
#include "nStatusText.h"
#include "nText.h"
#include "tSession.h"
#include "nWrites.h"

namespace nQVIO::nCommands
{
   namespace
   {
      void printTable(const tCatalogue& catalogue)
      {
         using nQVTool::nText::padRight;
         // Starts at the length of the heading NAME, so the heading fits even when the names are
         // shorter or the catalogue is empty.
         size_t nameWidth = 4;
         for (const tChannel& channel : catalogue.channels())
         {
            nameWidth = std::max(nameWidth, nQVTool::nText::displayWidth(channel.displayName));
         }
         std::printf("%s  %-14s  %-17s  %s\n", padRight("NAME", nameWidth).c_str(), "TYPE", "DATA TYPE", "UNITS");
         for (const tChannel& channel : catalogue.channels())
         {
            // Units may be empty, which would leave padding at the end of the row, so trailing
            // spaces are stripped. The loop needs no check for an empty row, because dataTypeKey
            // returns at least "?".
            std::string row = padRight(channel.displayName, nameWidth) + "  " + padRight(channelTypeText(channel.type), 14) +
                           "  " + padRight(dataTypeKey(channel.dataType), 17) + "  " + channel.units;
         while (row.back() == ' ') row.pop_back();
         std::printf("%s\n", row.c_str());
         }
      }

      void printJSON(const tCatalogue& catalogue)
      {
         // An explicit array, because a default-constructed json value is null and an empty
         // catalogue would then print null instead of [].
         nlohmann::json channels = nlohmann::json::array();
         for (const tChannel& channel : catalogue.channels())
         {
            channels.push_back({{"name", channel.displayName},
                                {"type", channelTypeKey(channel.type)},
                                {"dataType", dataTypeKey(channel.dataType)},
                                {"units", channel.units}});
         }
         std::printf("%s\n", channels.dump(2).c_str());
      }
   }

   int list(const std::string& store, bool json)
   {
      tSession session(store);
      if (!session.open()) return kExitFailed;
      if (json) printJSON(session.catalogue());
      else printTable(session.catalogue());
      return session.close() ? 0 : kExitFailed;
   }

   int read(const std::string& store, const tReadOptions& options)
   {
      tSession session(store);
      if (!session.open()) return kExitFailed;
      nWrites::tWritten written;
      // A failed write does not prevent the reads; its code is kept for the return value. The
      // handles in written stay in scope until after the session is closed.
      int exitCode = nWrites::apply(session, options.writes, written);
      bool failed = false;

      // Every channel is added first, so that they join their tasks at the
      // same batch; then each is read.
      std::vector<const tChannel*> channels;
      std::vector<nQVSRVR100::tItemHandle> handles;
      // A name that cannot be found or added is skipped. The two lists grow together, so
      // channels[i] and handles[i] belong to the same channel whatever was skipped.
      for (const std::string& name : options.channels)
      {
         const tChannel* channel = nWrites::findChannel(session, name);
         if (channel == nullptr)
         {
            failed = true;
            continue;
         }
         tStatus2 status;
         nQVSRVR100::tItemHandle handle;
         nChannelIO::add(session.manager(), *channel, handle, nullptr, status);
         if (status.isFatal())
         {
            nQVTool::nStatusText::printError("qvio", "cannot add \"" + name + "\"", status);
            failed = true;
            continue;
         }
         channels.push_back(channel);
         handles.push_back(handle);
      }
      for (size_t index = 0; index < channels.size(); ++index)
      {
         tStatus2 status;
         nChannelIO::tValue value;
         nChannelIO::read(session.manager(), *channels[index], handles[index], options.timeout, value, status);
         // Stricter than the check after add: a nonzero code that is not fatal also gives an error
         // line instead of a value.
         if (status.getCode() != 0)
         {
            nQVTool::nStatusText::printError("qvio", "cannot read \"" + channels[index]->displayName + "\"", status);
            failed = true;
            continue;
         }
         std::printf("%s: %s\n", channels[index]->displayName.c_str(), nChannelIO::format(*channels[index], value).c_str());
      }
      if (!session.close()) failed = true;
      // The larger code wins: a write with an unsuitable value (2) together with a failed read (1)
      // exits with 2.
      return std::max(exitCode, failed ? kExitFailed : 0);
   }

   int write(const std::string& store, const std::string& name, const std::vector<std::string>& values, bool lines)
   {
      tSession session(store);
      if (!session.open()) return kExitFailed;
      // Stays at failure when the channel is not found; findChannel has then already printed why.
      int exitCode = kExitFailed;
      nWrites::tWritten written;
      if (const tChannel* channel = nWrites::findChannel(session, name); channel != nullptr)
      {
         exitCode = nWrites::writeOne(session, *channel, values, lines, written);
      }
      if (!session.close()) exitCode = std::max(exitCode, kExitFailed);
      return exitCode;
   }

   int describe(const std::vector<int32_t>& codes)
   {
      for (const int32_t code : codes)
      {
         // A status of the code alone; the place it names is this tool's,
         // which says nothing, so it is left out.
         tStatus2 status;
         status.setCode(code, "qvio", "describe", 0);
         for (const std::string& line : nQVTool::nStatusText::lines(status))
         {
            // Searching backwards from position 0 can match only at the start of the line, so this
            // is a prefix test.
            if (line.rfind("Recorded by:", 0) != 0) std::printf("%s\n", line.c_str());
         }
      }
      return 0;
   }
}
