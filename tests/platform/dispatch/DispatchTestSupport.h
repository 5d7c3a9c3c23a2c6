#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Clock.h"

namespace omvi::testing {

// Waits on wall time, at most `limit`, for another thread to make `condition` true.
template <class Condition>
bool waitOnWall(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

// Collects what ran, from any thread, with the clock reading at the time.
class EventLog {
 public:
  void add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    times_.push_back(base::Clock::now());
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<base::Clock::Duration> times() {
    std::lock_guard lock(mutex_);
    return times_;
  }
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return events_.size();
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> events_;
  std::vector<base::Clock::Duration> times_;
};

}  // namespace omvi::testing
