/*
 * Looks up the channels named on the command line and carries out writes to them. apply splits
 * each NAME=VALUE, findChannel resolves the name, and writeOne parses the words, writes them and
 * prints what the channel then holds. The handle of each successful write is appended to the
 * caller's list, which has to be kept until the session ends.
 */
#include "nWrites.h"

#include <algorithm>
#include <cstdio>

#include "nChannelIO.h"
#include "nCommandLine.h"
#include "nCommands.h"
#include "nStatusText.h"
#include "nText.h"

namespace nQVIO::nWrites
{
   using nCommands::kExitFailed;

   const tChannel* findChannel(tSession& session, const std::string& name)
   {
      if (const tChannel* channel = session.catalogue().find(name); channel != nullptr) return channel;
      tStatus2 status;
      nQVSRVR100::tItemHandle probe;
      const std::u16string wide = nQVTool::nText::toUTF16(name);
      // The name is unknown already; adding it serves only to obtain the library's reason. If the
      // library accepts it after all, the probe is removed again and the name is still refused,
      // because there is no catalogue entry to return.
      session.manager().AddItem(nQVTool::nText::units(wide), nQVSRVR100::kItemDataTypeF64, probe, nullptr, status);
      if (status.isFatal())
      {
         nQVTool::nStatusText::printError("qvio", "cannot add \"" + name + "\"", status);
         return nullptr;
      }
      tStatus2 removeStatus;
      session.manager().RemoveItem(probe, nullptr, removeStatus);
      std::fprintf(stderr, "qvio: \"%s\" is not in the catalogue of the system configuration store (qvio list)\n",
                   name.c_str());
      return nullptr;
   }

   int writeOne(tSession& session, const tChannel& channel, const std::vector<std::string>& words, bool lines,
                tWritten& written)
   {
      // Parsing comes first, so a value that does not suit the channel is refused before the
      // library is touched.
      nChannelIO::tValue value;
      std::string problem;
      if (!nChannelIO::parseWrite(channel, words, lines, value, problem))
      {
         std::fprintf(stderr, "qvio: %s\n", problem.c_str());
         return nQVTool::nCommandLine::kExitUsage;
      }
      tStatus2 status;
      nQVSRVR100::tItemHandle handle;
      nChannelIO::write(session.manager(), channel, value, handle, status);
      if (status.isFatal())
      {
         nQVTool::nStatusText::printError("qvio", "cannot write \"" + channel.displayName + "\"", status);
         return kExitFailed;
      }
      // Kept before the read-back, so that the item stays even if that read fails.
      written.push_back(handle);
      // What the channel holds now, read back through the item.
      nChannelIO::tValue now;
      tStatus2 readStatus;
      // A timeout of 0, so the read-back does not wait for the channel. If it fails, the value
      // that was asked for is printed instead, and the write still counts as successful.
      nChannelIO::read(session.manager(), channel, handle, 0.0, now, readStatus);
      std::printf("%s: %s (written)\n", channel.displayName.c_str(),
                  nChannelIO::format(channel, readStatus.isFatal() ? value : now).c_str());
      return 0;
   }

   int apply(tSession& session, const std::vector<std::string>& writes, tWritten& written)
   {
      int worst = 0;
      for (const std::string& write : writes)
      {
         // Splits at the last equals sign, so a name may contain one: "a=b=3" writes 3 to "a=b".
         // The sign must be present; without it both parts would be the whole text.
         const size_t equals = write.rfind('=');
         const tChannel* channel = findChannel(session, write.substr(0, equals));
         const int result = channel == nullptr
                               ? kExitFailed
                               : writeOne(session, *channel, nChannelIO::splitValue(write.substr(equals + 1)), false,
                                          written);
         // A failure does not stop the later writes; a bad value (2) outranks a refused write (1).
         worst = std::max(worst, result);
      }
      return worst;
   }
}
