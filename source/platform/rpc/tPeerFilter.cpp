/*
 * Decides whether a peer's address is on a configured list. parse turns the list into networks,
 * and allows compares a peer with them until one matches. Both sides pass through
 * normalisedPeerAddress, so an IPv4 peer is found under its IPv4 entry even when it came in
 * through an IPv6 socket. An empty list parses without complaint and admits nobody.
 */
#include "platform/rpc/tPeerFilter.h"

#include <cstdlib>

namespace nPAL
{
   asio::ip::address normalisedPeerAddress(const asio::ip::address& address) noexcept
   {
      if (address.is_v6() && address.to_v6().is_v4_mapped())
      {
         return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
      }
      return address;
   }

   bool parseAddress(const std::string& text, asio::ip::address& address)
   {
      if (text.find(':') == std::string::npos)
      {
         // a.b.c.d, each part one to three digits
         int parts = 1;
         int digits = 0;
         for (const char c : text)
         {
            if (c == '.')
            {
               if (digits == 0) return false;
               ++parts;
               digits = 0;
            }
            else if (c >= '0' && c <= '9' && digits < 3)
            {
               ++digits;
            }
            else
            {
               return false;
            }
         }
         if (parts != 4 || digits == 0) return false;
      }
      asio::error_code error;
      address = asio::ip::make_address(text, error);
      return !error;
   }

   bool tPeerFilter::parse(const std::string& list, std::string& problem)
   {
      std::vector<tNetwork> networks;
      size_t position = 0;
      while (position < list.size())
      {
         const size_t end = list.find_first_of(", \t", position);
         const std::string entry = list.substr(position, end == std::string::npos ? std::string::npos : end - position);
         position = end == std::string::npos ? list.size() : end + 1;
         // A comma followed by a space yields an empty piece between them.
         if (entry.empty()) continue;

         const size_t slash = entry.find('/');
         tNetwork network;
         bool usable = parseAddress(entry.substr(0, slash), network.address);
         network.address = normalisedPeerAddress(network.address);
         const unsigned width = network.address.is_v4() ? 32 : 128;
         network.prefix = width;
         if (usable && slash != std::string::npos)
         {
            const std::string digits = entry.substr(slash + 1);
            char* stop = nullptr;
            const unsigned long prefix = std::strtoul(digits.c_str(), &stop, 10);
            // strtoul accepts a sign, so signs are ruled out by hand. A number too large for it
            // comes back as its maximum and fails the width check.
            usable = !digits.empty() && digits[0] != '-' && digits[0] != '+' && *stop == '\0' && prefix <= width;
            network.prefix = static_cast<unsigned>(prefix);
         }
         if (!usable)
         {
            problem = "\"" + entry + "\" is no address or network";
            return false;
         }
         networks.push_back(network);
      }
      _networks = std::move(networks);
      return true;
   }

   bool tPeerFilter::allows(const asio::ip::address& peer) const noexcept
   {
      const asio::ip::address address = normalisedPeerAddress(peer);
      for (const tNetwork& network : _networks)
      {
         if (matches(network, address)) return true;
      }
      return false;
   }

   bool tPeerFilter::matches(const tNetwork& network, const asio::ip::address& peer) noexcept
   {
      if (network.address.is_v4() != peer.is_v4()) return false;
      unsigned char wanted[16] = {};
      unsigned char seen[16] = {};
      size_t size = 0;
      if (peer.is_v4())
      {
         const auto a = network.address.to_v4().to_bytes();
         const auto b = peer.to_v4().to_bytes();
         size = a.size();
         for (size_t i = 0; i < size; ++i)
         {
            wanted[i] = a[i];
            seen[i] = b[i];
         }
      }
      else
      {
         const auto a = network.address.to_v6().to_bytes();
         const auto b = peer.to_v6().to_bytes();
         size = a.size();
         for (size_t i = 0; i < size; ++i)
         {
            wanted[i] = a[i];
            seen[i] = b[i];
         }
      }
      unsigned bits = network.prefix;
      // A prefix of 0 skips the loop and matches every address of the same family.
      for (size_t i = 0; i < size && bits > 0; ++i)
      {
         const unsigned take = bits >= 8 ? 8 : bits;
         const auto mask = static_cast<unsigned char>(0xFFu << (8 - take));
         if ((wanted[i] & mask) != (seen[i] & mask)) return false;
         bits -= take;
      }
      return true;
   }
}
