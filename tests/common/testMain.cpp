// Test entry point shared by every test executable.
#include <gtest/gtest.h>

#include "common/tTestEnvironment.h"
#include "platform/rpc/tRPCServer.h"

int main(int argc, char** argv)
{
   testing::InitGoogleTest(&argc, argv);
   // Registries made by tests listen on ports of their own, never on the
   // fixed port of the project link, so test processes never meet.
   nPAL::nTesting::useEphemeralRPCPorts(true);
   testing::AddGlobalTestEnvironment(new nQVTest::tTestEnvironment());
   return RUN_ALL_TESTS();
}
