#include "platform/base/Random.h"

#include <mutex>
#include <random>

#include "platform/base/ProcessState.h"

namespace base {
namespace {

struct Source {
  std::mutex mutex;
  std::mt19937 engine{std::random_device{}()};
};

Source& source() {
  static Source* s = [] {
    auto* made = new Source;
    ProcessState::addResetHook("base.random", [made] {
      std::lock_guard lock(made->mutex);
      made->engine.seed(std::random_device{}());
    });
    return made;
  }();
  return *s;
}

}  // namespace

std::uint32_t arc4random() {
  Source& s = source();
  std::lock_guard lock(s.mutex);
  return static_cast<std::uint32_t>(s.engine());
}

void seedRandom(std::uint32_t seed) {
  Source& s = source();
  std::lock_guard lock(s.mutex);
  s.engine.seed(seed);
}

}  // namespace base
