// The engine tests' view of the driver framework's test control: its journal
// of driver operations and its fault injection, reduced to what the tests ask.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nQVTest::nEngineJournal
{
   enum class tOperation
   {
      kCreateTask,
      kAddChannel,
      kStart,
      kStop,
      kVerify,
      kReserve,
      kUnreserve,
      kClearTask,
      kRead,
      kWrite,
   };

   // Everything back to the framework's defaults (faults, journal, store).
   void resetFramework();
   // Makes the JSON text the system store (with a new change number).
   void replaceSystemStore(const std::string& json);

   void clear();
   // Operations journalled since the last clear; with a channel name, only
   // those on tasks holding that channel (adds: of that channel).
   uint32_t count(tOperation operation, const std::string& channel = "");
   // Channels added since the last clear, in order.
   std::vector<std::string> addedChannels();
   // The values of the last write to the task holding the channel.
   std::vector<double> lastWrittenValues(const std::string& channel);

   // Faults.
   void refuseChannelAtAdd(const std::string& channel, int32_t code);
   void failReads(const std::string& channel, uint32_t count, int32_t code);
   void failNextStart(int32_t code);
}
