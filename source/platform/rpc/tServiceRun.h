// tServiceRun: one period of service of the RPC server, from the first port
// listened on to the unregistering of the last listener. It owns the I/O
// context, the threads that run it, the listening sockets and the list of
// its connections.
//
// A run that ends (retire) closes its listening sockets at once, so that a
// new run can bind the same ports, and asks its connections to close; its
// threads end when the last piece of work is done, which may be a request
// that is still waiting for a lock. Nobody waits for that here: the server
// joins the threads of ended runs later, once they have finished.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

namespace nPAL
{
   class tConnection;

   class tServiceRun : public std::enable_shared_from_this<tServiceRun>
   {
   public:
      tServiceRun() = default;
      ~tServiceRun();
      tServiceRun(const tServiceRun&) = delete;
      tServiceRun& operator=(const tServiceRun&) = delete;

      // Starts the threads; false when the system refuses one (the run is
      // then retired and its started threads end).
      bool start(uint32_t threadCount);

      // Binds and listens; the bound port, or 0 with `problem` set.
      uint16_t listen(const std::string& requestedPort, const asio::ip::tcp::endpoint& endpoint,
                      std::string& problem);
      // The port bound for a port asked for, 0 when none.
      uint16_t boundPort(const std::string& requestedPort) const;
      bool hasPorts() const noexcept { return !_acceptors.empty(); }

      // Called under the server's lock.
      void retire();
      bool hasEnded() const noexcept;
      bool runsOnThisThread() const noexcept;
      // Joins every thread but the calling one.
      void join();

      asio::io_context& context() noexcept { return _context; }

      // Bookkeeping of the connections, guarded by the server's lock.
      std::vector<std::weak_ptr<tConnection>> connections;
      uint32_t openConnections = 0;

   private:
      struct tAcceptor
      {
         explicit tAcceptor(asio::io_context& context) : socket(context), pause(context) {}
         std::mutex mutex;                  // guards every call on socket and pause, and open
         asio::ip::tcp::acceptor socket;
         asio::steady_timer pause;          // after a failed accept (no descriptors left, say)
         bool open = false;
         std::string requestedPort;
         uint16_t boundPort = 0;
      };

      void accept(const std::shared_ptr<tAcceptor>& acceptor);
      void pauseAccepting(const std::shared_ptr<tAcceptor>& acceptor);
      void threadBody() noexcept;

      asio::io_context _context;
      std::optional<asio::executor_work_guard<asio::io_context::executor_type>> _work;   // guarded by the server's lock
      std::vector<std::shared_ptr<tAcceptor>> _acceptors;                               // guarded by the server's lock
      std::vector<std::thread> _threads;   // set in start, joined in join
      std::atomic<uint32_t> _finishedThreads{0};
      bool _retired = false;               // guarded by the server's lock
   };
}
