/*
 * Gives the engine tests a small vocabulary over the framework's testing hooks: it resets state,
 * plants faults and answers questions about the journal. The queries scan the whole journal on
 * every call and keep no state here, so their answers cover what happened since the journal was
 * last cleared. A channel is matched through an entry's comma-separated channel list or through
 * the task that the framework reports for that channel.
 */
#include "nEngineJournal.h"

#include <cstdlib>

#include "qvsrvru/tarvex/nTarvexTesting.h"

namespace nQVTest::nEngineJournal
{
   namespace
   {
      namespace nT = nTarvex::nTesting;

      // Operation and action of the framework's journal.
      struct tName
      {
         const char* operation;
         // Null when the operation alone identifies the entry; count then skips the comparison of
         // actions.
         const char* action;
      };

      tName nameOf(tOperation operation)
      {
         switch (operation)
         {
            case tOperation::kCreateTask: return {"createTask", nullptr};
            case tOperation::kAddChannel: return {"addChannels", nullptr};
            case tOperation::kStart: return {"control", "start"};
            case tOperation::kStop: return {"control", "stop"};
            case tOperation::kVerify: return {"control", "verify"};
            case tOperation::kReserve: return {"control", "reserve"};
            case tOperation::kUnreserve: return {"control", "unreserve"};
            case tOperation::kClearTask: return {"destroyTask", nullptr};
            case tOperation::kRead: return {"read", nullptr};
            case tOperation::kWrite: return {"write", nullptr};
         }
         return {"", nullptr};
      }

      // Compares whole entries without trimming, so "ai1" is not found in "ai10,ai2". The last
      // entry has no comma after it and ends the loop through the break.
      bool listHolds(const std::string& list, const std::string& name)
      {
         size_t start = 0;
         while (start <= list.size())
         {
            const size_t end = list.find(',', start);
            const std::string entry = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (entry == name) return true;
            if (end == std::string::npos) break;
            start = end + 1;
         }
         return false;
      }
   }

   void resetFramework()
   {
      nT::resetAll();
   }

   void replaceSystemStore(const std::string& json)
   {
      nT::replaceSystemStore(json.c_str());
   }

   void clear()
   {
      nT::clearJournal();
   }

   // An empty channel counts the operation for all channels. Failed calls count too, since the
   // entry's code is not looked at.
   uint32_t count(tOperation operation, const std::string& channel)
   {
      const tName name = nameOf(operation);
      const std::string task = channel.empty() ? std::string() : nT::taskOfChannel(channel.c_str());
      uint32_t found = 0;
      for (const nT::tJournalEntry& entry : nT::journal())
      {
         if (entry.operation != name.operation) continue;
         if (name.action != nullptr && entry.action != name.action) continue;
         // With no known task only the channel list decides; otherwise an empty task name would
         // match entries that carry no task.
         if (!channel.empty() && !listHolds(entry.channels, channel) && (task.empty() || entry.task != task)) continue;
         ++found;
      }
      return found;
   }

   std::vector<std::string> addedChannels()
   {
      std::vector<std::string> channels;
      for (const nT::tJournalEntry& entry : nT::journal())
      {
         // Only successful adds are listed, each as the unsplit channel text of one call.
         if (entry.operation == "addChannels" && entry.code == 0) channels.push_back(entry.channels);
      }
      return channels;
   }

   std::vector<double> lastWrittenValues(const std::string& channel)
   {
      const std::string task = nT::taskOfChannel(channel.c_str());
      std::vector<double> values;
      for (const nT::tJournalEntry& entry : nT::journal())
      {
         if (entry.operation != "write" || (entry.task != task && !listHolds(entry.channels, channel))) continue;
         // Each later matching write discards the earlier values, so the last one wins, even if it
         // has none.
         values.clear();
         size_t start = 0;
         while (start < entry.values.size())
         {
            const size_t end = entry.values.find(',', start);
            // For the last value end is npos, and the huge count is cut at the end of the text:
            // "1.5,2" gives 1.5 and 2.
            values.push_back(std::strtod(entry.values.substr(start, end - start).c_str(), nullptr));
            if (end == std::string::npos) break;
            start = end + 1;
         }
      }
      return values;
   }

   void refuseChannelAtAdd(const std::string& channel, int32_t code)
   {
      nT::refuseChannel(channel.c_str(), nT::tFaultPoint::kAdd, code);
   }

   void failReads(const std::string& channel, uint32_t count, int32_t code)
   {
      nT::failReads(channel.c_str(), count, code);
   }

   void failNextStart(int32_t code)
   {
      nT::failNextStart(nullptr, code);
   }
}
