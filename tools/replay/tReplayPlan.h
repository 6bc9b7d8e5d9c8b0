// tReplayPlan: what the host of a recorded session did, read back from the
// driver calls of its log, so that a replay can do it again: the items it
// added (each channel in the order of its first addition), its writes, the
// read-backs of digital outputs and the catalogue listings. Each action has
// an anchor, the first recorded call it causes; the replay performs the
// action once the calls before its anchor have been answered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qvsrvru/tIOManager.h"
#include "qvsrvru/tarvex/nTarvexReplay.h"

namespace nQVReplay
{
   enum class tActionKind
   {
      kListCatalogue,   // GetZEBItems: the catalogue's channels, each asked about on a task of its own
      kAddItem,
      kWrite,
      kReadBack,        // a read of a digital output item
   };

   struct tAction
   {
      tActionKind kind = tActionKind::kAddItem;
      int32_t task = -1;            // the anchor: a recorded task, or -1 for the creations
      uint32_t position = 0;        // the anchor's place in that queue
      uint32_t seq = 0;             // the anchor's seq
      std::string channel;
      nQVSRVR100::tItemDataType dataType = nQVSRVR100::kItemDataTypeF64;
      std::vector<double> values;   // writes, as the item takes them
   };

   class tReplayPlan
   {
   public:
      tReplayPlan(std::vector<nTarvex::nReplay::tCall> calls, std::vector<nTarvex::nReplay::tChannel> channels);

      const std::vector<tAction>& actions() const noexcept { return _actions; }
      // The data type an item of the channel is added with.
      nQVSRVR100::tItemDataType dataTypeOf(const std::string& channel) const;
      // Whether the calls left (from the positions the replay has reached)
      // are only those a release of the library makes: each task's last
      // stop and clearing.
      bool onlyReleaseLeft(const std::vector<uint32_t>& nextPositions, uint32_t nextCreation) const;
      size_t taskCount() const noexcept { return _tasks.size(); }

   private:
      void planTask(size_t task);
      bool isCatalogueProbe(size_t task) const;
      tAction anchorOfAddition(size_t task, uint32_t position) const;
      void planWrite(const nTarvex::nReplay::tCall& call);

      std::vector<nTarvex::nReplay::tCall> _calls;
      std::vector<nTarvex::nReplay::tChannel> _channels;
      std::vector<std::vector<size_t>> _tasks;   // per recorded task: its calls (indices), in order
      std::vector<size_t> _creations;            // creation calls, in order
      std::vector<std::string> _added;           // channels an action adds already
      // Per digital output task: the lines each channel holds, as the
      // writes left them, to tell which item a write was for.
      std::vector<std::vector<std::vector<uint8_t>>> _lines;
      std::vector<tAction> _actions;
   };
}
