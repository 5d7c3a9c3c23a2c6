#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Error.h"

namespace av {

// Internal to avfoundation. Downloads a web URL into memory on a thread of its own (libcurl), so
// a player item can decode what has arrived while the rest comes; `progress` is called on that
// thread whenever bytes arrive and once when the download ends. Network failures and error
// statuses end it with an error of the URL loading domain. While bytes keep coming (and until
// the server first answers) a task on a background queue stays busy, so whoever waits for the
// app to settle waits for the network too; a server silent for a moment counts as idle.
// Thread-safe.
class MediaDownload {
 public:
  // Larger media fails the download instead of filling the memory.
  static constexpr std::size_t kMaxBytes = 512u * 1024 * 1024;

  MediaDownload(std::string url, std::function<void()> progress);
  // Stops the transfer and waits for its thread.
  ~MediaDownload();
  MediaDownload(const MediaDownload&) = delete;
  MediaDownload& operator=(const MediaDownload&) = delete;

  std::size_t bytesReceived() const;
  // The length the server announced, if it did.
  std::optional<std::size_t> expectedLength() const;
  bool isFinished() const;
  std::optional<ns::Error> error() const;
  // Copies bytes from `offset`; answers how many (0 past what has arrived).
  std::size_t copy(std::uint8_t* out, std::size_t size, std::size_t offset) const;

 private:
  struct Activity;
  void run();
  void noteActivity(bool finished);

  const std::string url_;
  const std::function<void()> progress_;
  mutable std::mutex mutex_;
  std::vector<std::uint8_t> bytes_;
  std::optional<std::size_t> expected_;
  bool finished_ = false;
  std::optional<ns::Error> error_;
  std::atomic<bool> cancelled_{false};
  std::shared_ptr<Activity> activity_;
  std::thread thread_;
};

}  // namespace av
