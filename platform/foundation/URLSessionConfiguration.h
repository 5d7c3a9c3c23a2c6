#pragma once

#include <chrono>

namespace ns {

// How a session's tasks are made: the device's default configuration, of which only the request
// time-out matters here (no cache, no proxy, cookies from the shared jar). Plain value.
struct URLSessionConfiguration {
  static URLSessionConfiguration defaultSessionConfiguration() { return {}; }

  // Idle time-out of every request the session makes (URLRequest.h).
  std::chrono::duration<double> timeoutIntervalForRequest{60};
};

}  // namespace ns
