// Fixture of the project link tests: the library through its facade on a
// small system store, its listener on an ephemeral port, and a peer that
// sends project URLs as UTF-16 over TCP and reads the replies back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/tTestEnvironment.h"
#include "platform/rpc/tRPCClient.h"
#include "platform/rpc/tRPCServerSettings.h"
#include "platform/status/tStatus2ExternalForm.h"
#include "qvsrvru/tIOManager.h"
#include "qvsrvr/registry/tIOManagerImpl.h"

namespace nQVTest
{
   // The bytes of a URL as a peer sends them: UTF-16 units, little-endian.
   std::vector<uint8_t> urlBytes(const std::u16string& url);

   struct tLinkReply
   {
      int32_t errorCode = 0;   // of the exchange itself
      int32_t result = 0;      // the code the socket returned
      uint32_t flag = 0;
      nPAL::tStatus2ExternalForm status;
      std::vector<uint8_t> area;
   };

   class tProjectLinkTest : public testing::Test
   {
   protected:
      static const char* const kStore;

      void SetUp() override;
      void TearDown() override;

      // Connects the peer to the listener of the current registry.
      void connectPeer();
      tLinkReply send(uint32_t kind, const std::vector<uint8_t>& request, uint32_t replySize = 512);
      // Writes a project store of one analog output channel, "Proj/ao0".
      std::u16string writeProject();
      void releaseManager();

      tFaultGuard faults;
      tScopedManualClock clock;
      nQVSRVR100::tIOManager* manager = nullptr;
      nQVSRVR100::tIOManagerImpl* registry = nullptr;
      nPAL::tRPCClient peer;
      nPAL::tRPCServerSettings savedSettings;
      std::vector<std::string> files;
   };
}
