/*
 * Builds and takes apart the MQTT topics below a common prefix. escapeChannel turns a channel's
 * name into a single topic level by writing the bytes that would upset a topic as % and two hex
 * digits, and unescapeChannel reverses it. The prefix should pass normalisePrefix first, as the
 * topic builders join it with a slash unchecked. For an incoming topic setRequestLevel cuts out
 * the level, which is still escaped and needs unescapeChannel to become a name.
 */
#include "nTopic.h"

namespace nQVGateway::nTopic
{
   namespace
   {
      constexpr std::string_view kStatus = "status";
      constexpr char kHex[] = "0123456789ABCDEF";

      // The percent sign is included because it starts an escape: left plain, a channel named %2F
      // would decode to a slash. Bytes from 0x80 up pass, so UTF-8 names stay readable.
      bool mustEscape(unsigned char byte)
      {
         return byte == '%' || byte == '/' || byte == '+' || byte == '#' || byte < 0x20 || byte == 0x7F;
      }

      int hexValue(char digit)
      {
         if (digit >= '0' && digit <= '9') return digit - '0';
         if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
         if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
         return -1;
      }
   }

   std::string escapeChannel(std::string_view name)
   {
      std::string level;
      level.reserve(name.size());
      for (size_t i = 0; i < name.size(); ++i)
      {
         const unsigned char byte = static_cast<unsigned char>(name[i]);
         // Only the first letter of "status" is escaped: enough to keep the
         // level apart from the gateway's own.
         if (mustEscape(byte) || (i == 0 && name == kStatus))
         {
            // A slash is byte 0x2F and becomes %2F; the name status becomes %73tatus.
            level += '%';
            level += kHex[byte >> 4];
            level += kHex[byte & 0x0F];
         }
         else
         {
            level += static_cast<char>(byte);
         }
      }
      return level;
   }

   bool unescapeChannel(std::string_view level, std::string& name)
   {
      // The plain word is the level that statusTopic uses, so it names no channel.
      if (level == kStatus) return false;
      name.clear();
      for (size_t i = 0; i < level.size(); ++i)
      {
         const unsigned char byte = static_cast<unsigned char>(level[i]);
         if (byte != '%')
         {
            // A byte that escapeChannel would have escaped is refused when it stands plain.
            if (mustEscape(byte)) return false;
            name += static_cast<char>(byte);
            continue;
         }
         // Both digits must lie inside the level: %2F has size 3, and with i at 0 the last digit
         // is at index 2, which passes.
         if (i + 2 >= level.size()) return false;
         const int high = hexValue(level[i + 1]);
         const int low = hexValue(level[i + 2]);
         if (high < 0 || low < 0) return false;
         name += static_cast<char>(high * 16 + low);
         i += 2;
      }
      return true;
   }

   // Changes prefix in place, so plant/ becomes plant, and sets reason only on a false return.
   bool normalisePrefix(std::string& prefix, std::string& reason)
   {
      while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
      if (prefix.empty() || prefix == "/")
      {
         reason = "the topic prefix must not be empty";
         return false;
      }
      if (prefix.front() == '$')
      {
         reason = "the topic prefix must not start with '$' (the broker's own topics)";
         return false;
      }
      for (char c : prefix)
      {
         if (c == '+' || c == '#' || c == '\0')
         {
            reason = "the topic prefix must not hold '+', '#' or NUL";
            return false;
         }
      }
      return true;
   }

   std::string channelTopic(const std::string& prefix, std::string_view name)
   {
      return prefix + "/" + escapeChannel(name);
   }

   std::string statusTopic(const std::string& prefix)
   {
      return prefix + "/status";
   }

   std::string droppedTopic(const std::string& prefix)
   {
      return prefix + "/status/dropped";
   }

   std::string setFilter(const std::string& prefix)
   {
      return prefix + "/+/set";
   }

   bool setRequestLevel(const std::string& prefix, std::string_view topic, std::string& level)
   {
      constexpr std::string_view kSet = "/set";
      // This length test keeps the index and the substr starts below in range; the 1 is the slash
      // after the prefix. An empty level passes, as in plant//set.
      if (topic.size() < prefix.size() + 1 + kSet.size()) return false;
      if (topic.substr(0, prefix.size()) != prefix || topic[prefix.size()] != '/') return false;
      if (topic.substr(topic.size() - kSet.size()) != kSet) return false;
      const std::string_view middle = topic.substr(prefix.size() + 1, topic.size() - prefix.size() - 1 - kSet.size());
      if (middle.find('/') != std::string_view::npos) return false;
      level.assign(middle);
      return true;
   }
}
