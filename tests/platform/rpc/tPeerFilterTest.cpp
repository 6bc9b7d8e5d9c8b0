// Which peers an allow list lets in.
#include "platform/rpc/tPeerFilter.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
   // Checks that parse() reads a comma-separated list of addresses and networks and that allows()
   // then admits a peer that falls into one of them. An empty list parses without error but lets
   // nobody in. A list with one unreadable entry is refused as a whole.
   struct tCase
   {
      const char* list;
      const char* peer;
      bool allowed;
   };

   TEST(tPeerFilter, matchesAddressesAndNetworks)
   {
      const tCase cases[] = {
         {"127.0.0.1, ::1", "127.0.0.1", true},
         {"127.0.0.1, ::1", "127.0.0.2", false},
         {"127.0.0.1, ::1", "::1", true},
         {"127.0.0.1", "::ffff:127.0.0.1", true},   // an IPv4 peer on an IPv6 socket
         {"::1", "127.0.0.1", false},
         {"127.0.0.0/8", "127.200.3.4", true},
         {"192.168.4.0/23", "192.168.5.77", true},
         {"192.168.4.0/24", "192.168.5.77", false},
         {"10.0.0.0/0", "203.0.113.9", true},
         {"fe80::/10", "fe80::1234", true},
         {"fe80::/10", "fec0::1", false},
         {"", "127.0.0.1", false},
         {" ,\t, ", "127.0.0.1", false},
      };
      for (const tCase& c : cases)
      {
         nPAL::tPeerFilter filter;
         std::string problem;
         ASSERT_TRUE(filter.parse(c.list, problem)) << c.list << ": " << problem;
         EXPECT_EQ(filter.allows(asio::ip::make_address(c.peer)), c.allowed) << c.list << " / " << c.peer;
      }
   }

   TEST(tPeerFilter, refusesAListWithAnEntryItCannotRead)
   {
      for (const char* list : {"127.0.0.1, localhost", "10.0.0.0/33", "::/129", "10.0.0.0/", "10.0.0.0/8x", "1.2.3",
                               "10.0.0.0/-1", "1.2.3.4.5", "1..2.3", "0x7f.0.0.1"})
      {
         nPAL::tPeerFilter filter;
         std::string problem;
         // Loads a good list first, so the last check can show that a failed parse() leaves it in
         // force.
         ASSERT_TRUE(filter.parse("127.0.0.1", problem));
         EXPECT_FALSE(filter.parse(list, problem)) << list;
         EXPECT_NE(problem.find('"'), std::string::npos) << "names the entry: " << problem;
         EXPECT_TRUE(filter.allows(asio::ip::make_address("127.0.0.1"))) << "unchanged after " << list;
      }
   }
}
