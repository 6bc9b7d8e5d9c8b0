/*
 * Runs a peer's connection as a loop of asynchronous steps on one strand: readHeader,
 * readRestOfHeader and readBody collect a frame, onFrame hands it to onOpen or onRequest, and send
 * writes the answer and returns to readHeader. Each pending step holds a shared pointer to the
 * connection, which keeps it and its buffers alive. Failures and expired limits end in closeNow,
 * which acts once and makes later steps return early. Where both locks are needed, the listener
 * entry's mutex is taken before _stateMutex, since listenerLeaving arrives with the entry already
 * locked.
 */
#include "platform/rpc/tConnection.h"

#include <atomic>

#include <asio/bind_executor.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include "platform/rpc/nRPCStatusCodes.h"
#include "platform/rpc/tListenerEntry.h"
#include "platform/rpc/tRPCServerCore.h"
#include "platform/rpc/tServiceRun.h"
#include "platform/services/tTrace.h"

namespace nPAL
{
   using namespace nRPCProtocol;

   namespace
   {
      std::atomic<uint32_t> gNextConnection{1};

      uint32_t nextIdentifier() noexcept
      {
         uint32_t identifier = gNextConnection.fetch_add(1, std::memory_order_relaxed);
         // Zero is skipped when the counter wraps: after 4294967295 the next fetch yields 0 and
         // the second one 1.
         if (identifier == 0) identifier = gNextConnection.fetch_add(1, std::memory_order_relaxed);
         return identifier;
      }
   }

   tConnection::tConnection(std::shared_ptr<tServiceRun> run, asio::ip::tcp::socket socket,
                            const tConnectionLimits& limits)
      : _run(std::move(run)),
        _strand(asio::make_strand(_run->context())),
        _tcp(std::move(socket)),
        _identifier(nextIdentifier()),
        _limits(limits),
        _deadline(_strand)
   {
      noteProgress();
      asio::error_code error;
      const asio::ip::tcp::endpoint peer = _tcp.remote_endpoint(error);
      // If the peer is already gone, the address stays empty and the port 0.
      if (!error)
      {
         _peerAddress = peer.address().to_string();
         _peerPort = peer.port();
      }
   }

   tConnection::~tConnection() = default;

   // Needs a shared pointer that already owns the connection, so it cannot be called from the
   // constructor.
   void tConnection::start()
   {
      asio::post(_strand, [self = shared_from_this()] { self->readHeader(); });
   }

   // The post puts the close in line on the strand: while a request is being handled there, the
   // close waits until that handler returns.
   void tConnection::close()
   {
      asio::post(_strand, [self = shared_from_this()] { self->closeNow(); });
   }

   void tConnection::listenerLeaving(iNetworkSocketListener& listener)
   {
      {
         // onRequest picks up _socket and sets _busy under this same lock, so a request has either
         // claimed the socket already or will find it null.
         const std::lock_guard<std::mutex> lock(_stateMutex);
         if (_busy)
         {
            // The request in progress may be waiting for a lock that the
            // unregistering thread holds: it finishes on its own, and the
            // connection deletes the socket then.
            _orphaned = true;
            return;
         }
         if (_socket != nullptr)
         {
            int32_t code = 0;
            listener.destroySocket(&_socket, &code);
            _socket = nullptr;
         }
      }
      close();
   }

   // ---- Time limits -----------------------------------------------------------------

   void tConnection::noteProgress() noexcept
   {
      _lastProgress.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_release);
   }

   // `what` is kept as a bare pointer until the wait ends, so it must point to text that lasts, as
   // the literals passed here do.
   void tConnection::startDeadline(std::chrono::milliseconds limit, const char* what)
   {
      // Expiry handlers carry the generation they were started with. If wait 4 has expired and is
      // queued on the strand when wait 5 starts, it arrives without an error, yet 4 no longer
      // equals 5 and it returns.
      const uint64_t generation = ++_deadlineGeneration;
      _deadline.expires_after(limit);
      _deadline.async_wait(asio::bind_executor(
         _strand, [self = shared_from_this(), generation, what](const asio::error_code& error) {
            // A wait that was cancelled, or replaced after it had expired,
            // does nothing.
            if (error || generation != self->_deadlineGeneration || self->_closed) return;
            tTrace::getInstance().putPrefix(kRPCComponent, "tConnection", __LINE__)
               .putf("connection %u from %s: %s; closed", self->_identifier, self->_peerAddress.c_str(), what)
               .endl();
            self->closeNow();
         }));
   }

   void tConnection::stopDeadline()
   {
      // cancel cannot call back a handler that is already queued; the new generation disarms that
      // one.
      ++_deadlineGeneration;
      _deadline.cancel();
   }

   // ---- Reading ---------------------------------------------------------------------

   void tConnection::readHeader()
   {
      if (_closed) return;
      _serving.store(false, std::memory_order_release);
      noteProgress();
      startDeadline(_limits.idleTimeout, "idle beyond the idle time-out");
      // The first byte alone, so that the frame's time limit starts when the
      // frame does.
      readExactly(asio::buffer(_header, 1), &tConnection::readRestOfHeader);
   }

   // The buffer's memory is not copied, so it must stay in place until `next` runs; callers pass
   // members. A peer that closes its end also arrives here as an error.
   void tConnection::readExactly(asio::mutable_buffer buffer, void (tConnection::*next)())
   {
      asio::async_read(_tcp, buffer,
                       asio::bind_executor(_strand, [self = shared_from_this(), next](const asio::error_code& error, size_t) {
                          if (error)
                          {
                             self->closeNow();
                             return;
                          }
                          ((*self).*next)();
                       }));
   }

   void tConnection::readRestOfHeader()
   {
      if (_closed) return;
      noteProgress();
      startDeadline(_limits.frameTimeLimit, "a frame not complete within the frame time limit");
      readExactly(asio::buffer(_header + 1, kHeaderSize - 1), &tConnection::readBody);
   }

   void tConnection::readBody()
   {
      if (_closed) return;
      noteProgress();
      if (!acceptsHeader(_header, _limits.maxFrameBytes, _frame))
      {
         tTrace::getInstance().putPrefix(kRPCComponent, "tConnection", __LINE__)
            .putf("connection %u from %s: a malformed frame header; closed", _identifier, _peerAddress.c_str())
            .endl();
         closeNow();
         return;
      }
      // The length comes from the peer and may size the buffer only once acceptsHeader has agreed
      // to it. The limit started in readRestOfHeader keeps running, so header and body share one
      // time allowance.
      _body.resize(_frame.length);
      if (_frame.length == 0)
      {
         onFrame();
         return;
      }
      readExactly(asio::buffer(_body), &tConnection::onFrame);
   }

   void tConnection::onFrame()
   {
      if (_closed) return;
      stopDeadline();
      noteProgress();
      _serving.store(true, std::memory_order_release);
      bool opened = false;
      {
         const std::lock_guard<std::mutex> lock(_stateMutex);
         opened = _entry != nullptr;
      }
      const tFrameAction action = actionFor(_frame, _body.data(), _body.size(), opened, _limits.maxFrameBytes);
      if (action == tFrameAction::kOpen)
      {
         onOpen();
      }
      else if (action == tFrameAction::kRequest)
      {
         onRequest();
      }
      else
      {
         tTrace::getInstance().putPrefix(kRPCComponent, "tConnection", __LINE__)
            .putf("connection %u from %s: frame type %u out of place; closed", _identifier, _peerAddress.c_str(),
                  static_cast<unsigned>(_frame.type))
            .endl();
         closeNow();
      }
   }

   // ---- Opening a listener -------------------------------------------------------------

   void tConnection::onOpen()
   {
      const std::string name(_body.begin(), _body.end());
      int32_t code = 0;
      const std::shared_ptr<tListenerEntry> entry = tRPCServerCore::instance().findListener(name);
      if (entry == nullptr)
      {
         code = kRPCErrorListenerUnknown;
      }
      else
      {
         // Held through creation and registration, so whoever takes this lock to unregister finds
         // either no socket yet or the connection already listed.
         const std::lock_guard<std::mutex> entryLock(entry->mutex);
         if (entry->listener == nullptr)
         {
            code = kRPCErrorListenerUnknown;
         }
         else
         {
            iNetworkSocket* socket = nullptr;
            try
            {
               socket = entry->listener->createSocket(_identifier, _peerAddress.c_str(), &code);
            }
            catch (...)
            {
               code = kRPCErrorOutOfMemory;
            }
            // A negative code overrules a returned socket: it goes straight back and the open
            // fails. A positive code is a warning: the socket is kept and the peer gets the code
            // with the opened frame.
            if (socket != nullptr && code < 0)
            {
               int32_t ignored = 0;
               entry->listener->destroySocket(&socket, &ignored);
               socket = nullptr;
            }
            if (socket == nullptr)
            {
               // No socket and no error would look like success to the peer, so such a code
               // becomes an error.
               if (code >= 0) code = kRPCErrorListenerUnknown;
            }
            else
            {
               {
                  const std::lock_guard<std::mutex> lock(_stateMutex);
                  _entry = entry;
                  _socket = socket;
               }
               entry->connections.push_back(weak_from_this());
            }
         }
      }
      _outgoing.resize(kHeaderSize);
      encodeHeader(_outgoing.data(), kFrameOpened, static_cast<uint32_t>(code), 0);
      send(code < 0);
   }

   // ---- Requests -----------------------------------------------------------------------

   void tConnection::onRequest()
   {
      const uint32_t replySize = getU32(_body.data());
      // Header and reply share one buffer and go out in one write. Zero filling keeps bytes the
      // socket leaves unset from carrying parts of an earlier reply.
      _outgoing.assign(kHeaderSize + replySize, 0);

      iNetworkSocket* socket = nullptr;
      {
         const std::lock_guard<std::mutex> lock(_stateMutex);
         if (_socket != nullptr && !_orphaned)
         {
            socket = _socket;
            // From here until _busy is cleared, listenerLeaving leaves the socket alone, so it can
            // be used below without the lock.
            _busy = true;
         }
      }
      if (socket == nullptr)
      {
         // The listener left between two requests.
         closeNow();
         return;
      }

      int32_t code = 0;
      const uint8_t* request = _body.data() + kReplySizeField;
      const auto requestLength = static_cast<uint32_t>(_body.size() - kReplySizeField);
      try
      {
         socket->processRequest(request, requestLength, _identifier, ++_requestSequence, _peerAddress.c_str(),
                                _peerPort, _frame.value, _frame.version, _outgoing.data() + kHeaderSize, replySize,
                                code);
      }
      catch (...)
      {
         mergeRPCCode(&code, kRPCErrorOutOfMemory);
      }

      iNetworkSocket* orphan = nullptr;
      bool orphaned = false;
      {
         const std::lock_guard<std::mutex> lock(_stateMutex);
         // Clearing _busy and reading _orphaned under one lock leaves no gap: a listener leaving
         // before this is seen here, and one leaving afterwards finds the socket idle.
         _busy = false;
         orphaned = _orphaned;
         if (orphaned)
         {
            orphan = _socket;
            _socket = nullptr;
         }
      }
      // The listener is gone and may not be called: the socket goes by its
      // own virtual destructor, and the connection ends after the reply.
      delete orphan;

      encodeHeader(_outgoing.data(), kFrameReply, static_cast<uint32_t>(code), replySize);
      send(orphaned);
   }

   // _outgoing must not change until the write completes; the next frame is read only after that,
   // so nothing touches it meanwhile.
   void tConnection::send(bool closeAfterwards)
   {
      if (_closed) return;
      noteProgress();
      startDeadline(_limits.frameTimeLimit, "a reply not taken within the frame time limit");
      asio::async_write(_tcp, asio::buffer(_outgoing),
                        asio::bind_executor(_strand, [self = shared_from_this(), closeAfterwards](
                                                        const asio::error_code& error, size_t) {
                           if (error || closeAfterwards)
                           {
                              self->closeNow();
                              return;
                           }
                           self->readHeader();
                        }));
   }

   // ---- Closing ------------------------------------------------------------------------

   void tConnection::closeNow()
   {
      // Closing the socket makes a pending read or write complete with an error and call closeNow
      // again; that call stops here.
      if (_closed) return;
      _closed = true;
      stopDeadline();
      asio::error_code ignored;
      _tcp.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
      _tcp.close(ignored);
      // Room for another connection before the socket goes back, so that
      // whoever waits for the socket finds the room made.
      tRPCServerCore::instance().connectionClosed(*_run, *this);
      releaseSocket();
   }

   void tConnection::releaseSocket()
   {
      // _stateMutex is held just long enough to learn the entry, then released, so that entry and
      // state can be locked in that order. Asking for the entry's mutex while still holding
      // _stateMutex could deadlock with listenerLeaving.
      std::shared_ptr<tListenerEntry> entry;
      {
         const std::lock_guard<std::mutex> lock(_stateMutex);
         entry = _entry;
      }
      if (entry == nullptr) return;

      const std::lock_guard<std::mutex> entryLock(entry->mutex);
      iNetworkSocket* socket = nullptr;
      {
         const std::lock_guard<std::mutex> lock(_stateMutex);
         socket = _socket;
         _socket = nullptr;
      }
      if (socket != nullptr)
      {
         if (entry->listener != nullptr)
         {
            int32_t code = 0;
            entry->listener->destroySocket(&socket, &code);
         }
         else
         {
            delete socket;
         }
      }
      auto& list = entry->connections;
      for (auto it = list.begin(); it != list.end();)
      {
         const std::shared_ptr<tConnection> other = it->lock();
         // Also drops the entries of connections that no longer exist.
         it = (other == nullptr || other.get() == this) ? list.erase(it) : it + 1;
      }
   }
}
