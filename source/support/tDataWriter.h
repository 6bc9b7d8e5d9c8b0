// tDataWriter<tSink>: encodes values into a byte sink (a
// tArrayWriter<unsigned char>) in big-endian order, the most significant
// byte first.
//
// Every write takes the caller's error code last and does nothing when it is
// negative. When the sink is full, the bytes of the value that no longer fit
// are dropped and the warning 88800 is left in a code that was 0; a code that
// holds a warning or an error keeps it. Later writes go on trying, so a form
// is cut where the room ends.
#pragma once

#include <cstdint>
#include <cstring>

namespace nQVSRVR100
{
   // The array is full: what followed was cut.
   inline constexpr int32_t kWarningArrayFull = 88800;

   template <class tSink>
   class tDataWriter
   {
   public:
      explicit tDataWriter(tSink& sink) noexcept : _sink(sink) {}
      tDataWriter(const tDataWriter&) = delete;
      tDataWriter& operator=(const tDataWriter&) = delete;

      void writeU8(uint8_t value, int32_t& errorCode) noexcept { writeBigEndian(value, 1, errorCode); }
      void writeU16(uint16_t value, int32_t& errorCode) noexcept { writeBigEndian(value, 2, errorCode); }
      void writeU32(uint32_t value, int32_t& errorCode) noexcept { writeBigEndian(value, 4, errorCode); }
      void writeU64(uint64_t value, int32_t& errorCode) noexcept { writeBigEndian(value, 8, errorCode); }

      void writeF32(float value, int32_t& errorCode) noexcept
      {
         uint32_t bits = 0;
         std::memcpy(&bits, &value, sizeof bits);
         writeU32(bits, errorCode);
      }

      void writeF64(double value, int32_t& errorCode) noexcept
      {
         uint64_t bits = 0;
         std::memcpy(&bits, &value, sizeof bits);
         writeU64(bits, errorCode);
      }

      // The length as a 32-bit value, then each byte as a value of its own.
      void writeBytes(const uint8_t* bytes, uint32_t length, int32_t& errorCode) noexcept
      {
         writeU32(length, errorCode);
         for (uint32_t i = 0; i < length && errorCode >= 0; ++i) writeU8(bytes[i], errorCode);
      }

      // The length in units as a 32-bit value, then each unit as a 16-bit value.
      void writeWideString(const char16_t* text, uint32_t length, int32_t& errorCode) noexcept
      {
         writeU32(length, errorCode);
         for (uint32_t i = 0; i < length && errorCode >= 0; ++i) writeU16(static_cast<uint16_t>(text[i]), errorCode);
      }

   private:
      // The value's `size` low bytes, most significant first.
      void writeBigEndian(uint64_t value, unsigned size, int32_t& errorCode) noexcept
      {
         if (errorCode < 0) return;
         for (unsigned i = size; i-- > 0;)
         {
            if (!_sink.append(static_cast<unsigned char>(value >> (8 * i))))
            {
               // Once for the value; the rest of its bytes go with it.
               if (errorCode == 0) errorCode = kWarningArrayFull;
               return;
            }
         }
      }

      tSink& _sink;
   };
}
