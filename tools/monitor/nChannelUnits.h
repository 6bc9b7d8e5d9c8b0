// Units of the store's channels, for display: the catalogue of the library
// carries names only, so the monitor asks the framework's configuration store
// for the channel specifications. Channels without units map to "".
#pragma once

#include <map>
#include <string>

namespace nQVMonitor::nChannelUnits
{
   // Channel name (UTF-8, as the catalogue gives it) to units; empty when the
   // store cannot be read.
   std::map<std::string, std::string> readFromSystemStore();
}
