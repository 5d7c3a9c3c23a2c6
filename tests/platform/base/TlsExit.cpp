// Loads the libraries named on its command line, uses their thread-local storage from the main
// thread and from threads still running when it ends, and ends: what a leak checker does at exit
// must not fail then. Exit status 2 when a library cannot be loaded.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <latch>
#include <thread>

int main(int argc, char** argv) {
  constexpr int kThreads = 4;
  std::latch touched((argc - 1) * kThreads);
  for (int i = 1; i < argc; ++i) {
    void* library = ::dlopen(argv[i], RTLD_NOW);
    auto* touch =
        library ? reinterpret_cast<char* (*)()>(::dlsym(library, "omvi_tls_touch")) : nullptr;
    if (!touch) {
      std::fprintf(stderr, "tls_exit: %s\n", ::dlerror());
      return 2;
    }
    touch();
    for (int t = 0; t < kThreads; ++t) {
      std::thread([touch, &touched] {
        touch();
        touched.count_down();
        for (;;) ::pause();
      }).detach();
    }
  }
  touched.wait();
  return 0;
}
