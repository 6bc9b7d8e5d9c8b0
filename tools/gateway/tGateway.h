// tGateway: the channels of the library on the broker.
//
// The gateway's own thread (the one that calls run) does everything that
// touches items: it reads the catalogues of the system store and of the
// loaded projects, adds the wanted channels with a callback each, writes the
// requests that arrive on the set topics, and looks at the catalogues again
// every refresh interval, or at once when the registry took a channel away,
// adding what came and clearing the topics of what went. The callbacks, which
// run on the library's threads, only push into the sample queue (or note a
// channel that was taken away); the publisher thread sends, and the broker
// link's thread only hands requests over.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <qvsrvru/tIOManager.h>

#include "platform/services/tMutex.h"
#include "tBrokerLink.h"
#include "tGatewaySettings.h"
#include "tPublisher.h"
#include "tSampleQueue.h"

namespace nQVGateway
{
   class tGateway final : public tBrokerLink::iListener
   {
   public:
      explicit tGateway(const tGatewaySettings& settings);
      ~tGateway();

      // Runs until the time is up or stopRequested() is true. 0, or 1 when
      // the library or the broker client cannot start.
      int run(volatile const int& stopRequested);
      // --list: prints the channels and their topics.
      int list();

      // Broker link (its thread).
      void connected() override;
      void message(const std::string& topic, const std::string& payload) override;

      // Callbacks (library threads): the registry took the channel away.
      void channelTakenAway(uint32_t slot);

   private:
      struct tCatalogueEntry
      {
         std::u16string name;
         std::string displayName;
         nQVSRVR100::tChannelType type = 0;
         nQVSRVR100::tItemDataType dataType = nQVSRVR100::kItemDataTypeF64;
      };

      struct tChannel
      {
         tCatalogueEntry entry;
         std::string level;   // escaped topic level
         uint32_t slot = 0;
         uint32_t elements = 1;
         nQVSRVR100::tItemHandle handle;
         bool writable = false;
      };

      struct tEvent
      {
         bool request = false;   // a write request, else a channel taken away
         uint32_t slot = 0;
         std::string level;
         std::string payload;
      };

      bool openLibrary();
      // complete: both catalogues were read; changed: one of them was rebuilt.
      std::vector<tCatalogueEntry> readCatalogues(bool& complete, bool& changed);
      void refresh();
      bool wanted(const tCatalogueEntry& entry) const;
      void addChannel(const tCatalogueEntry& entry);
      void removeChannel(size_t index, bool clear);
      void publishCurrentValue(tChannel& channel);
      void handleRequest(const std::string& level, const std::string& payload);
      bool writeValue(tChannel& channel, const std::string& payload, std::string& what, tStatus2& status);
      void replyError(const std::string& level, const std::string& what, const std::string& payload,
                      const tStatus2& status);
      void logOnce(const std::string& key, const std::string& text);

      const tGatewaySettings _settings;
      nQVSRVR100::tIOManager* _manager = nullptr;
      tSampleQueue _queue;
      std::unique_ptr<tBrokerLink> _link;
      std::unique_ptr<tPublisher> _publisher;

      std::vector<tChannel> _channels;
      // Every callback made; they live until the library is released, since
      // its threads may still call them.
      std::vector<std::unique_ptr<nQVSRVR100::iItemCallback>> _callbacks;
      uint32_t _nextSlot = 1;
      std::vector<std::string> _logged;
      std::vector<std::string> _refused;   // AddItem failed; tried again when a catalogue changes
      std::vector<std::pair<uint32_t, std::string>> _takenAway;   // slot and name, until the next refresh

      nPAL::tMutex _eventsMutex;
      std::condition_variable _eventsReady;
      std::deque<tEvent> _events QV_GUARDED_BY(_eventsMutex);
      uint64_t _requestsDropped QV_GUARDED_BY(_eventsMutex) = 0;
   };
}
