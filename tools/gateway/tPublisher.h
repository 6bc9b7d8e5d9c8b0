// tPublisher: the thread between the sample queue and the broker link.
//
// It takes the queue's entries in order, turns value changes into JSON and
// publishes them retained on their channel's topic. It remembers each
// channel's last message: a change it cannot send (the link is down) waits
// as the channel's pending message, the one it replaces counting as dropped,
// and after every (re)connection all channels' last messages are sent again.
// A channel that left gets an empty retained message, which clears its
// topic, as soon as the link is up. Only this thread waits for the broker:
// when the client holds as many unsent messages as it may, the queue fills
// and drops instead of the library's threads waiting.
#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "tBrokerLink.h"
#include "tSampleQueue.h"

namespace nQVGateway
{
   class tPublisher
   {
   public:
      tPublisher(tSampleQueue& queue, tBrokerLink& link, std::string prefix);
      ~tPublisher();
      tPublisher(const tPublisher&) = delete;
      tPublisher& operator=(const tPublisher&) = delete;

      void start();
      // Publishes what is queued (waiting at most two seconds for the
      // broker), then ends the thread.
      void stop();
      // Sends every channel's last message again (after a connection).
      void republish();

      uint64_t published() const { return _published.load(); }
      // Value changes that never reached the broker: dropped by the queue or
      // replaced while the link was down.
      uint64_t dropped() const { return _queue.dropped() + _superseded.load(); }

   private:
      struct tChannelState
      {
         std::string topic;
         std::string message;
         bool pending = false;
      };

      void run();
      void handle(tSample& sample);
      bool send(const std::string& topic, const std::string& message);
      void sendPending();
      void sendDropped(bool force);

      tSampleQueue& _queue;
      tBrokerLink& _link;
      const std::string _droppedTopic;
      std::thread _thread;
      std::atomic<bool> _stopping{false};
      std::atomic<bool> _republish{false};
      std::atomic<uint64_t> _published{0};
      std::atomic<uint64_t> _superseded{0};

      // The publisher thread's own.
      std::unordered_map<uint32_t, tChannelState> _channels;
      std::set<std::string> _clears;   // topics to clear once the link is up
      bool _anyPending = false;
      uint64_t _droppedSent = 0;
      std::chrono::steady_clock::time_point _droppedSentAt;
   };
}
