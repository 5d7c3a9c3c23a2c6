/*
 * Starts a request on the shared URL session whose delegate, a Receiver, runs on the download's
 * own serial queue and writes into a State it shares with the MediaDownload; the getters read that
 * State under its mutex. The end is recorded once, by whichever comes first: completion, failure,
 * an error status or too many bytes. The destructor cancels the task and stops progress calls,
 * while the State lives as long as the Receiver holds it.
 */
#include "platform/avfoundation/MediaDownload.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/base/Mutex.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/HTTPURLResponse.h"
#include "platform/foundation/URLError.h"
#include "platform/foundation/URLSession.h"
#include "platform/foundation/URLSessionDelegate.h"
#include "platform/foundation/URLSessionTask.h"

namespace av {

// What the client's reports fill in and the player item reads; shared with the receiver so a
// report still running when the download goes finds it alive.
struct MediaDownload::State {
  std::string url;
  std::function<void()> progress;
  mutable base::Mutex mutex;
  std::vector<std::uint8_t> bytes;
  std::optional<std::size_t> expected;
  bool finished = false;
  bool stopped = false;  // the owner went: no more progress calls
  std::optional<ns::Error> error;

  // The callback is copied under the mutex and called without it, so progress may call the
  // getters, which take the same mutex.
  void tell() {
    std::function<void()> call;
    {
      base::MutexLock lock(mutex);
      if (stopped) return;
      call = progress;
    }
    if (call) call();
  }
  void finish(std::optional<ns::Error> failure) {
    {
      base::MutexLock lock(mutex);
      // Only the first end counts; a later one leaves the recorded error alone.
      if (finished) return;
      finished = true;
      error = std::move(failure);
      // On success, the expected length becomes the received size, so readers know the whole
      // length even when the server announced none.
      if (!error) expected = bytes.size();
    }
    tell();
  }
};

class MediaDownload::Receiver final : public ns::URLSessionDelegate {
 public:
  explicit Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {}

  void didReceiveResponse(ns::URLSessionTask& task, const ns::HTTPURLResponse& response) override {
    if (response.statusCode >= 400) {
      task.cancel();
      state_->finish(ns::urlError(
          ns::kURLErrorBadServerResponse,
          "the server answered status " + std::to_string(response.statusCode), state_->url));
      return;
    }
    const std::int64_t length = response.expectedContentLength();
    // A length of zero or less leaves the expected length empty.
    if (length > 0) {
      base::MutexLock lock(state_->mutex);
      state_->expected = static_cast<std::size_t>(length);
    }
  }

  void didReceiveData(ns::URLSessionTask& task, const ns::Data& data) override {
    bool tooLarge = false;
    {
      base::MutexLock lock(state_->mutex);
      // Bytes that arrive after the end, such as after an error status, are dropped.
      if (state_->finished) return;
      // With 510 MiB held, a 4 MiB chunk passes the 512 MiB limit, so the chunk is not kept and
      // the download fails with what arrived before.
      if (state_->bytes.size() + data.size() > kMaxBytes) {
        tooLarge = true;
      } else {
        state_->bytes.insert(state_->bytes.end(), data.begin(), data.end());
      }
    }
    if (tooLarge) {
      task.cancel();
      state_->finish(ns::urlError(ns::kURLErrorDataLengthExceedsMaximum, "the media is too large",
                                  state_->url));
      return;
    }
    state_->tell();
  }

  void didFinish(ns::URLSessionTask&) override { state_->finish(std::nullopt); }
  void didFail(ns::URLSessionTask&, const ns::Error& error) override { state_->finish(error); }

 private:
  std::shared_ptr<State> state_;
};

MediaDownload::MediaDownload(std::string url, std::function<void()> progress)
    : state_(std::make_shared<State>()) {
  // The URL is copied into the state before being moved into the request, for the error messages
  // the Receiver builds.
  state_->url = url;
  state_->progress = std::move(progress);
  ns::URLRequest request;
  request.url = std::move(url);
  task_ = ns::URLSession::shared().startTask(std::move(request), std::make_shared<Receiver>(state_),
                                             dispatch::SerialQueue::create("av.media-download"));
}

MediaDownload::~MediaDownload() {
  task_->cancel();
  base::MutexLock lock(state_->mutex);
  // Set under the mutex, so any tell that takes the lock after this returns without calling
  // progress.
  state_->stopped = true;
}

std::size_t MediaDownload::bytesReceived() const {
  base::MutexLock lock(state_->mutex);
  return state_->bytes.size();
}

std::optional<std::size_t> MediaDownload::expectedLength() const {
  base::MutexLock lock(state_->mutex);
  return state_->expected;
}

bool MediaDownload::isFinished() const {
  base::MutexLock lock(state_->mutex);
  return state_->finished;
}

std::optional<ns::Error> MediaDownload::error() const {
  base::MutexLock lock(state_->mutex);
  return state_->error;
}

std::size_t MediaDownload::copy(std::uint8_t* out, std::size_t size, std::size_t offset) const {
  base::MutexLock lock(state_->mutex);
  // With 100 bytes received, offset 90 and size 50 copy 10 bytes; an offset of 100 or more copies
  // nothing.
  if (offset >= state_->bytes.size()) return 0;
  const std::size_t n = std::min(size, state_->bytes.size() - offset);
  std::memcpy(out, state_->bytes.data() + offset, n);
  return n;
}

}  // namespace av
