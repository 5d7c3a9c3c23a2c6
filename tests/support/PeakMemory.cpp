// omvi_peak_memory FILE PROGRAM [ARGUMENTS...]: runs the program as its child and writes the
// child's peak resident memory in bytes, from the child's exit statistics, to FILE; ends as the
// child ended (its exit status, or its signal).
//
// A test cannot take the figure from its own children: a child starts as a copy of the test
// process (with vfork, its very memory), and the kernel keeps that process's peak in the child's
// statistics across the exec. This small program is the parent instead.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FILE PROGRAM [ARGUMENTS...]\n", argv[0]);
    return 2;
  }
  const pid_t child = ::fork();
  if (child < 0) return 2;
  if (child == 0) {
    ::execvp(argv[2], argv + 2);
    std::perror(argv[2]);
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  while (::wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 2;
  }
  if (FILE* out = std::fopen(argv[1], "w")) {
    std::fprintf(out, "%lld\n", static_cast<long long>(usage.ru_maxrss) * 1024);
    std::fclose(out);
  }
  if (WIFSIGNALED(status)) {
    // Ends the same way, without a core of its own.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::signal(WTERMSIG(status), SIG_DFL);
    ::raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
