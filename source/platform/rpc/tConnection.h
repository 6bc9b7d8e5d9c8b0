// tConnection: one peer's connection to the RPC server. It reads one frame
// at a time, lets the socket of the listener it opened handle each request,
// and writes the reply before it reads the next frame. Every step runs on
// the connection's strand; the listener's socket is called without any lock
// of the server held.
//
// The socket belongs to the connection from createSocket on. It goes back to
// the listener (destroySocket) when the connection closes, or when the
// listener is unregistered while the socket is idle; a socket that is
// handling a request at that moment is orphaned and deleted by the
// connection itself when the request is done.
//
// Time limits: a connection waiting for the first byte of a frame is closed
// when the idle time-out passes; once that byte has come, the rest of the
// frame must arrive within the frame time limit, and a reply must be taken
// by the peer within the same limit. No limit runs while a request is being
// handled.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <asio/buffer.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include "platform/rpc/iNetworkSocketListener.h"
#include "platform/rpc/nRPCProtocol.h"

namespace nPAL
{
   class tServiceRun;
   struct tListenerEntry;

   // What a connection takes from the server's settings when it is accepted.
   struct tConnectionLimits
   {
      uint32_t maxFrameBytes = 0;
      std::chrono::milliseconds frameTimeLimit{0};
      std::chrono::milliseconds idleTimeout{0};
   };

   class tConnection : public std::enable_shared_from_this<tConnection>
   {
   public:
      tConnection(std::shared_ptr<tServiceRun> run, asio::ip::tcp::socket socket, const tConnectionLimits& limits);
      ~tConnection();
      tConnection(const tConnection&) = delete;
      tConnection& operator=(const tConnection&) = delete;

      // Reads the first frame.
      void start();
      // Closes the connection soon, from any thread.
      void close();
      // The listener of this connection is being unregistered; called under
      // the listener entry's lock, with the listener still alive.
      void listenerLeaving(iNetworkSocketListener& listener);

      // For the server's choice of a connection to close when another peer
      // waits for room: the peer's address, whether a request is being
      // handled or answered, and when the connection last made progress.
      const std::string& peerAddress() const noexcept { return _peerAddress; }
      bool isServing() const noexcept { return _serving.load(std::memory_order_acquire); }
      std::chrono::steady_clock::rep lastProgress() const noexcept
      {
         return _lastProgress.load(std::memory_order_acquire);
      }

      // Whether the connection still takes one of the run's places; guarded
      // by the server's lock.
      bool holdsPlace = true;

   private:
      using tStrand = asio::strand<asio::io_context::executor_type>;

      void readHeader();
      // Reads until the buffer is full, then goes on with `next`; a failed
      // read closes the connection.
      void readExactly(asio::mutable_buffer buffer, void (tConnection::*next)());
      void readRestOfHeader();
      void readBody();
      // Closes the connection when `limit` passes before the next step.
      void startDeadline(std::chrono::milliseconds limit, const char* what);
      void stopDeadline();
      void noteProgress() noexcept;
      void onFrame();
      void onOpen();
      void onRequest();
      void send(bool closeAfterwards);
      void closeNow();
      void releaseSocket();

      const std::shared_ptr<tServiceRun> _run;
      tStrand _strand;
      asio::ip::tcp::socket _tcp;   // used on the strand only
      const uint32_t _identifier;
      const tConnectionLimits _limits;
      std::string _peerAddress;   // set by the constructor
      uint16_t _peerPort = 0;

      // Used on the strand only.
      uint8_t _header[nRPCProtocol::kHeaderSize] = {};
      nRPCProtocol::tFrameHeader _frame;
      std::vector<uint8_t> _body;
      std::vector<uint8_t> _outgoing;
      uint32_t _requestSequence = 0;
      bool _closed = false;
      asio::steady_timer _deadline;
      uint64_t _deadlineGeneration = 0;   // a wait of an earlier generation does nothing

      std::atomic<bool> _serving{false};
      std::atomic<std::chrono::steady_clock::rep> _lastProgress{0};

      std::mutex _stateMutex;
      std::shared_ptr<tListenerEntry> _entry;   // guarded by _stateMutex; set once, by the open
      iNetworkSocket* _socket = nullptr;        // guarded by _stateMutex
      bool _busy = false;                       // guarded by _stateMutex: a request is being handled
      bool _orphaned = false;                   // guarded by _stateMutex: the listener left during it
   };
}
