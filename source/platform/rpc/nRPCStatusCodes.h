// Codes of the RPC server and its client. They travel as 32-bit error codes
// (negative: error, positive: warning) and follow the merge rule of statuses:
// a code is recorded only over 0, or an error over a warning.
#pragma once

#include <cstdint>

namespace nPAL
{
   // The component of the server's trace lines.
   inline constexpr const char* kRPCComponent = "rpc";

   enum : int32_t
   {
      kRPCErrorInvalidArgument = -50004,       // a null or unusable argument
      kRPCErrorOutOfMemory = -50352,           // an allocation failed
      kRPCErrorListenerExists = -50810,        // a listener of that name is registered already
      kRPCErrorListenerUnknown = -50811,       // no listener of that name is registered
      kRPCErrorCannotListen = -50812,          // the port could not be bound or listened on
      kRPCErrorNothingToServe = -50813,        // listening needs a registered listener
      kRPCErrorInvalidSettings = -50814,       // an address or limit of the settings is unusable
      kRPCErrorSettingsFileUnreadable = -50816,
      kRPCErrorInvalidPort = -50817,           // a port text that is not a number from 1 to 65535
      kRPCErrorConnectionFailed = -50820,      // the client could not reach the server
      kRPCErrorConnectionClosed = -50821,      // the server closed the connection (refused, or a fault)
      kRPCErrorProtocol = -50822,              // the other side sent a frame that breaks the protocol
      kRPCErrorTimedOut = -50823,              // the client gave up waiting
      kRPCErrorNotConnected = -50824,          // a request on a client that holds no connection
      kRPCWarningSettingsIgnored = 50815,      // some lines of a settings file were not used
   };

   // Records a code in an error code by the merge rule; a null address
   // records nothing.
   inline void mergeRPCCode(int32_t* errorCode, int32_t code) noexcept
   {
      if (errorCode == nullptr || code == 0) return;
      if (*errorCode == 0 || (code < 0 && *errorCode > 0)) *errorCode = code;
   }
}
