/*
 * Bridges the channels of an input/output library to MQTT topics and back. Value changes enter
 * _queue from the library's callbacks and leave through the publisher and the link; write requests
 * and removals arrive on other threads, wait in _events and are handled by the thread inside
 * run(). That thread alone touches _channels, _takenAway and _refused, which is why they have no
 * lock. refresh() compares the catalogues with _channels and tells the publisher about each slot
 * it opens, retires or clears. run() needs the library open first, and both publisher and link
 * built before the link starts.
 */
#include "tGateway.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "nChannelTypes.h"
#include "nPayload.h"
#include "nText.h"
#include "nTopic.h"

using nQVSRVR100::tChannelType;
using nQVSRVR100::tItemDataType;

namespace nQVGateway
{
   namespace
   {
      constexpr int32_t kTakenAway = -200486;   // the registry removed the item (its channel or project left)
      constexpr size_t kMaximumRequests = 1000;  // requests waiting for the gateway's thread

      // These types take writes and have their value read once when added; a write request to
      // another type is answered with an error.
      bool isOutput(tChannelType type)
      {
         return type == 10102 || type == 10132 || type == 10153;
      }

      // The pointer is valid as long as the string lives. A temporary built from a literal lasts
      // to the end of the full call, which is enough for AddItem's name argument.
      const unsigned short* wide(const std::u16string& text)
      {
         return reinterpret_cast<const unsigned short*>(text.c_str());
      }

      // An adder that hands each entry of a list to a function.
      template <class T, class F>
      class tAdder final : public nQVSRVR100::iTarvexItemAdder<T>
      {
      public:
         // The function is copied, but the lambdas passed in capture by reference, so the copy
         // still fills the caller's list.
         explicit tAdder(F function) : _function(function) {}
         void add(const T& value, tStatus2&) override { _function(value); }

      private:
         F _function;
      };

      // Holds a slot number and not a channel pointer, because _channels moves its elements when
      // it grows or shrinks. A late call therefore names the old slot and cannot reach another
      // channel.
      class tChannelCallback final : public nQVSRVR100::iItemCallback
      {
      public:
         tChannelCallback(tGateway& gateway, tSampleQueue& queue, uint32_t slot)
            : _gateway(gateway), _queue(queue), _slot(slot)
         {
         }

         void valueChanged(tItemDataType dataType, const void* data, uint32_t count, tStatus2& status) override
         {
            // A removal is no value, so it bypasses the sample queue. It is passed on as an event
            // because _channels belongs to the gateway's thread, not to the thread of this
            // callback.
            if (dataType == nQVSRVR100::kItemDataTypeStatusOnly && status.getCode() == kTakenAway)
            {
               _gateway.channelTakenAway(_slot);
               return;
            }
            _queue.push(tSample::value(_slot, dataType, data, count, status));
         }

      private:
         tGateway& _gateway;
         tSampleQueue& _queue;
         const uint32_t _slot;
      };
   }

   tGateway::tGateway(const tGatewaySettings& settings) : _settings(settings), _queue(settings.queueSize)
   {
   }

   tGateway::~tGateway() = default;

   void tGateway::logOnce(const std::string& key, const std::string& text)
   {
      // A failure that comes back with each refresh prints once. The key contains the status code,
      // so a different error from the same catalogue is still shown.
      if (std::find(_logged.begin(), _logged.end(), key) != _logged.end()) return;
      _logged.push_back(key);
      std::fprintf(stderr, "qvgateway: %s\n", text.c_str());
   }

   bool tGateway::openLibrary()
   {
      tStatus2 status;
      _manager = nQVSRVR100::tIOManager::getInstance(status);
      if (_manager == nullptr || status.isFatal())
      {
         std::fprintf(stderr, "qvgateway: cannot load the input/output server core: %s\n",
                      nPayload::describeStatus(status).c_str());
         _manager = nullptr;
         return false;
      }
      // Zero or a negative setting leaves the server's configured rate alone. A failure to set the
      // rate is reported but does not stop the gateway.
      if (_settings.pollingRate > 0)
      {
         tStatus2 rateStatus;
         nQVSRVR100::tItemHandle rate;
         _manager->AddItem(wide(u"Server Polling Rate"), nQVSRVR100::kItemDataTypeF64, rate, nullptr, rateStatus);
         _manager->WriteItemF64(rate, _settings.pollingRate, rateStatus);
         // The item stays until the library is released: removing it would
         // bring the configured rate back.
         if (rateStatus.isFatal())
         {
            std::fprintf(stderr, "qvgateway: cannot set the polling rate to %g Hz: %s\n", _settings.pollingRate,
                         nPayload::describeStatus(rateStatus).c_str());
         }
      }
      return true;
   }

   // Reads the store first and the projects second. One that fails clears complete, yet the
   // other's entries are still returned; changed tells whether either catalogue differs from the
   // last look.
   std::vector<tGateway::tCatalogueEntry> tGateway::readCatalogues(bool& complete, bool& changed)
   {
      std::vector<tCatalogueEntry> entries;
      complete = true;
      changed = false;
      for (const bool projects : {false, true})
      {
         std::vector<tCatalogueEntry> list;
         size_t types = 0;
         size_t dataTypes = 0;
         // The library delivers three parallel lists. Names create the entries, and the n-th type
         // and n-th data type then fill the n-th entry, so names have to arrive first; types
         // beyond the number of names are ignored.
         auto addName = [&](const unsigned short* name) {
            tCatalogueEntry entry;
            entry.displayName = nQVTool::nText::toUTF8(name);
            entry.name = nQVTool::nText::toUTF16(entry.displayName);
            list.push_back(std::move(entry));
         };
         auto addType = [&](tChannelType type) {
            if (types < list.size()) list[types++].type = type;
         };
         auto addDataType = [&](tItemDataType type) {
            if (dataTypes < list.size()) list[dataTypes++].dataType = type;
         };
         tAdder<const unsigned short*, decltype(addName)> names(addName);
         tAdder<tChannelType, decltype(addType)> channelTypes(addType);
         tAdder<tItemDataType, decltype(addDataType)> itemDataTypes(addDataType);
         tStatus2 status;
         if (projects)
         {
            // The refresh call stands to the left of the ||. The other way round, a change in the
            // store would skip the refresh of the projects.
            changed = _manager->refreshProjectItemList(status) != 0 || changed;
            _manager->GetProjectItems(names, channelTypes, itemDataTypes, status);
         }
         else
         {
            changed = _manager->refreshZEBItemList(status) != 0 || changed;
            _manager->GetZEBItems(names, channelTypes, itemDataTypes, status);
         }
         // Whatever was collected from a failed read is discarded with the list, since names could
         // lack their types.
         if (status.isFatal())
         {
            logOnce(std::string(projects ? "projects " : "store ") + std::to_string(status.getCode()),
                    std::string("cannot read the catalogue of ") + (projects ? "the projects" : "the store") + ": " +
                       nPayload::describeStatus(status));
            complete = false;
            continue;
         }
         for (tCatalogueEntry& entry : list)
         {
            // For a name in both catalogues the first entry wins, so the store's channel hides a
            // project's of the same name. Topics are built from the name, and two channels would
            // otherwise share one.
            const bool seen = std::any_of(entries.begin(), entries.end(), [&](const tCatalogueEntry& other) {
               return other.displayName == entry.displayName;
            });
            if (!seen) entries.push_back(std::move(entry));
         }
      }
      return entries;
   }

   bool tGateway::wanted(const tCatalogueEntry& entry) const
   {
      // An empty list in the settings selects every channel. Names are compared exactly and
      // unescaped, as the catalogue shows them.
      return _settings.channels.empty() ||
             std::find(_settings.channels.begin(), _settings.channels.end(), entry.displayName) !=
                _settings.channels.end();
   }

   // Brings _channels in line with the catalogues: removals first, then additions, then the topics
   // of channels the registry took away. The additions must come before the last step, which
   // checks whether a channel is back.
   void tGateway::refresh()
   {
      bool complete = false;
      bool changed = false;
      const std::vector<tCatalogueEntry> entries = readCatalogues(complete, changed);
      // A refused channel is not tried again at each interval, which would repeat its error
      // message; a changed catalogue gives it a new chance.
      if (changed) _refused.clear();

      // What left the catalogues, or is listed with another data type, goes.
      // A catalogue that could not be read takes nothing away.
      for (size_t index = _channels.size(); complete && index-- > 0;)
      {
         // The index runs downwards because removeChannel erases from the vector: with three
         // channels it takes 2, 1, 0, and an erased element shifts only those already visited.
         const tChannel& channel = _channels[index];
         const auto listed = std::find_if(entries.begin(), entries.end(), [&](const tCatalogueEntry& entry) {
            return entry.displayName == channel.entry.displayName;
         });
         // A channel that is gone has its topic cleared. One with a new data type is merely
         // retired, because the loop below adds it again under the same topic with a new slot.
         if (listed == entries.end() || !wanted(*listed)) removeChannel(index, true);
         else if (listed->dataType != channel.entry.dataType) removeChannel(index, false);
      }
      for (const tCatalogueEntry& entry : entries)
      {
         if (!wanted(entry)) continue;
         const bool present = std::any_of(_channels.begin(), _channels.end(), [&](const tChannel& channel) {
            return channel.entry.displayName == entry.displayName;
         });
         if (!present && std::find(_refused.begin(), _refused.end(), entry.displayName) == _refused.end())
         {
            addChannel(entry);
         }
      }
      // A channel the registry took away keeps its topic when it came back
      // (a changed specification); otherwise its topic is cleared.
      for (auto found = _takenAway.begin(); found != _takenAway.end();)
      {
         const bool back = std::any_of(_channels.begin(), _channels.end(), [&](const tChannel& channel) {
            return channel.entry.displayName == found->second;
         });
         // With a catalogue unread, the absence of a channel proves nothing, so its entry waits
         // for a later refresh.
         if (!back && !complete)
         {
            ++found;
            continue;
         }
         tSample entry;
         // The entry addresses the old slot. A returned channel already has a new slot on the same
         // topic, and clearing would wipe the retained value that the new slot publishes.
         entry.kind = back ? tSample::tKind::kRetire : tSample::tKind::kClear;
         entry.slot = found->first;
         _queue.pushControl(std::move(entry));
         found = _takenAway.erase(found);
      }
   }

   void tGateway::addChannel(const tCatalogueEntry& entry)
   {
      tChannel channel;
      channel.entry = entry;
      channel.level = nTopic::escapeChannel(entry.displayName);
      // Each addition takes a fresh number, even for a channel that returns, so samples still
      // queued for the old slot are not mistaken for the new channel's.
      channel.slot = _nextSlot++;
      channel.writable = isOutput(entry.type);

      // Queued before AddItem, because from that call on the callback may push values, and they
      // mean nothing until the slot has a topic.
      tSample open;
      open.kind = tSample::tKind::kOpen;
      open.slot = channel.slot;
      open.topic = _settings.prefix + "/" + channel.level;
      _queue.pushControl(std::move(open));

      // AddItem receives a raw pointer, so the callback needs an owner with a stable address. When
      // the vector grows it moves the unique_ptr, not the object.
      _callbacks.push_back(std::make_unique<tChannelCallback>(*this, _queue, channel.slot));
      tStatus2 status;
      _manager->AddItem(wide(entry.name), entry.dataType, channel.handle, _callbacks.back().get(), status);
      if (status.isFatal())
      {
         std::fprintf(stderr, "qvgateway: cannot add %s: %s\n", entry.displayName.c_str(),
                      nPayload::describeStatus(status).c_str());
         // Tried again once a catalogue changes.
         _refused.push_back(entry.displayName);
         // Takes back the kOpen entry queued above. The channel has not entered _channels, so no
         // later removal would do it.
         tSample retire;
         retire.kind = tSample::tKind::kRetire;
         retire.slot = channel.slot;
         _queue.pushControl(std::move(retire));
         return;
      }
      tStatus2 countStatus;
      // Bounds the number of lines read here and is handed to the parser of each write request.
      channel.elements = channel.handle.getNumElements(countStatus);
      // Nothing polls the outputs but the digital ones: their value is read
      // once here and then comes with every write.
      if (channel.writable) publishCurrentValue(channel);
      _channels.push_back(std::move(channel));
   }

   void tGateway::removeChannel(size_t index, bool clear)
   {
      tChannel& channel = _channels[index];
      tStatus2 status;
      // The item goes first, so values pushed while it is being removed stand in the queue ahead
      // of the closing entry.
      _manager->RemoveItem(channel.handle, nullptr, status);
      tSample entry;
      entry.kind = clear ? tSample::tKind::kClear : tSample::tKind::kRetire;
      entry.slot = channel.slot;
      _queue.pushControl(std::move(entry));
      // Ends the life of the channel reference, so the slot had to be read before this line.
      _channels.erase(_channels.begin() + static_cast<std::ptrdiff_t>(index));
   }

   // Queues the present value as if the callback had delivered it. A failed read is queued too,
   // together with its status.
   void tGateway::publishCurrentValue(tChannel& channel)
   {
      tStatus2 status;
      // The bytes are read into as doubles and 32-bit numbers, hence the alignment to 8.
      alignas(8) unsigned char buffer[tSample::kMaximumBytes] = {};
      // A port of 8 lines reads 8, one of 100 would read 64. The scalar and pulse cases below
      // replace the count with 1 or 2.
      uint32_t count = std::min<uint32_t>(channel.elements, 64);
      switch (channel.entry.dataType)
      {
         case nQVSRVR100::kItemDataTypeF64:
            count = 1;
            _manager->ReadItemF64(channel.handle, *reinterpret_cast<double*>(buffer), status);
            break;
         case nQVSRVR100::kItemDataTypeBool:
            count = 1;
            _manager->ReadItemBool(channel.handle, *reinterpret_cast<bool*>(buffer), status);
            break;
         case nQVSRVR100::kItemDataType1DU8:
            _manager->ReadItem1DU8(channel.handle, buffer, count, status);
            break;
         case nQVSRVR100::kItemDataType1DBool:
            _manager->ReadItem1DBool(channel.handle, reinterpret_cast<bool*>(buffer), count, status);
            break;
         case nQVSRVR100::kItemDataTypePulseTimeF64:
         case nQVSRVR100::kItemDataTypePulseFrequencyF64:
            count = 2;
            _manager->ReadItem1DF64(channel.handle, reinterpret_cast<double*>(buffer), count, status);
            break;
         case nQVSRVR100::kItemDataType1DU32:
            count = 2;
            _manager->ReadItem1DU32(channel.handle, reinterpret_cast<uint32_t*>(buffer), count, status);
            break;
         // Other data types have no read call here; the channel's first value then comes from its
         // callback.
         default:
            return;
      }
      _queue.push(tSample::value(channel.slot, channel.entry.dataType, buffer, count, status));
   }

   // Answers a failed request. The level comes in escaped, as it stood in the request's topic, and
   // must not be escaped again.
   void tGateway::replyError(const std::string& level, const std::string& what, const std::string& payload,
                             const tStatus2& status)
   {
      // Errors found by the gateway itself arrive with a status that is not fatal; they are sent
      // with code 0 and no library description.
      const int32_t code = status.isFatal() ? status.getCode() : 0;
      const std::string reply = nPayload::formatError(what, payload, code,
                                                      code != 0 ? nPayload::describeStatus(status) : std::string(),
                                                      std::chrono::system_clock::now());
      // Not retained, so a client that subscribes later does not take an old failure for a new
      // one. While the link is down the answer is lost.
      _link->publish(_settings.prefix + "/" + level + "/error", reply, false);
   }

   // Parses the whole payload before touching the hardware, so a malformed request writes nothing.
   // On false, what holds the reason; status is fatal only if the library refused the write.
   bool tGateway::writeValue(tChannel& channel, const std::string& payload, std::string& what, tStatus2& status)
   {
      nPayload::tWriteValue value;
      if (!nPayload::parseWrite(payload, channel.entry.dataType, channel.elements, value, what)) return false;
      nQVSRVR100::tItemHandle& handle = channel.handle;
      switch (channel.entry.dataType)
      {
         case nQVSRVR100::kItemDataTypeF64:
            _manager->WriteItemF64(handle, value.f64[0], status);
            break;
         case nQVSRVR100::kItemDataTypeBool:
         {
            const bool level = value.lines[0] != 0;
            _manager->WriteItemBool(handle, level, status);
            break;
         }
         case nQVSRVR100::kItemDataType1DU8:
            _manager->WriteItem1DU8(handle, value.lines.data(), static_cast<uint32_t>(value.lines.size()), status);
            break;
         case nQVSRVR100::kItemDataType1DBool:
         {
            bool lines[64] = {};
            // The parsed lines are bytes while the library takes bools here, so 0, 1, 1 becomes
            // false, true, true.
            for (size_t k = 0; k < value.lines.size() && k < 64; ++k) lines[k] = value.lines[k] != 0;
            _manager->WriteItem1DBool(handle, lines, static_cast<uint32_t>(value.lines.size()), status);
            break;
         }
         case nQVSRVR100::kItemDataType1DU32:
            _manager->WriteItem1DU32(handle, value.u32.data(), static_cast<uint32_t>(value.u32.size()), status);
            break;
         // Both pulse types land here, each written as an array of doubles. A data type with
         // another element type needs a case of its own.
         default:
            _manager->WriteItem1DF64(handle, value.f64.data(), static_cast<uint32_t>(value.f64.size()), status);
            break;
      }
      if (status.isFatal())
      {
         what = "the write was refused";
         return false;
      }
      return true;
   }

   // Compares escaped levels, so the request's topic needs no decoding. A successful write sends
   // no answer of its own; the new value on the channel's topic shows it.
   void tGateway::handleRequest(const std::string& level, const std::string& payload)
   {
      const auto found = std::find_if(_channels.begin(), _channels.end(),
                                      [&](const tChannel& channel) { return channel.level == level; });
      if (found == _channels.end())
      {
         replyError(level, "no channel of this name is published here", payload, tStatus2());
         return;
      }
      if (!found->writable)
      {
         replyError(level,
                    found->entry.displayName + " is an " + nQVTools::channelTypeName(found->entry.type) + " channel: it takes no writes",
                    payload, tStatus2());
         return;
      }
      std::string what;
      tStatus2 status;
      if (!writeValue(*found, payload, what, status)) replyError(level, what, payload, status);
   }

   void tGateway::connected()
   {
      // Runs on the link's thread after each accepted connection. Replaces the "offline" that the
      // last will may have left on the broker.
      _link->publish(nTopic::statusTopic(_settings.prefix), "online", true);
      if (!_link->subscribe(nTopic::setFilter(_settings.prefix)))
      {
         std::fprintf(stderr, "qvgateway: cannot subscribe to %s\n", nTopic::setFilter(_settings.prefix).c_str());
      }
      // Values that changed while the link was down could not be published, so the publisher is
      // asked to send them again.
      _publisher->republish();
   }

   // Runs on the link's thread and merely queues the request: a slow write there would hold up the
   // network loop. Topics that are no write request are ignored.
   void tGateway::message(const std::string& topic, const std::string& payload)
   {
      tEvent event;
      event.request = true;
      if (!nTopic::setRequestLevel(_settings.prefix, topic, event.level)) return;
      event.payload = payload;
      {
         const nPAL::tMutexGuard guard(_eventsMutex);
         // Removals in the same queue are not counted and not limited, since a lost one would
         // leave a dead channel in _channels.
         size_t requests = 0;
         for (const tEvent& waiting : _events) requests += waiting.request ? 1 : 0;
         // With 1000 requests waiting the new one is dropped and counted, without an answer; the
         // older ones keep their order.
         if (requests >= kMaximumRequests)
         {
            ++_requestsDropped;
            return;
         }
         _events.push_back(std::move(event));
      }
      _eventsReady.notify_one();
   }

   void tGateway::channelTakenAway(uint32_t slot)
   {
      tEvent event;
      event.slot = slot;
      {
         const nPAL::tMutexGuard guard(_eventsMutex);
         _events.push_back(std::move(event));
      }
      _eventsReady.notify_one();
   }

   // Prints the selected channels with their topics and needs no broker. The exit code is 1 also
   // when one catalogue was unreadable and the other was printed.
   int tGateway::list()
   {
      if (!openLibrary()) return 1;
      bool complete = false;
      bool changed = false;
      const std::vector<tCatalogueEntry> entries = readCatalogues(complete, changed);
      for (const tCatalogueEntry& entry : entries)
      {
         if (!wanted(entry)) continue;
         std::printf("%s/%s  (%s%s)\n", _settings.prefix.c_str(), nTopic::escapeChannel(entry.displayName).c_str(),
                     nQVTools::channelTypeName(entry.type), isOutput(entry.type) ? ", takes writes" : "");
      }
      tStatus2 status;
      nQVSRVR100::tIOManager::releaseInstance(status);
      return complete ? 0 : 1;
   }

   int tGateway::run(volatile const int& stopRequested)
   {
      if (!openLibrary()) return 1;
      // The publisher takes a reference to the link, so the link is built first, but it is not
      // started yet.
      _link = std::make_unique<tBrokerLink>(_settings.broker, nTopic::statusTopic(_settings.prefix), _settings.qos,
                                            *this);
      _publisher = std::make_unique<tPublisher>(_queue, *_link, _settings.prefix);
      _publisher->start();
      refresh();
      std::fprintf(stderr, "qvgateway: publishing %zu channel%s under %s/\n", _channels.size(),
                   _channels.size() == 1 ? "" : "s", _settings.prefix.c_str());

      std::string error;
      int exitCode = 0;
      // The link starts last because connected() uses _publisher as soon as the broker accepts.
      // False means a client that cannot be set up; the loop is then skipped and the normal
      // shutdown below still runs.
      if (!_link->start(error))
      {
         std::fprintf(stderr, "qvgateway: %s\n", error.c_str());
         exitCode = 1;
      }

      using tClock = std::chrono::steady_clock;
      const auto started = tClock::now();
      // The interval is a number of seconds that may have a fraction; 0.5 becomes 500 ms in the
      // clock's own ticks.
      const auto interval = std::chrono::duration_cast<tClock::duration>(
         std::chrono::duration<double>(_settings.refreshInterval));
      auto nextRefresh = started + interval;
      // A negative number of seconds means no time limit, and zero ends the run before its first
      // round.
      while (exitCode == 0 && stopRequested == 0 &&
             (_settings.seconds < 0 || tClock::now() - started < std::chrono::duration<double>(_settings.seconds)))
      {
         std::deque<tEvent> events;
         {
            nPAL::tMutexGuard guard(_eventsMutex);
            // Nothing signals the condition when stopRequested changes, so the wait is cut to 50
            // ms and the flag is polled. An early wake-up just gives an empty round.
            if (_events.empty()) guard.waitFor(_eventsReady, std::chrono::milliseconds(50));
            // The swap frees the mutex before any work is done. Held during calls into the
            // library, it would block a callback that reports a removal meanwhile.
            events.swap(_events);
         }
         bool refreshNow = false;
         for (tEvent& event : events)
         {
            if (event.request)
            {
               handleRequest(event.level, event.payload);
               continue;
            }
            const auto found = std::find_if(_channels.begin(), _channels.end(),
                                            [&](const tChannel& channel) { return channel.slot == event.slot; });
            // A refresh may have removed the channel after the event was queued; nothing is left
            // to do then.
            if (found == _channels.end()) continue;
            // Slot and name are noted before the erase below destroys them; refresh() needs both
            // to decide between retiring and clearing.
            _takenAway.emplace_back(found->slot, found->entry.displayName);
            // The registry removed the item already; this only lets go of the handle.
            tStatus2 status;
            _manager->RemoveItem(found->handle, nullptr, status);
            _channels.erase(found);
            // Several removals in one round lead to a single refresh, after the last of them.
            refreshNow = true;
         }
         if (refreshNow || tClock::now() >= nextRefresh)
         {
            refresh();
            // Counted from the end of the refresh, so a slow one does not cause the next to follow
            // at once.
            nextRefresh = tClock::now() + interval;
         }
      }

      // The values stay retained on the broker; releasing the library ends
      // its threads, so nothing is pushed after the publisher's last round.
      tStatus2 status;
      nQVSRVR100::tIOManager::releaseInstance(status);
      // The publisher stops while the link is still up, so that its last round can be sent; the
      // link then sends "offline" behind it.
      _publisher->stop();
      _link->stop();
      std::fprintf(stderr, "qvgateway: %llu value message%s published, %llu value change%s dropped\n",
                   static_cast<unsigned long long>(_publisher->published()), _publisher->published() == 1 ? "" : "s",
                   static_cast<unsigned long long>(_publisher->dropped()), _publisher->dropped() == 1 ? "" : "s");
      uint64_t requestsDropped = 0;
      {
         // The link's thread counts under this mutex, so the number is read under it too and
         // printed after the release.
         const nPAL::tMutexGuard guard(_eventsMutex);
         requestsDropped = _requestsDropped;
      }
      if (requestsDropped != 0)
      {
         std::fprintf(stderr, "qvgateway: %llu write request%s dropped (more than %zu waiting)\n",
                      static_cast<unsigned long long>(requestsDropped), requestsDropped == 1 ? "" : "s",
                      kMaximumRequests);
      }
      return exitCode;
   }
}
