#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/OnceFunction.h"
#include "platform/foundation/URLRequest.h"
#include "platform/foundation/URLSessionConfiguration.h"

namespace dispatch {
class Queue;
}

namespace ns {

class URLSessionDataTask;
class URLSessionDelegate;
class URLSessionDownloadTask;
class URLSessionTask;
class URLSessionTaskDelegate;
class Url;
struct Error;
struct HTTPURLResponse;

// The process's one HTTP client, on libcurl: every transfer runs on a single worker thread that
// multiplexes them (HTTP/1.1 with kept-alive connections, HTTP/2 over TLS when the server offers
// it) and reports to each transfer's delegate on the queue named with it (URLSessionDelegate.h).
//
// - TLS checks the peer's certificate chain and host name, always, against the system's
//   certificate authorities plus those set with setTrustedCertificates.
// - Redirects are followed, at most 20: 301, 302 and 303 turn a POST (303: any method but HEAD)
//   into a GET without body; 307 and 308 keep method and body. Only http and https are reached,
//   by the first URL and by every redirect.
// - Cookies come from, and go into, the shared cookie jar (HTTPCookieStorage) on every hop.
// - Credentials answer basic and digest challenges of the first URL's host only.
// - The time-out is an idle one on the shared clock (URLRequest.h); no proxy is taken from the
//   environment. A body is asked for without content encoding unless the request names
//   "Accept-Encoding"; then what comes back in an encoding curl knows is decoded.
// - A transfer keeps the app busy (dispatch::OutsideWork) while it waits for its answer and
//   while bytes keep coming; a server that answered and then falls quiet for a second of wall
//   time no longer does, so waiting for the app to settle does not wait on a stalled stream.
//
// Besides the process's own transfers (startTask), sessions made with sessionWithConfiguration
// hand out data and download tasks as the device's do: made suspended, started by resume(), told
// to the session's delegate (held weakly) or completion handler on its delegate queue; all share
// the one worker and its connections.
// Any thread.
class URLSession : public std::enable_shared_from_this<URLSession> {
 public:
  using DataCompletion =
      ns::OnceFunction<void(std::optional<Data> data, std::optional<HTTPURLResponse> response,
                            std::optional<Error> error)>;

  static URLSession& shared();

  // `delegateQueue` must be serial; nullptr gives the session a serial queue of its own.
  static std::shared_ptr<URLSession> sessionWithConfiguration(
      const URLSessionConfiguration& configuration, std::weak_ptr<URLSessionTaskDelegate> delegate,
      std::shared_ptr<dispatch::Queue> delegateQueue);

  const URLSessionConfiguration& configuration() const { return configuration_; }
  std::shared_ptr<URLSessionTaskDelegate> delegate() const { return delegate_.lock(); }
  const std::shared_ptr<dispatch::Queue>& delegateQueue() const { return delegateQueue_; }

  // The delegate (a URLSessionDownloadDelegate) hears how the download goes.
  std::shared_ptr<URLSessionDownloadTask> downloadTaskWithURL(const Url& url);
  std::shared_ptr<URLSessionDownloadTask> downloadTaskWithRequest(URLRequest request);
  // `completionHandler` gets the body, the response and the error, once, instead of the
  // delegate.
  std::shared_ptr<URLSessionDataTask> dataTaskWithURL(const Url& url,
                                                      DataCompletion completionHandler);
  std::shared_ptr<URLSessionDataTask> dataTaskWithRequest(URLRequest request,
                                                          DataCompletion completionHandler);

  // Starts `request`; `delegate` hears about it on `delegateQueue`, which must be serial.
  std::shared_ptr<URLSessionTask> startTask(URLRequest request,
                                            std::shared_ptr<URLSessionDelegate> delegate,
                                            std::shared_ptr<dispatch::Queue> delegateQueue);

  // PEM files of certificates trusted besides the system's, for connections made from now on.
  // A file that cannot be read is skipped and named in the answer.
  std::vector<std::string> setTrustedCertificates(const std::vector<std::string>& pemPaths);

  ~URLSession();
  URLSession(const URLSession&) = delete;
  URLSession& operator=(const URLSession&) = delete;

 private:
  struct Engine;
  URLSession();
  explicit URLSession(Engine* engine);
  URLRequest requestFor(const Url& url) const;

  Engine* engine_;
  URLSessionConfiguration configuration_;
  std::weak_ptr<URLSessionTaskDelegate> delegate_;
  std::shared_ptr<dispatch::Queue> delegateQueue_;
};

}  // namespace ns
