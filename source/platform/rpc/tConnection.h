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
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/strand.hpp>

#include "platform/rpc/iNetworkSocketListener.h"
#include "platform/rpc/nRPCProtocol.h"

namespace nPAL
{
   class tServiceRun;
   struct tListenerEntry;

   class tConnection : public std::enable_shared_from_this<tConnection>
   {
   public:
      tConnection(std::shared_ptr<tServiceRun> run, asio::ip::tcp::socket socket, uint32_t maxFrameBytes);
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

   private:
      using tStrand = asio::strand<asio::io_context::executor_type>;

      void readHeader();
      void readBody();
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
      const uint32_t _maxFrameBytes;
      std::string _peerAddress;
      uint16_t _peerPort = 0;

      // Used on the strand only.
      uint8_t _header[nRPCProtocol::kHeaderSize] = {};
      nRPCProtocol::tFrameHeader _frame;
      std::vector<uint8_t> _body;
      std::vector<uint8_t> _outgoing;
      uint32_t _requestSequence = 0;
      bool _closed = false;

      std::mutex _stateMutex;
      std::shared_ptr<tListenerEntry> _entry;   // guarded by _stateMutex; set once, by the open
      iNetworkSocket* _socket = nullptr;        // guarded by _stateMutex
      bool _busy = false;                       // guarded by _stateMutex: a request is being handled
      bool _orphaned = false;                   // guarded by _stateMutex: the listener left during it
   };
}
