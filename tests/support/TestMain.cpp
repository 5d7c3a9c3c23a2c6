// Test entry point shared by every test program: the tests run in UTC with a UTF-8 locale, each
// in a fresh sandbox folder with every process-wide singleton reset before and after it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "tests/support/TestSandbox.h"

int main(int argc, char** argv) {
  // Set here rather than by CTest, so that a test program run by hand behaves the same.
  ::setenv("TZ", "UTC", 1);
  ::setenv("LANG", "C.UTF-8", 1);
  ::tzset();
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new omvi::testing::SandboxListener);
  return RUN_ALL_TESTS();
}
