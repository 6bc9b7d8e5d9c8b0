// tBrokerLink: the gateway's connection to the MQTT broker (libmosquitto).
//
// A thread of its own connects, runs the client's network loop, and after a
// failed attempt or a lost connection tries again after 1 s, then 2, 4, ... up
// to the settings' longest delay; a connection the broker accepted starts the
// delay afresh. The last will is "offline", retained, on the status topic.
// TLS is on when a CA certificate is given; the broker's certificate and host
// name are then always verified.
//
// publish never waits for the network: it refuses while the link is down,
// and a publisher that wants to keep the number of messages the client holds
// bounded waits for room first (waitForRoom).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/services/tMutex.h"
#include "tGatewaySettings.h"

struct mosquitto;
struct mosquitto_message;

namespace nQVGateway
{
   class tBrokerLink
   {
   public:
      class iListener
      {
      public:
         // The broker accepted the connection (a reconnection included).
         virtual void connected() = 0;
         // A message of a subscription; runs on the link's thread.
         virtual void message(const std::string& topic, const std::string& payload) = 0;

      protected:
         ~iListener() = default;
      };

      // Messages handed to the client and not yet sent (QoS 0) or acknowledged.
      static constexpr int kWindow = 1000;

      tBrokerLink(const tBrokerSettings& settings, std::string willTopic, int qos, iListener& listener);
      ~tBrokerLink();
      tBrokerLink(const tBrokerLink&) = delete;
      tBrokerLink& operator=(const tBrokerLink&) = delete;

      // Sets the client up (identity, credentials, TLS, will) and starts the
      // thread. False with a reason when the client cannot be set up; a broker
      // that cannot be reached is no failure: the thread keeps trying.
      bool start(std::string& error);
      // Publishes "offline" on the will's topic, waits up to two seconds for
      // it to leave, disconnects and ends the thread.
      void stop();

      bool isConnected() const { return _connected.load(); }
      bool publish(const std::string& topic, const std::string& payload, bool retain);
      bool subscribe(const std::string& filter);
      // True when a message may be published; false when the link is down or
      // the timeout passed without room.
      bool waitForRoom(std::chrono::milliseconds timeout);

   private:
      static void onConnect(mosquitto* client, void* self, int code);
      static void onDisconnect(mosquitto* client, void* self, int code);
      static void onPublish(mosquitto* client, void* self, int messageId);
      static void onMessage(mosquitto* client, void* self, const mosquitto_message* message);
      static void onLog(mosquitto* client, void* self, int level, const char* text);

      void run();
      void leave();
      // Waits up to the delay unless stop is called.
      void pause(std::chrono::seconds delay);
      void released(bool all);

      const tBrokerSettings _settings;
      const std::string _willTopic;
      const int _qos;
      iListener& _listener;
      mosquitto* _client = nullptr;
      std::thread _thread;
      std::atomic<bool> _connected{false};
      std::atomic<bool> _stopping{false};
      std::atomic<bool> _delayReset{false};

      nPAL::tMutex _mutex;
      std::condition_variable _changed;
      int _unsent QV_GUARDED_BY(_mutex) = 0;
   };
}
