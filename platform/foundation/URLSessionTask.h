#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Mutex.h"
#include "platform/foundation/HTTPURLResponse.h"
#include "platform/foundation/URLRequest.h"

namespace ns {

// The device's task states, with its values.
enum class URLSessionTaskState { Running = 0, Suspended = 1, Canceling = 2, Completed = 3 };

// One transfer of URLSession: the caller's handle to it. A transfer started with
// URLSession::startTask runs at once; a data or download task of a session (URLSession.h) waits
// for resume(). Any thread.
class URLSessionTask : public std::enable_shared_from_this<URLSessionTask> {
 public:
  // Runs a session's task; what a session's tasks share (URLSession.cpp).
  class Driver;

  std::uint64_t taskIdentifier() const { return identifier_; }
  const std::string& originalURL() const { return request_.url; }
  // The request as the task was made, before any redirect.
  const URLRequest& originalRequest() const { return request_; }

  // Starts a suspended task of a session; anything else is left as it is.
  void resume();
  // Stops the transfer at any moment: its connection is closed and its delegate hears nothing
  // more, not even of reports already on their way. A session's task that had not completed
  // then completes once with kURLErrorCancelled, its state Canceling while that report runs.
  // Harmless to repeat.
  void cancel();
  bool isCancelled() const { return cancelled_.load(); }
  URLSessionTaskState state() const { return state_.load(); }

  // The final response once its head arrived.
  std::optional<HTTPURLResponse> response() const;

  // While a delegate hears of body bytes: these are the last the transfer will report, so the
  // receiver may give up what it kept for later pieces. False at any other moment.
  bool isReportingLastBytes() const { return reportingLastBytes_.load(); }
  void setReportingLastBytes(bool last) { reportingLastBytes_.store(last); }

  URLSessionTask(std::uint64_t identifier, std::string url, std::function<void()> onCancel)
      : identifier_(identifier), onCancel_(std::move(onCancel)) {
    request_.url = std::move(url);
  }
  URLSessionTask(std::uint64_t identifier, URLRequest request, std::shared_ptr<Driver> driver);
  virtual ~URLSessionTask();

 private:
  const std::uint64_t identifier_;
  URLRequest request_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> reportingLastBytes_{false};
  std::atomic<URLSessionTaskState> state_{URLSessionTaskState::Running};
  mutable base::Mutex mutex_;
  std::optional<HTTPURLResponse> response_ GUARDED_BY(mutex_);
  // Wakes the session's worker; set once at creation.
  const std::function<void()> onCancel_;
  const std::shared_ptr<Driver> driver_;
};

// A task whose body comes back in memory to its completion handler.
class URLSessionDataTask final : public URLSessionTask {
 public:
  using URLSessionTask::URLSessionTask;
};

// A task whose body goes to a temporary file that the delegate is handed when it is complete.
class URLSessionDownloadTask final : public URLSessionTask {
 public:
  using URLSessionTask::URLSessionTask;
};

}  // namespace ns
