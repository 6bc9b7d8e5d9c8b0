// The channels a host can add: the library's catalogue of the system
// configuration store (names, channel types, data types), with the units the
// store gives each channel.
#pragma once

#include <string>
#include <vector>

#include "qvsrvru/tIOManager.h"

namespace nQVIO
{
   struct tChannel
   {
      std::u16string name;
      std::string displayName;   // UTF-8
      nQVSRVR100::tChannelType type = 0;
      nQVSRVR100::tItemDataType dataType = nQVSRVR100::kItemDataTypeF64;
      std::string units;         // "" when the store gives none
   };

   enum : nQVSRVR100::tChannelType
   {
      kAnalogInput = 10100,
      kAnalogOutput = 10102,
      kCounterInput = 10131,
      kCounterOutput = 10132,
      kDigitalInput = 10151,
      kDigitalOutput = 10153,
   };

   class tCatalogue
   {
   public:
      void read(nQVSRVR100::tIOManager& manager, tStatus2& status);
      const std::vector<tChannel>& channels() const { return _channels; }
      // The channel of this name (exactly as the store spells it), or null.
      const tChannel* find(const std::string& displayName) const;

   private:
      std::vector<tChannel> _channels;
   };

   // "analog input", ... for tables; "analogInput", ... for JSON (the store's words).
   const char* channelTypeText(nQVSRVR100::tChannelType type);
   const char* channelTypeKey(nQVSRVR100::tChannelType type);
   // "F64", "1DU8", "PulseFrequencyF64", ...
   const char* dataTypeKey(nQVSRVR100::tItemDataType type);
   bool isOutput(nQVSRVR100::tChannelType type);
}
