/*
 * Keeps one mosquitto client alive on a background thread and lets other threads publish through
 * it. start() configures the client and launches run(), which connects, pumps the network loop and
 * backs off after failures; the library's callbacks come out of that loop and pass events to the
 * listener. The threads share _unsent, the count of messages the client still holds, under _mutex,
 * and _changed wakes waiters when it falls or the link stops. start() has to succeed before
 * publish() or subscribe() is of use, and stop() joins the thread before the client is destroyed.
 */
#include "tBrokerLink.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <mosquitto.h>

namespace nQVGateway
{
   namespace
   {
      // Host name and process id keep two gateways apart, on one machine or on several: process
      // 4242 on host lab1 becomes "qvgateway-lab1-4242". A broker drops the older of two clients
      // that share an id.
      std::string defaultClientId()
      {
         // One byte less than the buffer is offered, so the last zero stays and a cut-off name is
         // still terminated.
         char host[256] = {};
         if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
         return std::string("qvgateway-") + (host[0] != '\0' ? host : "host") + "-" + std::to_string(::getpid());
      }
   }

   tBrokerLink::tBrokerLink(const tBrokerSettings& settings, std::string willTopic, int qos, iListener& listener)
      : _settings(settings), _willTopic(std::move(willTopic)), _qos(qos), _listener(listener)
   {
   }

   tBrokerLink::~tBrokerLink()
   {
      // run() uses _client until the thread is joined, so the client may be destroyed only
      // afterwards. After a failed start() there is no thread and stop() returns at once.
      stop();
      if (_client != nullptr) mosquitto_destroy(_client);
   }

   bool tBrokerLink::start(std::string& error)
   {
      const std::string clientId = _settings.clientId.empty() ? defaultClientId() : _settings.clientId;
      // The session is clean: the broker forgets the subscriptions at a disconnect, so the
      // listener has to subscribe again on each connected(). The object itself is handed back to
      // the callbacks as their self argument.
      _client = mosquitto_new(clientId.c_str(), true, this);
      if (_client == nullptr)
      {
         error = "cannot make an MQTT client";
         return false;
      }
      // Tells the library that other threads call publish while this object's thread drives the
      // loop.
      mosquitto_threaded_set(_client, true);
      mosquitto_connect_callback_set(_client, &tBrokerLink::onConnect);
      mosquitto_disconnect_callback_set(_client, &tBrokerLink::onDisconnect);
      mosquitto_publish_callback_set(_client, &tBrokerLink::onPublish);
      mosquitto_message_callback_set(_client, &tBrokerLink::onMessage);
      mosquitto_log_callback_set(_client, &tBrokerLink::onLog);
      // Messages the gateway hands over are bounded by the window; the
      // client may keep all of them in flight.
      mosquitto_max_inflight_messages_set(_client, kWindow);

      int code = MOSQ_ERR_SUCCESS;
      if (!_settings.username.empty())
      {
         code = mosquitto_username_pw_set(_client, _settings.username.c_str(),
                                          _settings.hasPassword ? _settings.password.c_str() : nullptr);
         if (code != MOSQ_ERR_SUCCESS)
         {
            error = std::string("cannot set the user name: ") + mosquitto_strerror(code);
            return false;
         }
      }
      if (!_settings.cafile.empty())
      {
         code = mosquitto_tls_set(_client, _settings.cafile.c_str(), nullptr,
                                  _settings.certfile.empty() ? nullptr : _settings.certfile.c_str(),
                                  _settings.keyfile.empty() ? nullptr : _settings.keyfile.c_str(), nullptr);
         if (code == MOSQ_ERR_SUCCESS) code = mosquitto_tls_opts_set(_client, 1 /* verify the peer */, nullptr, nullptr);
         if (code != MOSQ_ERR_SUCCESS)
         {
            error = "cannot use the TLS files (" + _settings.cafile +
                    (_settings.certfile.empty() ? "" : ", " + _settings.certfile + ", " + _settings.keyfile) +
                    "): " + mosquitto_strerror(code);
            return false;
         }
      }
      const char offline[] = "offline";
      // The will travels in the connect packet, so it must be set before the thread makes its
      // first attempt. The length leaves out the terminating zero.
      code = mosquitto_will_set(_client, _willTopic.c_str(), static_cast<int>(sizeof offline - 1), offline, _qos, true);
      if (code != MOSQ_ERR_SUCCESS)
      {
         error = std::string("cannot set the last will: ") + mosquitto_strerror(code);
         return false;
      }
      _thread = std::thread([this] { run(); });
      return true;
   }

   void tBrokerLink::stop()
   {
      // Covers a link that was not started and a second call, such as the destructor's after an
      // explicit stop().
      if (!_thread.joinable()) return;
      {
         // Setting the flag under the mutex closes the gap between a waiter's test of _stopping
         // and its wait; without it the notification could fall into that gap and be lost.
         const nPAL::tMutexGuard guard(_mutex);
         _stopping.store(true);
      }
      _changed.notify_all();
      _thread.join();
   }

   void tBrokerLink::pause(std::chrono::seconds delay)
   {
      nPAL::tMutexGuard guard(_mutex);
      // The deadline is fixed once, because released() notifies the same condition variable and
      // such wake-ups must not lengthen the delay.
      const auto deadline = std::chrono::steady_clock::now() + delay;
      while (!_stopping.load())
      {
         if (guard.waitUntil(_changed, deadline)) break;
      }
   }

   void tBrokerLink::run()
   {
      // A setting of zero or less would make the delay zero after the first doubling and turn the
      // loop into a busy one. With a longest delay of 5 the waits are 1, 2, 4, 5, 5 seconds.
      const auto longest = std::chrono::seconds(std::max(1, _settings.reconnectDelayMax));
      std::chrono::seconds delay(1);
      bool first = true;
      bool open = false;
      while (!_stopping.load())
      {
         if (!open)
         {
            // The first success stores host, port and keepalive in the client; from then on a
            // reconnect reuses them.
            const int code = first ? mosquitto_connect(_client, _settings.host.c_str(), _settings.port,
                                                       _settings.keepalive)
                                   : mosquitto_reconnect(_client);
            if (code != MOSQ_ERR_SUCCESS)
            {
               std::fprintf(stderr, "qvgateway: cannot reach the broker at %s:%d (%s); next attempt in %llds\n",
                            _settings.host.c_str(), _settings.port,
                            code == MOSQ_ERR_ERRNO ? "connection failed" : mosquitto_strerror(code),
                            static_cast<long long>(delay.count()));
               pause(delay);
               delay = std::min(delay * 2, longest);
               continue;
            }
            first = false;
            open = true;
         }
         // Waits at most 100 ms for traffic, which also bounds how long a stop request goes
         // unnoticed here.
         const int code = mosquitto_loop(_client, 100, 1);
         // onConnect raises the flag during the loop call. An open socket alone does not reset the
         // delay, so a broker that keeps refusing the login is asked less and less often.
         if (_delayReset.exchange(false)) delay = std::chrono::seconds(1);
         if (code != MOSQ_ERR_SUCCESS)
         {
            open = false;
            // onDisconnect may have cleared the flag already; the exchange avoids a second
            // release.
            if (_connected.exchange(false)) released(true);
            if (_stopping.load()) break;
            std::fprintf(stderr, "qvgateway: lost the connection to the broker (%s); next attempt in %llds\n",
                         code == MOSQ_ERR_ERRNO ? "connection closed" : mosquitto_strerror(code),
                         static_cast<long long>(delay.count()));
            pause(delay);
            delay = std::min(delay * 2, longest);
         }
      }
      if (open) leave();
   }

   // Called on the link's thread once stopping: the status goes "offline"
   // (retained) before a clean disconnect, after which the broker drops the
   // will.
   void tBrokerLink::leave()
   {
      if (_connected.load())
      {
         {
            // Counted before the publish, as in publish(), so that the acknowledgement finds
            // something to take off.
            const nPAL::tMutexGuard guard(_mutex);
            ++_unsent;
         }
         mosquitto_publish(_client, nullptr, _willTopic.c_str(), 7, "offline", _qos, true);
         const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
         while (std::chrono::steady_clock::now() < deadline)
         {
            {
               const nPAL::tMutexGuard guard(_mutex);
               // Zero means that messages queued earlier have left as well, not just the status.
               if (_unsent == 0) break;
            }
            // This thread is the one that drives the loop, so without these calls no
            // acknowledgement would be read.
            if (mosquitto_loop(_client, 50, 1) != MOSQ_ERR_SUCCESS) break;
         }
      }
      mosquitto_disconnect(_client);
      mosquitto_loop(_client, 50, 1);
      _connected.store(false);
      released(true);
   }

   void tBrokerLink::released(bool all)
   {
      {
         const nPAL::tMutexGuard guard(_mutex);
         if (all)
         {
            _unsent = 0;
         }
         else if (_unsent > 0)
         {
            // The count stays at zero when an acknowledgement arrives after a reset; a negative
            // count would let more than kWindow messages through.
            --_unsent;
         }
      }
      _changed.notify_all();
   }

   bool tBrokerLink::publish(const std::string& topic, const std::string& payload, bool retain)
   {
      if (!_connected.load()) return false;
      {
         const nPAL::tMutexGuard guard(_mutex);
         // onPublish can run on the link's thread before mosquitto_publish returns. Counting
         // afterwards would lose that decrement at zero and leave the count one too high.
         ++_unsent;
      }
      const int code = mosquitto_publish(_client, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                                         payload.data(), _qos, retain);
      if (code != MOSQ_ERR_SUCCESS)
      {
         // A message the client did not take gets no onPublish, so its place is given back here.
         released(false);
         return false;
      }
      return true;
   }

   bool tBrokerLink::subscribe(const std::string& filter)
   {
      return mosquitto_subscribe(_client, nullptr, filter.c_str(), _qos) == MOSQ_ERR_SUCCESS;
   }

   bool tBrokerLink::waitForRoom(std::chrono::milliseconds timeout)
   {
      nPAL::tMutexGuard guard(_mutex);
      const auto deadline = std::chrono::steady_clock::now() + timeout;
      while (_unsent >= kWindow && _connected.load() && !_stopping.load())
      {
         if (guard.waitUntil(_changed, deadline)) break;
      }
      // Tested afresh, so room that appears just as the time runs out still counts. At 999 unsent
      // there is room, at 1000 there is none. No place is reserved for the caller.
      return _unsent < kWindow && _connected.load() && !_stopping.load();
   }

   void tBrokerLink::onConnect(mosquitto*, void* self, int code)
   {
      tBrokerLink& link = *static_cast<tBrokerLink*>(self);
      if (code != 0)
      {
         std::fprintf(stderr, "qvgateway: the broker at %s:%d refused the connection: %s\n", link._settings.host.c_str(),
                      link._settings.port, mosquitto_connack_string(code));
         return;
      }
      std::fprintf(stderr, "qvgateway: connected to the broker at %s:%d\n", link._settings.host.c_str(),
                   link._settings.port);
      link._delayReset.store(true);
      // The order matters: the count is cleared before publishers are let in, or their new
      // messages would be wiped from it, and _connected is set before the listener runs, because
      // its publish would otherwise be refused.
      link.released(true);
      link._connected.store(true);
      link._listener.connected();
   }

   void tBrokerLink::onDisconnect(mosquitto*, void* self, int)
   {
      tBrokerLink& link = *static_cast<tBrokerLink*>(self);
      link._connected.store(false);
      link.released(true);
   }

   void tBrokerLink::onPublish(mosquitto*, void* self, int)
   {
      // The library reports a QoS 0 message once it is sent and a higher one once its handshake is
      // complete.
      static_cast<tBrokerLink*>(self)->released(false);
   }

   void tBrokerLink::onMessage(mosquitto*, void* self, const mosquitto_message* message)
   {
      if (message == nullptr || message->topic == nullptr) return;
      // The library frees the message after the callback, so the payload is copied, by length
      // since it may contain zero bytes.
      const std::string payload(static_cast<const char*>(message->payload), static_cast<size_t>(message->payloadlen));
      static_cast<tBrokerLink*>(self)->_listener.message(message->topic, payload);
   }

   void tBrokerLink::onLog(mosquitto*, void*, int level, const char* text)
   {
      // The client's own errors (a certificate that does not verify, for
      // instance); it never logs the password.
      if ((level & MOSQ_LOG_ERR) != 0 && text != nullptr) std::fprintf(stderr, "qvgateway: MQTT client: %s\n", text);
   }
}
