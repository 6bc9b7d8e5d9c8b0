#include "platform/spy/nSpyJson.h"

#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

namespace nSpyLog::nJson
{
   namespace
   {
      constexpr uint8_t kAccept = 0;
      constexpr uint8_t kReject = 1;

      // The UTF-8 decoder (a state machine over byte classes) that the
      // string escaping of the JSON library uses, so that a malformed
      // sequence is replaced at the same place.
      constexpr uint8_t kDecoder[400] = {
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // 00..1F
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // 20..3F
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // 40..5F
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // 60..7F
         1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9,   // 80..9F
         7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,   // A0..BF
         8, 8, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,   // C0..DF
         0xA, 0x3, 0x3, 0x3, 0x3, 0x3, 0x3, 0x3, 0x3, 0x3, 0x3, 0x3, 0x3, 0x4, 0x3, 0x3,                   // E0..EF
         0xB, 0x6, 0x6, 0x6, 0x5, 0x8, 0x8, 0x8, 0x8, 0x8, 0x8, 0x8, 0x8, 0x8, 0x8, 0x8,                   // F0..FF
         0x0, 0x1, 0x2, 0x3, 0x5, 0x8, 0x7, 0x1, 0x1, 0x1, 0x4, 0x6, 0x1, 0x1, 0x1, 0x1,                   // s0..s0
         1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1,   // s1..s2
         1, 2, 1, 1, 1, 1, 1, 2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1,   // s3..s4
         1, 2, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 1, 3, 1, 1, 1, 1, 1, 1,   // s5..s6
         1, 3, 1, 1, 1, 1, 1, 3, 1, 3, 1, 1, 1, 1, 1, 1, 1, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,   // s7..s8
      };

      uint8_t decode(uint8_t& state, uint32_t& codePoint, uint8_t byte) noexcept
      {
         const uint8_t type = kDecoder[byte];
         codePoint = state != kAccept ? (byte & 0x3Fu) | (codePoint << 6u) : (0xFFu >> type) & byte;
         state = kDecoder[256u + state * 16u + type];
         return state;
      }

      constexpr char kReplacement[] = "\xEF\xBF\xBD";
      constexpr char kHex[] = "0123456789abcdef";
   }

   void appendString(std::string& out, std::string_view bytes)
   {
      out += '"';
      uint8_t state = kAccept;
      uint32_t codePoint = 0;
      size_t lastAccept = out.size();   // the end of the text of the last whole character
      bool pending = false;             // bytes of an unfinished character are in out
      for (size_t i = 0; i < bytes.size(); ++i)
      {
         if (state == kAccept)
         {
            // Printable ASCII other than the quote and the backslash, the
            // bulk of names and texts, goes over as it is, a run at a time.
            size_t end = i;
            while (end < bytes.size())
            {
               const auto plain = static_cast<uint8_t>(bytes[end]);
               if (plain < 0x20 || plain > 0x7E || plain == '"' || plain == '\\') break;
               ++end;
            }
            if (end != i)
            {
               out.append(bytes.data() + i, end - i);
               lastAccept = out.size();
               i = end - 1;
               continue;
            }
         }
         const auto byte = static_cast<uint8_t>(bytes[i]);
         switch (decode(state, codePoint, byte))
         {
         case kAccept:
            switch (codePoint)
            {
            case 0x08: out += "\\b"; break;
            case 0x09: out += "\\t"; break;
            case 0x0A: out += "\\n"; break;
            case 0x0C: out += "\\f"; break;
            case 0x0D: out += "\\r"; break;
            case 0x22: out += "\\\""; break;
            case 0x5C: out += "\\\\"; break;
            default:
               if (codePoint <= 0x1F)
               {
                  const char escaped[6] = {'\\', 'u', '0', '0', kHex[codePoint >> 4], kHex[codePoint & 0xF]};
                  out.append(escaped, sizeof escaped);
               }
               else
               {
                  out += static_cast<char>(byte);
               }
               break;
            }
            lastAccept = out.size();
            pending = false;
            break;
         case kReject:
            // The unfinished character's bytes go; the byte that broke it
            // starts anew unless it was the first.
            if (pending) --i;
            out.resize(lastAccept);
            out += kReplacement;
            lastAccept = out.size();
            pending = false;
            state = kAccept;
            break;
         default:
            out += static_cast<char>(byte);
            pending = true;
            break;
         }
      }
      if (state != kAccept)
      {
         out.resize(lastAccept);
         out += kReplacement;
      }
      out += '"';
   }

   void appendUnsigned(std::string& out, uint64_t value)
   {
      char digits[24];
      size_t count = 0;
      do
      {
         digits[count++] = static_cast<char>('0' + value % 10);
         value /= 10;
      } while (value != 0);
      while (count > 0) out += digits[--count];
   }

   void appendSigned(std::string& out, int64_t value)
   {
      if (value < 0)
      {
         out += '-';
         appendUnsigned(out, ~static_cast<uint64_t>(value) + 1);
         return;
      }
      appendUnsigned(out, static_cast<uint64_t>(value));
   }

   void appendDouble(std::string& out, double value)
   {
      if (std::isnan(value)) return appendString(out, "nan");
      if (std::isinf(value)) return appendString(out, value > 0 ? "inf" : "-inf");
      char text[64];
      // The JSON library's own shortest form, so that the text is what it
      // would write.
      const char* end = nlohmann::detail::to_chars(text, text + sizeof text, value);
      out.append(text, static_cast<size_t>(end - text));
   }

   void appendBool(std::string& out, bool value)
   {
      out += value ? "true" : "false";
   }

   void appendKey(std::string& out, const char* key)
   {
      out += '"';
      out += key;
      out += "\":";
   }
}
