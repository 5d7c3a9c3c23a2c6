// A program that used the thread-local storage of libraries it loaded ends cleanly under the leak
// checker. Blocks of 16 and 48 bytes are the sizes at which the sanitizers' runtime, watching
// __tls_get_addr, once recorded a range of garbage for the checker's scan to fault on at exit.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/CommandOutput.h"

namespace {

TEST(LeakCheckExitTest, AProgramUsingTheThreadStorageOfLibrariesItLoadedEndsCleanly) {
  const std::string command =
      std::string(OMVI_TLS_EXIT_PATH) + " " OMVI_TLS_MODULE_16 " " OMVI_TLS_MODULE_48 " 2>&1";
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const auto [output, status] = omvi::testing::runCommand(command);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
  }
}

}  // namespace
