// Test entry point shared by every test executable.
#include <gtest/gtest.h>

#include "common/tTestEnvironment.h"

int main(int argc, char** argv)
{
   testing::InitGoogleTest(&argc, argv);
   testing::AddGlobalTestEnvironment(new nQVTest::tTestEnvironment());
   return RUN_ALL_TESTS();
}
