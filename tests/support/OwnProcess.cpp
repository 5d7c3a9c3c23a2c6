/*
 * Decides whether a test that forks may run in the current process and, when it may not, runs it
 * again alone in a freshly exec'd copy of this program. The copy is marked by an environment
 * variable that names the test, and startedFor reads that variable to recognise the copy. The
 * parent waits for the copy, reads its output from a log in the sandbox, and reports a failed
 * start, a signal or a non-zero exit as the current test's failure.
 */
#include "tests/support/OwnProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/TestSandbox.h"

extern char** environ;

namespace omvi::testing {
namespace {

// Names the test a process was started for.
constexpr const char* kOwnProcessVariable = "OMVI_OWN_PROCESS_TEST";

}  // namespace

// Counts the entries under /proc/self/task, one per thread. An error opening or stepping through
// the folder stops the count where it is, so a folder that cannot be opened gives 0.
int threadCount() {
  std::error_code ec;
  int count = 0;
  for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end;
       it.increment(ec)) {
    ++count;
  }
  return count;
}

namespace {

// Must run inside a test, because current_test_info is dereferenced without a check.
std::string currentTestName() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name();
}

// True only when the variable is set and equals `name` exactly, so a copy started for one test
// still checks another test.
bool startedFor(const std::string& name) {
  const char* test = std::getenv(kOwnProcessVariable);
  return test && name == test;
}

// Runs the test `name` in a new process of this program, alone, and reports its failures here.
void runAlone(const std::string& name) {
  // Everything the child needs is made before the fork: after it only exec may run.
  std::vector<std::string> env;
  // GTEST_ variables are dropped so that the parent's gtest settings, such as sharding, do not
  // reach the copy. Any inherited marker is dropped so that only the new one remains.
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (!entry.starts_with("GTEST_") && !entry.starts_with(std::string(kOwnProcessVariable) + "="))
      env.push_back(entry);
  }
  env.push_back(std::string(kOwnProcessVariable) + "=" + name);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The copy is this same binary, found through /proc/self/exe, run with a filter naming only this
  // test and with colour off so the log is plain text.
  std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=" + name;
  std::string color = "--gtest_color=no";
  char* argv[] = {program.data(), filter.data(), color.data(), nullptr};
  const std::string log = (sandbox() / "own-process.txt").string();
  const pid_t pid = ::fork();
  // Only open, dup2 and execve run in the child, sending standard output and error to the log.
  // Exit status 127 means exec failed, and the parent reports it as failed.
  if (pid == 0) {
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    ::execve(program.c_str(), argv, envp.data());
    ::_exit(127);
  }
  int status = 0;
  // A failed fork (pid < 0) or a failed wait leaves `waited` false, which is reported as could not
  // be started.
  const bool waited = pid > 0 && ::waitpid(pid, &status, 0) == pid;
  std::ifstream in(log);
  const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(waited && WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the test in a process of its own "
      << (!waited               ? std::string("could not be started")
          : WIFSIGNALED(status) ? "died of signal " + std::to_string(WTERMSIG(status))
                                : "failed")
      << ":\n"
      << output;
  // A filter that matched no test still exits 0, so gtest's banner for exactly one test is also
  // required.
  EXPECT_NE(output.find("Running 1 test from"), std::string::npos) << output;
}

}  // namespace

bool inProcessOfItsOwn() {
  const std::string name = currentTestName();
  if (startedFor(name) || threadCount() == 1) return true;
  runAlone(name);
  return false;
}

bool aloneInItsProcess() {
  const std::string name = currentTestName();
  if (startedFor(name)) return true;
  runAlone(name);
  return false;
}

}  // namespace omvi::testing
