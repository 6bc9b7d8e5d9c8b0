/*
 * Forwards the public calls to the single server core and keeps exceptions from crossing the
 * library's border. Each call to the core runs inside a wrapper that turns anything thrown into an
 * error code. Calls without an error code of their own pass a dummy and fall back on a preset
 * result.
 */
#include "platform/rpc/tRPCServer.h"

#include <new>

#include "platform/rpc/nRPCStatusCodes.h"
#include "platform/rpc/tRPCServerCore.h"

namespace nPAL
{
   namespace
   {
      // Nothing the server raises inside leaves the platform library.
      template <class F>
      void guarded(int32_t* errorCode, F&& step) noexcept
      {
         // This function is noexcept, so an exception that got past the catch would end the
         // process. Whatever its type, it is recorded as kRPCErrorOutOfMemory.
         try
         {
            step();
         }
         catch (...)
         {
            mergeRPCCode(errorCode, kRPCErrorOutOfMemory);
         }
      }
   }

   void tRPCServer::registerSocketListener(iNetworkSocketListener* listener, const char* name,
                                           int32_t* errorCode) noexcept
   {
      // instance() is called inside the step, so a failure to create the core on first use is
      // caught as well.
      guarded(errorCode, [&] { tRPCServerCore::instance().registerListener(listener, name, errorCode); });
   }

   void tRPCServer::startListeningOnPort(const char* port, int32_t* errorCode) noexcept
   {
      guarded(errorCode, [&] { tRPCServerCore::instance().startListening(port, errorCode); });
   }

   void tRPCServer::unregisterSocketListener(const char* name, int32_t* errorCode) noexcept
   {
      guarded(errorCode, [&] { tRPCServerCore::instance().unregisterListener(name, errorCode); });
   }

   void tRPCServer::getSettings(tRPCServerSettings& settings) noexcept
   {
      // There is no way to report a failure here; if the core throws before it copies, the
      // caller's settings stay as they were.
      int32_t ignored = 0;
      guarded(&ignored, [&] { tRPCServerCore::instance().getSettings(settings); });
   }

   void tRPCServer::setSettings(const tRPCServerSettings& settings, int32_t* errorCode) noexcept
   {
      guarded(errorCode, [&] { tRPCServerCore::instance().setSettings(settings, errorCode); });
   }

   void tRPCServer::loadSettingsFile(const char* path, int32_t* errorCode) noexcept
   {
      guarded(errorCode, [&] { tRPCServerCore::instance().loadSettingsFile(path, errorCode); });
   }

   uint16_t tRPCServer::boundPort(const char* requestedPort) noexcept
   {
      // Stays 0 when the core throws, which the caller reads as not listening.
      uint16_t port = 0;
      int32_t ignored = 0;
      guarded(&ignored, [&] { port = tRPCServerCore::instance().boundPort(requestedPort); });
      return port;
   }

   namespace nTesting
   {
      void useEphemeralRPCPorts(bool on) noexcept
      {
         int32_t ignored = 0;
         guarded(&ignored, [&] { tRPCServerCore::instance().useEphemeralPorts(on); });
      }

      uint16_t boundRPCPort(const char* requestedPort) noexcept
      {
         return tRPCServer::boundPort(requestedPort);
      }

      void waitForRPCServerThreads() noexcept
      {
         int32_t ignored = 0;
         guarded(&ignored, [&] { tRPCServerCore::instance().waitForEndedRuns(); });
      }

      uint32_t openRPCConnections() noexcept
      {
         // Stays 0 when the core throws.
         uint32_t count = 0;
         int32_t ignored = 0;
         guarded(&ignored, [&] { count = tRPCServerCore::instance().openConnections(); });
         return count;
      }
   }
}
