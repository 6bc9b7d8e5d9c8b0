// tVirtualDataWriter<tWriter>: a data writer (tDataWriter) behind the RPC
// library's iDataWriter interface, so that a status object of the platform
// library can write its external form into the library's reply area. Each
// slot does nothing when the error code is negative and otherwise forwards
// to the data writer; the signed and unsigned slots of a width write the
// same bytes.
#pragma once

#include <cstdint>

#include "platform/rpc/iDataWriter.h"

namespace nQVSRVR100
{
   template <class tWriter>
   class tVirtualDataWriter final : public nPAL::iDataWriter
   {
   public:
      explicit tVirtualDataWriter(tWriter& writer) noexcept : _writer(writer) {}
      tVirtualDataWriter(const tVirtualDataWriter&) = delete;
      tVirtualDataWriter& operator=(const tVirtualDataWriter&) = delete;
      ~tVirtualDataWriter() override = default;

      void writeByteArray(const uint8_t* bytes, uint32_t length, int32_t& errorCode) noexcept override
      {
         if (errorCode >= 0) _writer.writeBytes(bytes, length, errorCode);
      }
      void writeWideString(const char16_t* text, uint32_t length, int32_t& errorCode) noexcept override
      {
         if (errorCode >= 0) _writer.writeWideString(text, length, errorCode);
      }
      void writeI8(int8_t value, int32_t& errorCode) noexcept override
      {
         if (errorCode >= 0) _writer.writeU8(static_cast<uint8_t>(value), errorCode);
      }
      void writeU8(uint8_t value, int32_t& errorCode) noexcept override
      {
         if (errorCode >= 0) _writer.writeU8(value, errorCode);
      }
      void writeI16(int32_t value, int32_t& errorCode) noexcept override
      {
         if (errorCode >= 0) _writer.writeU16(static_cast<uint16_t>(value), errorCode);
      }
      void writeU16(uint32_t value, int32_t& errorCode) noexcept override
      {
         if (errorCode >= 0) _writer.writeU16(static_cast<uint16_t>(value), errorCode);
      }
      void writeI32(int32_t value, int32_t& errorCode) noexcept override
      {
         if (errorCode >= 0) _writer.writeU32(static_cast<uint32_t>(value), errorCode);
      }
      void writeU32(uint32_t value, int32_t& errorCode) noexcept override
      {
         if (errorCode >= 0) _writer.writeU32(value, errorCode);
      }
      void writeI64(int64_t value, int32_t& errorCode) noexcept override
      {
         if (errorCode >= 0) _writer.writeU64(static_cast<uint64_t>(value), errorCode);
      }
      void writeU64(uint64_t value, int32_t& errorCode) noexcept override
      {
         if (errorCode >= 0) _writer.writeU64(value, errorCode);
      }
      void writeF32(float value, int32_t& errorCode) noexcept override
      {
         if (errorCode >= 0) _writer.writeF32(value, errorCode);
      }
      void writeF64(double value, int32_t& errorCode) noexcept override
      {
         if (errorCode >= 0) _writer.writeF64(value, errorCode);
      }

   private:
      tWriter& _writer;
   };
}
