/*
 * Turns the raw bytes of one captured value into JSON text appended to the caller's buffer. The
 * type code picks a form, and the element and total sizes must fit it before any bytes are read;
 * whatever does not fit is written as hexadecimal instead of being dropped. Numbers are copied out
 * of the bytes in the machine's own byte order, while handles are put together byte by byte.
 */
#include "platform/spy/nSpyValueDecoder.h"

#include <cstring>
#include <type_traits>

#include "platform/spy/include/qvSpyLog.h"
#include "platform/spy/nSpyJson.h"

namespace nSpyLog
{
   namespace
   {
      // Copies instead of casting the pointer, because a value may start at any byte offset and
      // need not be aligned for T. The caller makes sure that offset + sizeof(T) lies within the
      // bytes.
      template <class T>
      T readAt(std::string_view bytes, size_t offset) noexcept
      {
         T value{};
         std::memcpy(&value, bytes.data() + offset, sizeof value);
         return value;
      }

      // A little-endian handle of 4 or 8 bytes as "0x" and its hexadecimal digits.
      void appendHandle(std::string& out, std::string_view bytes)
      {
         uint64_t value = 0;
         // Goes from the last byte to the first, so the first ends up lowest: the bytes 78 56 34
         // 12 give 0x12345678. Four bytes leave the upper half zero.
         for (size_t i = bytes.size(); i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
         char text[24];
         size_t length = 0;
         // The body runs at least once, so a zero handle becomes "0x0". Digits come out lowest
         // first and are reversed below; 64 bits need at most 16 of them, plus the prefix.
         do
         {
            text[length++] = "0123456789abcdef"[value & 0xF];
            value >>= 4;
         } while (value != 0);
         char handle[24] = {'0', 'x'};
         for (size_t i = 0; i < length; ++i) handle[2 + i] = text[length - 1 - i];
         nJson::appendString(out, std::string_view(handle, length + 2));
      }

      // Writes two digits for each byte, high half first; an empty value gives {"hex":""}.
      void appendUndecoded(std::string& out, std::string_view bytes)
      {
         static constexpr char kDigits[] = "0123456789abcdef";
         out += "{\"hex\":\"";
         for (unsigned char byte : bytes)
         {
            out += kDigits[byte >> 4];
            out += kDigits[byte & 0x0F];
         }
         out += "\"}";
      }

      template <class T>
      void appendArray(std::string& out, std::string_view bytes)
      {
         out += '[';
         // Stops before an element that would run past the end; empty input gives [].
         for (size_t offset = 0; offset + sizeof(T) <= bytes.size(); offset += sizeof(T))
         {
            if (offset != 0) out += ',';
            if constexpr (std::is_same_v<T, double>) nJson::appendDouble(out, readAt<double>(bytes, offset));
            else nJson::appendUnsigned(out, readAt<T>(bytes, offset));
         }
         out += ']';
      }
   }

   // A case returns once it has written the value. A break means that the sizes did not fit and
   // leads to the hexadecimal form at the end, so exactly one JSON value is appended.
   void appendValue(std::string& out, uint32_t typeCode, uint32_t elementSize, std::string_view bytes)
   {
      const size_t size = bytes.size();
      switch (typeCode)
      {
      case kQvSpyTypeUnsigned:
      case kQvSpyTypeScalar:
         // Both sizes count: two 4-byte elements (element size 4, total 8) match neither line and
         // are shown as hexadecimal, not misread as one double.
         if (elementSize == 4 && size == 4) return nJson::appendUnsigned(out, readAt<uint32_t>(bytes, 0));
         if (elementSize == 8 && size == 8) return nJson::appendDouble(out, readAt<double>(bytes, 0));
         break;
      case kQvSpyTypeSize:
         if (size == 4) return nJson::appendUnsigned(out, readAt<uint32_t>(bytes, 0));
         break;
      case kQvSpyTypeByteArray:
         if (elementSize == 1) return appendArray<uint8_t>(out, bytes);
         break;
      case kQvSpyTypeDouble:
         if (size == 8) return nJson::appendDouble(out, readAt<double>(bytes, 0));
         break;
      case kQvSpyTypeDoubleArray:
         // A total of 20 bytes is no whole number of doubles, so it goes to hexadecimal with all
         // its bytes instead of losing the last four.
         if (elementSize == 8 && size % 8 == 0) return appendArray<double>(out, bytes);
         break;
      case kQvSpyTypeBool32:
         if (size == 4) return nJson::appendBool(out, readAt<uint32_t>(bytes, 0) != 0);
         break;
      case kQvSpyTypeSigned:
         if (size == 4) return nJson::appendSigned(out, readAt<int32_t>(bytes, 0));
         break;
      case kQvSpyTypeString:
         if (elementSize == 1) return nJson::appendString(out, bytes);
         break;
      case kQvSpyTypeHandle:
         if (size == 4 || size == 8) return appendHandle(out, bytes);
         break;
      case kQvSpyTypeAttributePair:
         if (elementSize == 4 && size == 8)
         {
            out += "{\"attribute\":";
            nJson::appendUnsigned(out, readAt<uint32_t>(bytes, 0));
            out += ",\"value\":";
            nJson::appendSigned(out, readAt<int32_t>(bytes, 4));
            out += '}';
            return;
         }
         break;
      default:
         break;
      }
      appendUndecoded(out, bytes);
   }
}
