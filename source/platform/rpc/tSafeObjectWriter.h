// tSafeObjectWriter: what an object that has an external form (a status, for
// instance) writes itself through. It wraps a data writer that may live in
// another module and keeps its callers from handing it anything it could
// misread: a null text is written as an empty one, lengths are counted here,
// and nothing is passed on once the error code is negative.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/rpc/iDataWriter.h"

namespace nPAL
{
   class tSafeObjectWriter
   {
   public:
      explicit tSafeObjectWriter(iDataWriter& writer) noexcept : _writer(writer) {}
      tSafeObjectWriter(const tSafeObjectWriter&) = delete;
      tSafeObjectWriter& operator=(const tSafeObjectWriter&) = delete;

      void writeU8(uint8_t value, int32_t& errorCode) noexcept
      {
         if (errorCode >= 0) _writer.writeU8(value, errorCode);
      }
      void writeU16(uint16_t value, int32_t& errorCode) noexcept
      {
         if (errorCode >= 0) _writer.writeU16(value, errorCode);
      }
      void writeI32(int32_t value, int32_t& errorCode) noexcept
      {
         if (errorCode >= 0) _writer.writeI32(value, errorCode);
      }
      void writeU32(uint32_t value, int32_t& errorCode) noexcept
      {
         if (errorCode >= 0) _writer.writeU32(value, errorCode);
      }
      void writeU64(uint64_t value, int32_t& errorCode) noexcept
      {
         if (errorCode >= 0) _writer.writeU64(value, errorCode);
      }
      void writeF64(double value, int32_t& errorCode) noexcept
      {
         if (errorCode >= 0) _writer.writeF64(value, errorCode);
      }
      void writeBytes(const uint8_t* bytes, uint32_t length, int32_t& errorCode) noexcept
      {
         if (errorCode < 0) return;
         if (bytes == nullptr) length = 0;
         _writer.writeByteArray(bytes, length, errorCode);
      }
      // A terminated UTF-8 text as a byte array (without its zero).
      void writeText(const char* text, int32_t& errorCode) noexcept
      {
         if (text == nullptr) text = "";
         writeBytes(reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(std::strlen(text)), errorCode);
      }
      // A terminated wide string (without its zero).
      void writeWideString(const char16_t* text, int32_t& errorCode) noexcept
      {
         if (errorCode < 0) return;
         uint32_t length = 0;
         if (text == nullptr) text = u"";
         while (text[length] != 0) ++length;
         _writer.writeWideString(text, length, errorCode);
      }

   private:
      iDataWriter& _writer;
   };
}
