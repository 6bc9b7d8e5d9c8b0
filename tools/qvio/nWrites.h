// Finding the channels the command line names, and the writes that read,
// write and watch make (watch and read take --write NAME=VALUE, so that one
// process writes an output and reads what it loops back to).
#pragma once

#include <string>
#include <vector>

#include "qvsrvru/tIOManager.h"
#include "tSession.h"

namespace nQVIO::nWrites
{
   // The written items stay while the session lasts: removing them would
   // drop the outputs from their tasks.
   using tWritten = std::vector<nQVSRVR100::tItemHandle>;

   // The catalogue's channel of that name. For a name the catalogue lacks,
   // the library's own reason (from adding it) is printed and null returned.
   const tChannel* findChannel(tSession& session, const std::string& name);

   // Parses and writes one value; prints what was written or why not.
   // Returns the exit code it deserves: 0, 1 when the library refused the
   // write, 2 when the value does not suit the channel (a bad argument).
   int writeOne(tSession& session, const tChannel& channel, const std::vector<std::string>& words, bool lines,
                tWritten& written);
   // NAME=VALUE each (the command line checked the form; VALUE's words are
   // separated by commas). Returns the worst exit code of the writes.
   int apply(tSession& session, const std::vector<std::string>& writes, tWritten& written);
}
