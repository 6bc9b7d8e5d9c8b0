// tListenerEntry: one registration of a socket listener. It outlives the
// registration as long as a connection still refers to it, so that a late
// connection finds "no listener" instead of a freed one.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/rpc/iNetworkSocketListener.h"

namespace nPAL
{
   class tConnection;

   struct tListenerEntry
   {
      explicit tListenerEntry(iNetworkSocketListener* registered, std::string registeredName)
         : name(std::move(registeredName)), listener(registered)
      {
      }

      const std::string name;
      // Held while the listener is called, so that unregistering waits for a
      // createSocket or destroySocket in progress (never for a request).
      std::mutex mutex;
      iNetworkSocketListener* listener;                     // guarded by mutex; null once unregistered
      std::vector<std::weak_ptr<tConnection>> connections;   // guarded by mutex: those holding its sockets
   };
}
