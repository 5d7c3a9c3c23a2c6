#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ns {

// One transfer started by URLSession: the caller's handle to cancel it. Any thread.
class URLSessionTask {
 public:
  std::uint64_t taskIdentifier() const { return identifier_; }
  const std::string& originalURL() const { return url_; }

  // Stops the transfer at any moment: its connection is closed and its delegate hears nothing
  // more, not even of reports already on their way. Harmless to repeat.
  void cancel();
  bool isCancelled() const { return cancelled_.load(); }

  URLSessionTask(std::uint64_t identifier, std::string url, std::function<void()> onCancel)
      : identifier_(identifier), url_(std::move(url)), onCancel_(std::move(onCancel)) {}

 private:
  const std::uint64_t identifier_;
  const std::string url_;
  std::atomic<bool> cancelled_{false};
  // Wakes the session's worker; set once at creation.
  const std::function<void()> onCancel_;
};

}  // namespace ns
