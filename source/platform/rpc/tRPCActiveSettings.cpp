/*
 * Turns a raw settings record into one the server can use: the listen address and the peer list
 * are parsed, and the numbers are checked against fixed limits. The checks stop at the first
 * failure, so the problem text names one field at a time. Results are built in locals and stored
 * together at the end, so a refused record leaves the object as it was.
 */
#include "platform/rpc/tRPCActiveSettings.h"

#include <cstring>

namespace nPAL
{
   namespace
   {
      // The text of a fixed field, which need not be terminated.
      std::string fieldText(const char* field, size_t capacity)
      {
         // strnlen stops at the field's size, so a text that fills the field to its last byte is
         // not read past its end.
         return std::string(field, strnlen(field, capacity));
      }
   }

   bool tRPCActiveSettings::assign(const tRPCServerSettings& settings, std::string& problem)
   {
      const std::string listenText = fieldText(settings.listenAddress, sizeof settings.listenAddress);
      asio::ip::address address;
      if (!parseAddress(listenText, address))
      {
         problem = "ListenAddress \"" + listenText + "\" is no address";
         return false;
      }
      tPeerFilter filter;
      if (!filter.parse(fieldText(settings.allowedPeers, sizeof settings.allowedPeers), problem))
      {
         problem = "AllowedPeers: " + problem;
         return false;
      }
      // The problem texts here and below spell out the limits as numbers, so a changed constant
      // needs its text changed too.
      if (settings.maxConnections < 1 || settings.maxConnections > kMaxConnections)
      {
         problem = "MaxConnections must be between 1 and 1024";
         return false;
      }
      if (settings.maxFrameBytes < kMinFrameBytes || settings.maxFrameBytes > kMaxFrameBytes)
      {
         problem = "MaxFrameBytes must be between 256 and 16777216";
         return false;
      }
      if (settings.workerThreads < 1 || settings.workerThreads > kMaxWorkerThreads)
      {
         problem = "WorkerThreads must be between 1 and 16";
         return false;
      }
      if (settings.frameTimeLimitMs < kMinTimeMs || settings.frameTimeLimitMs > kMaxFrameTimeLimitMs)
      {
         problem = "FrameTimeLimitMs must be between 100 and 600000";
         return false;
      }
      if (settings.idleTimeoutMs < kMinTimeMs || settings.idleTimeoutMs > kMaxIdleTimeoutMs)
      {
         problem = "IdleTimeoutMs must be between 100 and 86400000";
         return false;
      }
      if (settings.ephemeralPorts > 1)
      {
         problem = "EphemeralPorts must be 0 or 1";
         return false;
      }
      given = settings;
      listenAddress = address;
      peers = std::move(filter);
      return true;
   }
}
