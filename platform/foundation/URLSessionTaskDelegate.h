#pragma once

#include <optional>

namespace ns {

class URLSession;
class URLSessionTask;
struct Error;

// Told when one of a session's tasks has completed, on the session's delegate queue: without an
// error, with the transfer's error, or with kURLErrorCancelled after cancel(). Every method is
// optional. Sessions hold their delegate weakly.
class URLSessionTaskDelegate {
 public:
  virtual ~URLSessionTaskDelegate() = default;

  virtual void URLSession_task_didCompleteWithError(URLSession& session, URLSessionTask& task,
                                                    const std::optional<Error>& error) {
    (void)session;
    (void)task;
    (void)error;
  }
};

}  // namespace ns
