/*
 * Builds the list of channels from the library's catalogue and gives their types names for
 * display. read passes GetZEBItems three collectors that share one vector: the names create the
 * rows, and the two columns fill in the channel type and data type by position. The units are then
 * joined on from the framework's store by channel name. find hands out pointers into that vector,
 * so they hold only until the next read.
 */
#include "tCatalogue.h"

#include <map>

#include "nChannelTypes.h"
#include "nText.h"
#include "qvsrvru/tarvex/tStorageSession.h"

namespace nQVIO
{
   namespace
   {
      // Collects the three parallel lists of GetZEBItems.
      struct tNames final : nQVSRVR100::iTarvexItemAdder<const unsigned short*>
      {
         explicit tNames(std::vector<tChannel>& c) : channels(c) {}
         void add(const unsigned short* const& value, tStatus2&) override
         {
            // Type and data type keep their defaults until the columns reach this row. The UTF-16
            // name is made from the UTF-8 one, so both forms come from the same text.
            tChannel channel;
            channel.displayName = nQVTool::nText::toUTF8(value);
            channel.name = nQVTool::nText::toUTF16(channel.displayName);
            channels.push_back(channel);
         }
         std::vector<tChannel>& channels;
      };

      template <class T, T tChannel::*field>
      struct tColumn final : nQVSRVR100::iTarvexItemAdder<T>
      {
         // Each column counts its own position, so the third type delivered goes to channels[2]. A
         // row must exist before its value arrives: a value without a row is dropped and the
         // position does not advance.
         explicit tColumn(std::vector<tChannel>& c) : channels(c) {}
         void add(const T& value, tStatus2&) override
         {
            if (next < channels.size()) channels[next++].*field = value;
         }
         std::vector<tChannel>& channels;
         size_t next = 0;
      };

      // The catalogue carries names only; the units come from the channel
      // specifications of the framework's store. A courtesy: without them
      // values print without units.
      std::map<std::string, std::string> unitsOfTheStore()
      {
         std::map<std::string, std::string> units;
         try
         {
            tStatus2 status;
            nTarvex::iStorageSession* session =
               nTarvex::tStorageSessionBuilderAndBroker::getSession(nTarvex::tURL(), status);
            // Without a session the map is empty, and the catalogue is used without units.
            if (session == nullptr || status.isFatal()) return units;
            {
               // The inner block ends the reader's life, and with it its lock, before the session
               // it works on is released.
               nTarvex::tChannelSpecificationVector specifications;
               nTarvex::tStorageSessionSpecReaderWithLock reader(session, status);
               reader.appendAllChannelSpecifications(specifications, status);
               for (const nTarvex::tChannelSpecification& specification : specifications)
               {
                  // Keyed by the UTF-8 name, the form displayName has, so that read can match the
                  // two. If a name occurs twice, the later units replace the earlier.
                  units[specification.getNameRef().toUTF8()] = specification.getUnitsRef().toUTF8();
               }
            }
            tStatus2 releaseStatus;
            nTarvex::tStorageSessionBuilderAndBroker::releaseSession(session, releaseStatus);
         }
         catch (const std::bad_alloc&)
         {
         }
         return units;
      }
   }

   void tCatalogue::read(nQVSRVR100::tIOManager& manager, tStatus2& status)
   {
      // The collectors only append and count from 0, so rows from an earlier read must go first or
      // the new types would land in them.
      _channels.clear();
      tNames names(_channels);
      tColumn<nQVSRVR100::tChannelType, &tChannel::type> types(_channels);
      tColumn<nQVSRVR100::tItemDataType, &tChannel::dataType> dataTypes(_channels);
      manager.GetZEBItems(names, types, dataTypes, status);
      // Any rows collected before the failure stay in the list, without units, so the caller has
      // to check the status.
      if (status.isFatal()) return;
      const std::map<std::string, std::string> units = unitsOfTheStore();
      for (tChannel& channel : _channels)
      {
         const auto found = units.find(channel.displayName);
         if (found != units.end()) channel.units = found->second;
      }
   }

   const tChannel* tCatalogue::find(const std::string& displayName) const
   {
      // An exact comparison, including case; the first match is returned.
      for (const tChannel& channel : _channels)
      {
         if (channel.displayName == displayName) return &channel;
      }
      return nullptr;
   }

   const char* channelTypeText(nQVSRVR100::tChannelType type)
   {
      return nQVTools::channelTypeName(type);
   }

   const char* channelTypeKey(nQVSRVR100::tChannelType type)
   {
      // These keys go into the JSON output of qvio list, so changing one changes what its
      // consumers see. A type without a case gives "other".
      switch (type)
      {
         case kAnalogInput: return "analogInput";
         case kAnalogOutput: return "analogOutput";
         case kCounterInput: return "counterInput";
         case kCounterOutput: return "counterOutput";
         case kDigitalInput: return "digitalInput";
         case kDigitalOutput: return "digitalOutput";
         default: return "other";
      }
   }

   const char* dataTypeKey(nQVSRVR100::tItemDataType type)
   {
      // The longest key, PulseFrequencyF64, has 17 characters, which is the width of the DATA TYPE
      // column in the table; a longer one would need a wider column.
      switch (type)
      {
         case nQVSRVR100::kItemDataTypeF64: return "F64";
         case nQVSRVR100::kItemDataTypeBool: return "Bool";
         case nQVSRVR100::kItemDataType1DU8: return "1DU8";
         case nQVSRVR100::kItemDataType1DBool: return "1DBool";
         case nQVSRVR100::kItemDataTypePulseTimeF64: return "PulseTimeF64";
         case nQVSRVR100::kItemDataTypePulseFrequencyF64: return "PulseFrequencyF64";
         case nQVSRVR100::kItemDataType1DU32: return "1DU32";
         case nQVSRVR100::kItemDataTypeStatusOnly: return "StatusOnly";
         default: return "?";
      }
   }

   bool isOutput(nQVSRVR100::tChannelType type)
   {
      return type == kAnalogOutput || type == kCounterOutput || type == kDigitalOutput;
   }
}
