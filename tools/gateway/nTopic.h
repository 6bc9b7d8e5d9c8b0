// Topics of the gateway. Every channel has one topic level below the prefix:
//
//   <prefix>/<channel>          its value (retained)
//   <prefix>/<channel>/set      write requests to it
//   <prefix>/<channel>/error    the answers to requests that failed
//   <prefix>/status             "online" or "offline" (retained, the last will)
//   <prefix>/status/dropped     value changes not delivered (retained)
//
// A channel name is written into its level as UTF-8 with these bytes
// percent-escaped (%XX, upper-case hexadecimal): '%', '/', '+', '#', the
// control characters 0x00 to 0x1F and 0x7F. Spaces and every other character
// stay as they are. A channel named exactly "status" is written "%73tatus",
// so that no channel level is the gateway's own. A channel's children are
// one level deeper than every channel, so a channel named "set" or "error"
// never meets another channel's requests.
#pragma once

#include <string>
#include <string_view>

namespace nQVGateway::nTopic
{
   std::string escapeChannel(std::string_view name);
   // The channel name of one topic level; false for a level that no escaped
   // name can be (a '%' without two hexadecimal digits, a byte that must be
   // escaped, or "status").
   bool unescapeChannel(std::string_view level, std::string& name);

   // A prefix is one or more topic levels without wildcards, NUL or a leading
   // '$'; a trailing '/' is dropped. False with a reason otherwise.
   bool normalisePrefix(std::string& prefix, std::string& reason);

   std::string channelTopic(const std::string& prefix, std::string_view name);
   std::string statusTopic(const std::string& prefix);
   std::string droppedTopic(const std::string& prefix);
   // The subscription that takes every channel's write requests.
   std::string setFilter(const std::string& prefix);

   // The escaped channel level of "<prefix>/<level>/set"; false for any other topic.
   bool setRequestLevel(const std::string& prefix, std::string_view topic, std::string& level);
}
