#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/URLRequest.h"

namespace dispatch {
class Queue;
}

namespace ns {

class URLSessionDelegate;
class URLSessionTask;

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
// Any thread.
class URLSession {
 public:
  static URLSession& shared();

  // Starts `request`; `delegate` hears about it on `delegateQueue`, which must be serial.
  std::shared_ptr<URLSessionTask> startTask(URLRequest request,
                                            std::shared_ptr<URLSessionDelegate> delegate,
                                            std::shared_ptr<dispatch::Queue> delegateQueue);

  // PEM files of certificates trusted besides the system's, for connections made from now on.
  // A file that cannot be read is skipped and named in the answer.
  std::vector<std::string> setTrustedCertificates(const std::vector<std::string>& pemPaths);

  URLSession(const URLSession&) = delete;
  URLSession& operator=(const URLSession&) = delete;

 private:
  URLSession();
  ~URLSession();
  struct Engine;
  Engine* engine_;
};

}  // namespace ns
