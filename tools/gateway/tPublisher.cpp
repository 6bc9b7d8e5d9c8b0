/*
 * Sends channel values to the broker on a thread of its own and keeps the last message of each
 * open channel. The loop in run takes batches from the queue and passes each sample to handle; a
 * value the link does not take is marked pending, and sendPending sends it later, the latest one
 * only. Other threads steer the loop through atomic flags and a wake of the queue, and stop also
 * joins the thread.
 */
#include "tPublisher.h"

#include "nPayload.h"
#include "nTopic.h"

namespace nQVGateway
{
   namespace
   {
      constexpr auto kRoomWait = std::chrono::milliseconds(100);
      constexpr auto kDroppedInterval = std::chrono::seconds(1);
   }

   tPublisher::tPublisher(tSampleQueue& queue, tBrokerLink& link, std::string prefix)
      : _queue(queue), _link(link), _droppedTopic(nTopic::droppedTopic(prefix))
   {
   }

   tPublisher::~tPublisher()
   {
      // A std::thread destroyed while still joinable ends the program; after an earlier stop this
      // call returns at once.
      stop();
   }

   void tPublisher::start()
   {
      _thread = std::thread([this] { run(); });
   }

   void tPublisher::stop()
   {
      if (!_thread.joinable()) return;
      _stopping.store(true);
      _queue.wake();
      _thread.join();
   }

   void tPublisher::republish()
   {
      _republish.store(true);
      _queue.wake();
   }

   bool tPublisher::send(const std::string& topic, const std::string& message)
   {
      // Waits for room while the link is up; gives up when it goes down, or
      // after two seconds once stopping.
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      // The two seconds count from the start of this call, so a send that has already waited
      // longer gives up about one kRoomWait after stop.
      while (_link.isConnected())
      {
         if (_link.waitForRoom(kRoomWait)) return _link.publish(topic, message, true);
         if (_stopping.load() && std::chrono::steady_clock::now() > giveUp) return false;
      }
      return false;
   }

   void tPublisher::handle(tSample& sample)
   {
      switch (sample.kind)
      {
         case tSample::tKind::kOpen:
         {
            // A clear still waiting for this topic would later wipe the new channel's retained
            // value. It has to be erased before the topic is moved away.
            _clears.erase(sample.topic);
            tChannelState& state = _channels[sample.slot];
            state.topic = std::move(sample.topic);
            return;
         }
         case tSample::tKind::kClear:
         case tSample::tKind::kRetire:
         {
            const auto found = _channels.find(sample.slot);
            if (found == _channels.end()) return;
            if (found->second.pending) _superseded.fetch_add(1);
            if (sample.kind == tSample::tKind::kClear && !send(found->second.topic, std::string()))
            {
               _clears.insert(found->second.topic);
            }
            _channels.erase(found);
            return;
         }
         case tSample::tKind::kValue:
         {
            const auto found = _channels.find(sample.slot);
            if (found == _channels.end()) return;   // a late change of a channel that left
            tChannelState& state = found->second;
            const int32_t code = sample.status.getCode();
            state.message = nPayload::formatValue(sample.dataType, sample.data, sample.count, code,
                                                  code != 0 ? nPayload::describeStatus(sample.status) : std::string(),
                                                  sample.time);
            // While anything is pending, new values are only stored. With the link down, values 1,
            // 2 and 3 of one channel leave 3 pending and add 2 to _superseded.
            if (!_anyPending && send(state.topic, state.message))
            {
               _published.fetch_add(1);
               state.pending = false;
               return;
            }
            if (state.pending) _superseded.fetch_add(1);
            state.pending = true;
            _anyPending = true;
            return;
         }
      }
   }

   void tPublisher::sendPending()
   {
      if (!_link.isConnected()) return;
      for (auto found = _clears.begin(); found != _clears.end();)
      {
         if (!send(*found, std::string())) return;
         found = _clears.erase(found);
      }
      if (!_anyPending) return;
      for (auto& [slot, state] : _channels)
      {
         if (!state.pending) continue;
         // Stopping at the first failure keeps _anyPending set; channels already sent are no
         // longer pending, so the next round carries on with the rest.
         if (!send(state.topic, state.message)) return;
         _published.fetch_add(1);
         state.pending = false;
      }
      _anyPending = false;
   }

   void tPublisher::sendDropped(bool force)
   {
      const uint64_t dropped = this->dropped();
      const auto now = std::chrono::steady_clock::now();
      if (!force && (dropped == _droppedSent || now - _droppedSentAt < kDroppedInterval)) return;
      if (_link.isConnected() && _link.publish(_droppedTopic, std::to_string(dropped), true))
      {
         // Noted only after a successful publish, so a changed count that did not go out is tried
         // again later.
         _droppedSent = dropped;
         _droppedSentAt = now;
      }
   }

   void tPublisher::run()
   {
      std::vector<tSample> batch;
      bool lastRound = false;
      while (true)
      {
         const bool republishing = _republish.exchange(false);
         if (republishing)
         {
            for (auto& [slot, state] : _channels)
            {
               // Skips channels that have no value yet; an empty message would clear the topic.
               if (!state.message.empty()) state.pending = true;
            }
            _anyPending = true;
            sendDropped(true);
         }
         sendPending();
         _queue.take(batch, lastRound ? std::chrono::milliseconds(0) : std::chrono::milliseconds(200));
         for (tSample& sample : batch) handle(sample);
         // Within a batch a channel's changes go out in order; changes that
         // could not go out wait for sendPending, which keeps the last.
         sendDropped(false);
         if (lastRound) break;
         // One more round, without waiting, so that samples queued shortly before stop are still
         // taken.
         if (_stopping.load()) lastRound = true;
      }
      sendPending();
   }
}
