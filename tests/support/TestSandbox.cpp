/*
 * Gives each test its own empty folder under a per-process root in the temporary directory, and
 * resets process-wide state through the listener's start and end hooks. The current folder is held
 * in one global that sandbox() returns.
 */
#include "tests/support/TestSandbox.h"

#include <unistd.h>

#include <string>

#include "platform/base/Clock.h"
#include "platform/base/ProcessState.h"

namespace omvi::testing {
namespace {

std::filesystem::path g_current;

std::filesystem::path runRoot() {
  // Made once per process and named after the pid, so test programs running at the same time get
  // separate roots. Anything left from an earlier process with the same pid is removed first.
  static const std::filesystem::path root = [] {
    auto dir = std::filesystem::temp_directory_path() / ("omvi-test-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
  }();
  return root;
}

}  // namespace

void SandboxListener::OnTestStart(const ::testing::TestInfo& info) {
  std::string name = std::string(info.test_suite_name()) + "." + info.name();
  // Slashes in parameterized names would make nested folders, so "Inst/Suite.Case/0" becomes
  // "Inst_Suite.Case_0".
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  g_current = runRoot() / name;
  std::filesystem::remove_all(g_current);
  std::filesystem::create_directories(g_current);
  base::ProcessState::setHomeDirectory(g_current);
  // Every test starts on the manual clock at its default start; time moves only when it says.
  base::Clock::useManual();
  base::ProcessState::resetAll();
}

void SandboxListener::OnTestEnd(const ::testing::TestInfo&) {
  base::ProcessState::resetAll();
  std::error_code ec;
  std::filesystem::remove_all(g_current, ec);
  // Errors are ignored, and the root itself is removed once no sandbox is left in it.
  if (std::filesystem::is_empty(runRoot(), ec)) std::filesystem::remove(runRoot(), ec);
}

std::filesystem::path sandbox() { return g_current; }

}  // namespace omvi::testing
