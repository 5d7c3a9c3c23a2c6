/*
 * Serves 32-bit numbers from one Mersenne Twister that all threads share under a mutex, seeded
 * from std::random_device at first use.
 */
#include "platform/base/Random.h"

#include <mutex>
#include <random>

#include "platform/base/Mutex.h"
#include "platform/base/ProcessState.h"

namespace base {
namespace {

struct Source {
  base::Mutex mutex;
  std::mt19937 engine{std::random_device{}()};
};

Source& source() {
  // Built once as a function-local static and never deleted; its reset hook reseeds the same
  // engine from the system.
  static Source* s = [] {
    auto* made = new Source;
    ProcessState::addResetHook("base.random", [made] {
      base::MutexLock lock(made->mutex);
      made->engine.seed(std::random_device{}());
    });
    return made;
  }();
  return *s;
}

}  // namespace

std::uint32_t arc4random() {
  Source& s = source();
  base::MutexLock lock(s.mutex);
  return static_cast<std::uint32_t>(s.engine());
}

void seedRandom(std::uint32_t seed) {
  Source& s = source();
  base::MutexLock lock(s.mutex);
  s.engine.seed(seed);
}

}  // namespace base
