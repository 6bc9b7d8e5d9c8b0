/*
 * Speaks the client side of the protocol over one TCP socket, blocking the caller while
 * asynchronous operations run on a private I/O context. Connecting sends an open frame with the
 * listener's name and expects an opened frame back; each request then sends one frame and reads a
 * header and the reply area. Both go through the same helper for the write and the header read. A
 * failure on the wire closes the socket, so a new connect is needed before the next request.
 */
#include "platform/rpc/tRPCClient.h"

#include <chrono>
#include <cstring>
#include <vector>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include "platform/rpc/nRPCProtocol.h"
#include "platform/rpc/nRPCStatusCodes.h"

namespace nPAL
{
   using namespace nRPCProtocol;

   // The socket is built on the context, so the context must stay declared first: members are made
   // in this order and destroyed in reverse.
   struct tRPCClient::tImplementation
   {
      asio::io_context context;
      asio::ip::tcp::socket socket{context};
      bool connected = false;
      int32_t openResult = 0;

      // Runs one asynchronous operation to its end or until the time is up;
      // false when it timed out (the socket is then closed).
      template <class tStart>
      bool run(uint32_t timeoutMilliseconds, asio::error_code& result, tStart&& start)
      {
         bool done = false;
         // A context that ran out of work or was stopped returns from run at once until it is
         // restarted.
         context.restart();
         // The handler writes to locals of this call and of the caller by reference, so run must
         // not return while the handler is still pending.
         start([&](const asio::error_code& error, auto&&...) {
            result = error;
            done = true;
         });
         if (timeoutMilliseconds == 0)
         {
            context.run();
         }
         else
         {
            context.run_for(std::chrono::milliseconds(timeoutMilliseconds));
         }
         if (done) return true;
         asio::error_code ignored;
         // Closing the socket cancels the pending operation, but its handler is still queued. The
         // second run lets it finish while the locals it refers to exist. The answer stays false
         // even if the handler then sets done.
         socket.close(ignored);
         context.restart();
         context.run();
         return false;
      }

      // Writes the bytes, then reads a header; the code for a failure.
      int32_t exchange(const std::vector<uint8_t>& outgoing, tFrameHeader& header, uint32_t timeout)
      {
         // The time limit applies to each step, not to the sum: with 1000 the write and the header
         // may take up to a second each, and a reply area after them another second.
         asio::error_code error;
         if (!run(timeout, error, [&](auto handler) { asio::async_write(socket, asio::buffer(outgoing), handler); }))
         {
            return kRPCErrorTimedOut;
         }
         if (error) return kRPCErrorConnectionClosed;
         uint8_t bytes[kHeaderSize];
         // async_read completes only when the whole header has arrived or the stream fails, so
         // decodeHeader never sees a partly filled buffer.
         if (!run(timeout, error, [&](auto handler) { asio::async_read(socket, asio::buffer(bytes), handler); }))
         {
            return kRPCErrorTimedOut;
         }
         if (error) return kRPCErrorConnectionClosed;
         return decodeHeader(bytes, header) ? 0 : kRPCErrorProtocol;
      }

      void fail(int32_t code, int32_t* errorCode)
      {
         // After a failure it is unknown how much of a frame has passed, so the stream cannot be
         // used for another exchange and is given up.
         asio::error_code ignored;
         socket.close(ignored);
         connected = false;
         mergeRPCCode(errorCode, code);
      }
   };

   tRPCClient::tRPCClient() noexcept : _implementation(nullptr)
   {
      try
      {
         // If this throws, the pointer stays null and the object remains usable: connect then
         // reports kRPCErrorOutOfMemory, request reports kRPCErrorNotConnected, and close does
         // nothing.
         _implementation = new tImplementation();
      }
      catch (...)
      {
      }
   }

   tRPCClient::~tRPCClient()
   {
      delete _implementation;
   }

   void tRPCClient::connect(const char* host, const char* port, const char* listenerName,
                            uint32_t timeoutMilliseconds, int32_t* errorCode) noexcept
   {
      if (errorCode != nullptr && *errorCode < 0) return;
      // The null tests must stand before the strlen calls, which would read through a null name.
      if (_implementation == nullptr || host == nullptr || port == nullptr || listenerName == nullptr ||
          std::strlen(listenerName) == 0 || std::strlen(listenerName) > kMaxListenerName)
      {
         mergeRPCCode(errorCode, _implementation == nullptr ? kRPCErrorOutOfMemory : kRPCErrorInvalidArgument);
         return;
      }
      tImplementation& self = *_implementation;
      try
      {
         // A client that is already connected drops that connection first, even if the new attempt
         // fails. This also resets openResult to 0.
         close();
         asio::error_code error;
         asio::ip::tcp::resolver resolver(self.context);
         const auto endpoints = resolver.resolve(host, port, error);
         if (error)
         {
            self.fail(kRPCErrorConnectionFailed, errorCode);
            return;
         }
         if (!self.run(timeoutMilliseconds, error,
                       [&](auto handler) { asio::async_connect(self.socket, endpoints, handler); }))
         {
            self.fail(kRPCErrorTimedOut, errorCode);
            return;
         }
         if (error)
         {
            self.fail(kRPCErrorConnectionFailed, errorCode);
            return;
         }

         const auto nameLength = static_cast<uint32_t>(std::strlen(listenerName));
         // The name travels without its terminator: for "echo" the header carries length 4 and the
         // frame is kHeaderSize + 4 bytes long.
         std::vector<uint8_t> open(kHeaderSize + nameLength);
         encodeHeader(open.data(), kFrameOpen, 0, nameLength);
         std::memcpy(open.data() + kHeaderSize, listenerName, nameLength);
         tFrameHeader header;
         int32_t code = self.exchange(open, header, timeoutMilliseconds);
         if (code == 0 && (header.type != kFrameOpened || header.length != 0)) code = kRPCErrorProtocol;
         // The opened frame carries the listener's code in its value field. A negative code is a
         // refusal and closes the connection; 0 or a positive code keeps it, and a code of 2, say,
         // is then found in openResult.
         if (code == 0) code = static_cast<int32_t>(header.value);
         if (code < 0)
         {
            self.fail(code, errorCode);
            return;
         }
         self.connected = true;
         self.openResult = code;
      }
      catch (...)
      {
         self.fail(kRPCErrorOutOfMemory, errorCode);
      }
   }

   void tRPCClient::request(uint32_t kind, const void* data, uint32_t length, uint8_t* reply, uint32_t replySize,
                            int32_t& resultCode, uint32_t timeoutMilliseconds, int32_t* errorCode) noexcept
   {
      if (errorCode != nullptr && *errorCode < 0) return;
      if (_implementation == nullptr || !_implementation->connected)
      {
         mergeRPCCode(errorCode, kRPCErrorNotConnected);
         return;
      }
      if ((data == nullptr && length != 0) || (reply == nullptr && replySize != 0))
      {
         mergeRPCCode(errorCode, kRPCErrorInvalidArgument);
         return;
      }
      tImplementation& self = *_implementation;
      try
      {
         // The payload is the wanted reply size followed by the data, so with 10 bytes of data the
         // header's length is kReplySizeField + 10.
         std::vector<uint8_t> frame(kHeaderSize + kReplySizeField + length);
         encodeHeader(frame.data(), kFrameRequest, kind, static_cast<uint32_t>(kReplySizeField + length));
         putU32(frame.data() + kHeaderSize, replySize);
         if (length != 0) std::memcpy(frame.data() + kHeaderSize + kReplySizeField, data, length);
         tFrameHeader header;
         int32_t code = self.exchange(frame, header, timeoutMilliseconds);
         // The reply must be exactly as long as was asked for. This is what allows the next read
         // to go straight into the caller's buffer.
         if (code == 0 && (header.type != kFrameReply || header.length != replySize)) code = kRPCErrorProtocol;
         if (code == 0 && replySize != 0)
         {
            asio::error_code error;
            if (!self.run(timeoutMilliseconds, error,
                          [&](auto handler) { asio::async_read(self.socket, asio::buffer(reply, replySize), handler); }))
            {
               code = kRPCErrorTimedOut;
            }
            else if (error)
            {
               code = kRPCErrorConnectionClosed;
            }
         }
         if (code != 0)
         {
            self.fail(code, errorCode);
            return;
         }
         // Set only on success; after a failure resultCode keeps its old value, though part of the
         // reply may have been written. A negative code from the service lands here and not in
         // errorCode, and the connection stays open.
         resultCode = static_cast<int32_t>(header.value);
      }
      catch (...)
      {
         self.fail(kRPCErrorOutOfMemory, errorCode);
      }
   }

   void tRPCClient::close() noexcept
   {
      if (_implementation == nullptr) return;
      asio::error_code ignored;
      _implementation->socket.close(ignored);
      _implementation->connected = false;
      _implementation->openResult = 0;
   }

   bool tRPCClient::isConnected() const noexcept
   {
      // Tells whether the open exchange succeeded and nothing has failed since. The socket is not
      // probed, so a peer that has gone is noticed only by the next request.
      return _implementation != nullptr && _implementation->connected;
   }

   int32_t tRPCClient::openResult() const noexcept
   {
      return _implementation != nullptr ? _implementation->openResult : 0;
   }
}
