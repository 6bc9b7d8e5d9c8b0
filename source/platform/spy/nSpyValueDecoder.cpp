#include "platform/spy/nSpyValueDecoder.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "platform/spy/include/qvSpyLog.h"

namespace nSpyLog
{
   namespace
   {
      template <class T>
      T readAt(const std::string& bytes, size_t offset) noexcept
      {
         T value{};
         std::memcpy(&value, bytes.data() + offset, sizeof value);
         return value;
      }

      std::string toHex(const std::string& bytes)
      {
         static constexpr char kDigits[] = "0123456789abcdef";
         std::string text;
         text.reserve(bytes.size() * 2);
         for (unsigned char byte : bytes)
         {
            text += kDigits[byte >> 4];
            text += kDigits[byte & 0x0F];
         }
         return text;
      }

      // A little-endian handle of 4 or 8 bytes as "0x" and its hexadecimal digits.
      std::string handleText(const std::string& bytes)
      {
         uint64_t value = 0;
         for (size_t i = bytes.size(); i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
         char text[24];
         std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
         return text;
      }

      // JSON has no number for NaN and the infinities; they are shown as text.
      nlohmann::json doubleValue(double value)
      {
         if (std::isnan(value)) return "nan";
         if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
         return value;
      }

      nlohmann::json undecoded(const std::string& bytes)
      {
         return nlohmann::json{{"hex", toHex(bytes)}};
      }

      template <class T>
      nlohmann::json arrayOf(const std::string& bytes)
      {
         nlohmann::json values = nlohmann::json::array();
         for (size_t offset = 0; offset + sizeof(T) <= bytes.size(); offset += sizeof(T))
         {
            if constexpr (std::is_same_v<T, double>)
            {
               values.push_back(doubleValue(readAt<double>(bytes, offset)));
            }
            else
            {
               values.push_back(readAt<T>(bytes, offset));
            }
         }
         return values;
      }
   }

   nlohmann::json decodeValue(uint32_t typeCode, uint32_t elementSize, const std::string& bytes)
   {
      const size_t size = bytes.size();
      switch (typeCode)
      {
      case kQvSpyTypeUnsigned:
      case kQvSpyTypeScalar:
         if (elementSize == 4 && size == 4) return readAt<uint32_t>(bytes, 0);
         if (elementSize == 8 && size == 8) return doubleValue(readAt<double>(bytes, 0));
         break;
      case kQvSpyTypeSize:
         if (size == 4) return readAt<uint32_t>(bytes, 0);
         break;
      case kQvSpyTypeByteArray:
         if (elementSize == 1) return arrayOf<uint8_t>(bytes);
         break;
      case kQvSpyTypeDouble:
         if (size == 8) return doubleValue(readAt<double>(bytes, 0));
         break;
      case kQvSpyTypeDoubleArray:
         if (elementSize == 8 && size % 8 == 0) return arrayOf<double>(bytes);
         break;
      case kQvSpyTypeBool32:
         if (size == 4) return readAt<uint32_t>(bytes, 0) != 0;
         break;
      case kQvSpyTypeSigned:
         if (size == 4) return readAt<int32_t>(bytes, 0);
         break;
      case kQvSpyTypeString:
         if (elementSize == 1) return bytes;
         break;
      case kQvSpyTypeHandle:
         if (size == 4 || size == 8) return handleText(bytes);
         break;
      case kQvSpyTypeAttributePair:
         if (elementSize == 4 && size == 8)
         {
            return nlohmann::json{{"attribute", readAt<uint32_t>(bytes, 0)}, {"value", readAt<int32_t>(bytes, 4)}};
         }
         break;
      default:
         break;
      }
      return undecoded(bytes);
   }
}
