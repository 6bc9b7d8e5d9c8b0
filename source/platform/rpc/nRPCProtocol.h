// The frames of the RPC server's wire protocol, shared by the server and its
// client. Every frame starts with a header of 12 bytes, all fields
// big-endian:
//
//   offset 0  u16  0x5152 ("QR")
//          2  u8   protocol version (1)
//          3  u8   frame type
//          4  u32  value: the request kind (request), or the resulting
//                  32-bit code (opened, reply); 0 otherwise
//          8  u32  length of the body that follows
//
//   open     (peer -> server)  body: the listener's name, 1 to 255 bytes
//   opened   (server -> peer)  no body; value: 0 or a warning when the
//                              listener made a socket, else the error (the
//                              server then closes the connection)
//   request  (peer -> server)  body: u32 reply area size, then the request bytes
//   reply    (server -> peer)  body: the whole reply area
//
// A frame that breaks these rules (another magic or version, an unknown
// type, a body longer than the server's limit, a request before the open, a
// second open) ends the connection without an answer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nPAL::nRPCProtocol
{
   inline constexpr uint16_t kMagic = 0x5152;
   inline constexpr uint8_t kVersion = 1;
   inline constexpr size_t kHeaderSize = 12;
   inline constexpr size_t kReplySizeField = 4;
   inline constexpr uint32_t kMaxListenerName = 255;

   enum tFrameType : uint8_t
   {
      kFrameOpen = 1,
      kFrameOpened = 2,
      kFrameRequest = 3,
      kFrameReply = 4,
   };

   struct tFrameHeader
   {
      uint8_t version = 0;
      uint8_t type = 0;
      uint32_t value = 0;
      uint32_t length = 0;
   };

   inline void putU16(uint8_t* out, uint16_t value) noexcept
   {
      out[0] = static_cast<uint8_t>(value >> 8);
      out[1] = static_cast<uint8_t>(value);
   }

   inline void putU32(uint8_t* out, uint32_t value) noexcept
   {
      for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
   }

   inline uint32_t getU32(const uint8_t* in) noexcept
   {
      return (uint32_t{in[0]} << 24) | (uint32_t{in[1]} << 16) | (uint32_t{in[2]} << 8) | uint32_t{in[3]};
   }

   inline void encodeHeader(uint8_t* out, uint8_t type, uint32_t value, uint32_t length) noexcept
   {
      putU16(out, kMagic);
      out[2] = kVersion;
      out[3] = type;
      putU32(out + 4, value);
      putU32(out + 8, length);
   }

   // False when the bytes are not a header of this protocol version.
   inline bool decodeHeader(const uint8_t* in, tFrameHeader& header) noexcept
   {
      if (((uint16_t{in[0]} << 8) | in[1]) != kMagic || in[2] != kVersion) return false;
      header.version = in[2];
      header.type = in[3];
      header.value = getU32(in + 4);
      header.length = getU32(in + 8);
      return true;
   }

   // Whether a connection reads the body of a frame with this header: the
   // header must be of this protocol and the body within the server's limit.
   inline bool acceptsHeader(const uint8_t* in, uint32_t maxFrameBytes, tFrameHeader& header) noexcept
   {
      return decodeHeader(in, header) && header.length <= maxFrameBytes;
   }

   // What the server does with a whole frame; `opened` tells whether the
   // connection has opened its listener.
   enum class tFrameAction
   {
      kOpen,      // make a socket of the listener named by the body
      kRequest,   // hand the request to the socket and send its reply
      kRefuse,    // end the connection without an answer
   };

   inline tFrameAction actionFor(const tFrameHeader& header, const uint8_t* body, size_t bodySize, bool opened,
                                 uint32_t maxFrameBytes) noexcept
   {
      if (header.type == kFrameOpen && !opened)
      {
         return bodySize >= 1 && bodySize <= kMaxListenerName ? tFrameAction::kOpen : tFrameAction::kRefuse;
      }
      if (header.type == kFrameRequest && opened && bodySize >= kReplySizeField && getU32(body) <= maxFrameBytes)
      {
         return tFrameAction::kRequest;
      }
      return tFrameAction::kRefuse;
   }
}
