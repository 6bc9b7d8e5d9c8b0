#include "platform/rpc/tServiceRun.h"

#include <chrono>
#include <system_error>

#include <asio/post.hpp>

#include "platform/rpc/nRPCPlatform.h"
#include "platform/rpc/tConnection.h"
#include "platform/rpc/tRPCServerCore.h"

namespace nPAL
{
   tServiceRun::~tServiceRun()
   {
      // The server frees a run only after joining its threads; a thread
      // that could not be joined (the calling one) is let go.
      for (std::thread& thread : _threads)
      {
         if (thread.joinable()) thread.detach();
      }
   }

   bool tServiceRun::start(uint32_t threadCount)
   {
      _work.emplace(asio::make_work_guard(_context));
      try
      {
         _threads.reserve(threadCount);
         for (uint32_t i = 0; i < threadCount; ++i) _threads.emplace_back([this] { threadBody(); });
      }
      catch (const std::system_error&)
      {
         retire();
         return false;
      }
      return true;
   }

   void tServiceRun::threadBody() noexcept
   {
      // A handler that throws (an allocation, say) ends only itself.
      for (;;)
      {
         try
         {
            _context.run();
            break;
         }
         catch (...)
         {
         }
      }
      _finishedThreads.fetch_add(1, std::memory_order_acq_rel);
   }

   uint16_t tServiceRun::listen(const std::string& requestedPort, const asio::ip::tcp::endpoint& endpoint,
                                std::string& problem)
   {
      auto acceptor = std::make_shared<tAcceptor>(_context);
      asio::error_code error;
      acceptor->socket.open(endpoint.protocol(), error);
      if (!error)
      {
         nRPCPlatform::prepareAcceptor(acceptor->socket);
         acceptor->socket.bind(endpoint, error);
      }
      if (!error) acceptor->socket.listen(asio::socket_base::max_listen_connections, error);
      if (!error) acceptor->boundPort = acceptor->socket.local_endpoint(error).port();
      if (error)
      {
         problem = error.message();
         asio::error_code ignored;
         acceptor->socket.close(ignored);
         return 0;
      }
      acceptor->requestedPort = requestedPort;
      acceptor->open = true;
      _acceptors.push_back(acceptor);
      // Accepting starts on a thread of the run: on Windows an operation
      // belongs to the thread that issued it, and the caller's thread may
      // end first (a request's thread of an earlier run, for instance).
      asio::post(_context, [run = shared_from_this(), acceptor] { run->accept(acceptor); });
      return acceptor->boundPort;
   }

   uint16_t tServiceRun::boundPort(const std::string& requestedPort) const
   {
      for (const auto& acceptor : _acceptors)
      {
         if (acceptor->requestedPort == requestedPort) return acceptor->boundPort;
      }
      return 0;
   }

   void tServiceRun::accept(const std::shared_ptr<tAcceptor>& acceptor)
   {
      const std::lock_guard<std::mutex> lock(acceptor->mutex);
      if (!acceptor->open) return;
      acceptor->socket.async_accept(
         [run = shared_from_this(), acceptor](const asio::error_code& error, asio::ip::tcp::socket socket) {
            if (error == asio::error::operation_aborted) return;
            if (error)
            {
               run->pauseAccepting(acceptor);
               return;
            }
            // admit takes the socket into a connection, or closes it; a
            // failed allocation loses this connection, not the port.
            try
            {
               tRPCServerCore::instance().admit(run, socket);
            }
            catch (...)
            {
            }
            run->accept(acceptor);
         });
   }

   void tServiceRun::pauseAccepting(const std::shared_ptr<tAcceptor>& acceptor)
   {
      // Accepting again at once would spin while the cause lasts.
      const std::lock_guard<std::mutex> lock(acceptor->mutex);
      if (!acceptor->open) return;
      acceptor->pause.expires_after(std::chrono::milliseconds(100));
      acceptor->pause.async_wait([run = shared_from_this(), acceptor](const asio::error_code& error) {
         if (!error) run->accept(acceptor);
      });
   }

   void tServiceRun::retire()
   {
      if (_retired) return;
      _retired = true;
      // The ports are free again when this returns.
      for (const auto& acceptor : _acceptors)
      {
         const std::lock_guard<std::mutex> lock(acceptor->mutex);
         acceptor->open = false;
         asio::error_code ignored;
         acceptor->socket.close(ignored);
         acceptor->pause.cancel();
      }
      _acceptors.clear();
      for (const auto& weak : connections)
      {
         if (const std::shared_ptr<tConnection> connection = weak.lock()) connection->close();
      }
      // With no more work the threads return from the context and end.
      _work.reset();
   }

   bool tServiceRun::hasEnded() const noexcept
   {
      return _finishedThreads.load(std::memory_order_acquire) == _threads.size();
   }

   bool tServiceRun::runsOnThisThread() const noexcept
   {
      for (const std::thread& thread : _threads)
      {
         if (thread.get_id() == std::this_thread::get_id()) return true;
      }
      return false;
   }

   void tServiceRun::join()
   {
      for (std::thread& thread : _threads)
      {
         if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
      }
   }
}
