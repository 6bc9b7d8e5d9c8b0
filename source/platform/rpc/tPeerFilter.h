// tPeerFilter: the addresses and networks whose connections the RPC server
// serves, parsed from a list such as "127.0.0.1, ::1, 192.168.4.0/24".
#pragma once

#include <string>
#include <vector>

#include <asio/ip/address.hpp>

namespace nPAL
{
   class tPeerFilter
   {
   public:
      // False (and the filter unchanged) when an entry is neither an address
      // nor an address with a prefix length; `problem` then names it.
      bool parse(const std::string& list, std::string& problem);
      // An IPv4 address seen through an IPv6 socket (::ffff:a.b.c.d) is
      // matched as the IPv4 address.
      bool allows(const asio::ip::address& peer) const noexcept;

   private:
      struct tNetwork
      {
         asio::ip::address address;
         unsigned prefix = 0;   // leading bits that must match
      };

      static bool matches(const tNetwork& network, const asio::ip::address& peer) noexcept;

      std::vector<tNetwork> _networks;
   };

   // An address as the filter compares it: IPv4-mapped IPv6 addresses become
   // IPv4.
   asio::ip::address normalisedPeerAddress(const asio::ip::address& address) noexcept;

   // Reads an IPv4 address in its four-part dotted form or an IPv6 address;
   // the shortened IPv4 forms ("1.2.3") that some systems accept are not
   // taken, so that a list means the same everywhere.
   bool parseAddress(const std::string& text, asio::ip::address& address);
}
