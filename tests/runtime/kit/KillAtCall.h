#pragma once

// Crash tests at chosen moments: runs a piece of work in a forked child under ptrace and kills it
// with SIGKILL just before its n-th system call, so every point between two system calls (after a
// truncation, after a rename, ...) can be tried in turn, the same way on every run. Only the
// child's first thread is stopped and counted; threads it starts run on and die with it. The
// fork is refused (a failure) in a process with other threads: a test that kills starts with
// omvi::testing::inProcessOfItsOwn().

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "tests/support/OwnProcess.h"

namespace omvi::testing {

struct KilledRun {
  bool killed = false;
  int calls = 0;    // system calls made before the end (or the kill)
  bool ok = false;  // ran to its end and `work` answered true
  // The number of each system call made, in order (x86-64 numbering), when asked for.
  std::vector<long> numbers;
};

// `killAt` < 0 lets the work run to its end. With `recordNumbers` the run keeps the number of
// each system call.
inline KilledRun runKilledAtCall(const std::function<bool()>& work, int killAt,
                                 bool recordNumbers = false) {
  KilledRun run;
  if (const int threads = threadCount(); threads != 1) {
    ADD_FAILURE() << "a child forked beside " << threads - 1
                  << " other threads would find their pools and locks dead: the test must start "
                     "with inProcessOfItsOwn()";
    return run;
  }
  const pid_t child = ::fork();
  if (child < 0) return run;
  if (child == 0) {
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::raise(SIGSTOP);
    const bool ok = work();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return run;
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
           reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
  bool entering = true;
  int pass = 0;
  for (;;) {
    ::ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(static_cast<long>(pass)));
    pass = 0;
    if (::waitpid(child, &status, 0) != child) return run;
    if (WIFEXITED(status)) {
      run.ok = WEXITSTATUS(status) == 0;
      return run;
    }
    if (WIFSIGNALED(status)) return run;
    if (!WIFSTOPPED(status)) continue;
    const int signal = WSTOPSIG(status);
    if (signal == (SIGTRAP | 0x80)) {
      if (entering) {
        if (run.calls == killAt) {
          ::kill(child, SIGKILL);
          ::waitpid(child, &status, 0);
          run.killed = true;
          return run;
        }
        ++run.calls;
        if (recordNumbers) {
          struct user_regs_struct regs {};
          if (::ptrace(PTRACE_GETREGS, child, nullptr, &regs) == 0) {
            run.numbers.push_back(static_cast<long>(regs.orig_rax));
          }
        }
      }
      entering = !entering;
    } else {
      pass = signal;
    }
  }
}

// The kill points to try for work of `calls` system calls: all of them when there are few, else
// the first and last few and a seeded sample between.
inline std::vector<int> killPoints(int calls, int most = 400, unsigned seed = 58) {
  std::vector<int> points;
  if (calls <= most) {
    for (int i = 0; i <= calls; ++i) points.push_back(i);
    return points;
  }
  for (int i = 0; i < 20; ++i) points.push_back(i);
  for (int i = calls - 20; i <= calls; ++i) points.push_back(i);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pick(20, calls - 21);
  while (static_cast<int>(points.size()) < most) points.push_back(pick(random));
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

}  // namespace omvi::testing
