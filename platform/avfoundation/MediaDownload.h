#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

namespace ns {
class URLSessionTask;
}

namespace av {

// Internal to avfoundation. Downloads a web URL into memory through the process's HTTP client,
// so a player item can decode what has arrived while the rest comes; `progress` is called on a
// queue of the download's own whenever bytes arrive and once when the download ends. Network
// failures and error statuses end it with an error of the URL loading domain. The client keeps
// the app busy while the server answers and sends, not while it stalls. Thread-safe.
class MediaDownload {
 public:
  // Larger media fails the download instead of filling the memory.
  static constexpr std::size_t kMaxBytes = 512u * 1024 * 1024;

  MediaDownload(std::string url, std::function<void()> progress);
  // Stops the transfer; no progress call starts after it returns.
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
  struct State;
  class Receiver;
  std::shared_ptr<State> state_;
  std::shared_ptr<ns::URLSessionTask> task_;
};

}  // namespace av
