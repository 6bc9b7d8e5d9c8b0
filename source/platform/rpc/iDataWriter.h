// iDataWriter: the RPC library's interface of a writer that encodes values
// into a reply. The slots are, in order: the destructor, a byte array, a wide
// string, two one-byte values, two 16-bit values, two 32-bit values, two
// 64-bit values, a 32-bit and a 64-bit floating-point value. The signed and
// unsigned variant of each width write the same bytes.
//
// Every write takes the caller's 32-bit error code last: a negative code on
// entry makes the write do nothing; a writer that runs out of room leaves a
// warning and never an error.
#pragma once

#include <cstdint>

namespace nPAL
{
   class iDataWriter
   {
   public:
      virtual ~iDataWriter() = default;

      // The length in bytes as unsigned 32-bit, then the bytes.
      virtual void writeByteArray(const uint8_t* bytes, uint32_t length, int32_t& errorCode) noexcept = 0;
      // The length in 16-bit units as unsigned 32-bit, then each unit.
      virtual void writeWideString(const char16_t* text, uint32_t length, int32_t& errorCode) noexcept = 0;
      virtual void writeI8(int8_t value, int32_t& errorCode) noexcept = 0;
      virtual void writeU8(uint8_t value, int32_t& errorCode) noexcept = 0;
      // The low 16 bits of the argument.
      virtual void writeI16(int32_t value, int32_t& errorCode) noexcept = 0;
      virtual void writeU16(uint32_t value, int32_t& errorCode) noexcept = 0;
      virtual void writeI32(int32_t value, int32_t& errorCode) noexcept = 0;
      virtual void writeU32(uint32_t value, int32_t& errorCode) noexcept = 0;
      virtual void writeI64(int64_t value, int32_t& errorCode) noexcept = 0;
      virtual void writeU64(uint64_t value, int32_t& errorCode) noexcept = 0;
      // The value's 4 (8) bytes as an unsigned value of that width.
      virtual void writeF32(float value, int32_t& errorCode) noexcept = 0;
      virtual void writeF64(double value, int32_t& errorCode) noexcept = 0;
   };
}
