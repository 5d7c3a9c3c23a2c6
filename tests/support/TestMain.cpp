// Test entry point shared by every test program: each test runs in a fresh sandbox folder with
// every process-wide singleton reset before and after it.
#include <gtest/gtest.h>

#include "tests/support/TestSandbox.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new omvi::testing::SandboxListener);
  return RUN_ALL_TESTS();
}
