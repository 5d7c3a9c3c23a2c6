#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/objc/Object.h"

namespace ns {
class URLSessionTask;
}

class PTNetConnectionDelegate;

// The runtime's HTTP connection: one request at a time, described by the setters, run by start()
// on the process's HTTP client (URLSession.h) and reported to the delegate on the main queue. A
// "file:" URL is read instead when the runtime's sandbox lets pages read that file; any other
// scheme but http and https fails, and so does every request while the device has no network
// (SLXCore::netInfo). reset() drops the running transfer without a report. The
// connection is kept alive by its transfer until the last report has returned. Main thread.
class PTNetConnection : public objc::Object {
 public:
  using Seconds = std::chrono::duration<double>;

  PTNetConnection();
  ~PTNetConnection() override;

  void setUsername(std::optional<std::string> username) { username_ = std::move(username); }
  void setPassword(std::optional<std::string> password) { password_ = std::move(password); }
  void setReqMethod(std::string method) { reqMethod_ = std::move(method); }
  void setReqUrl(std::optional<std::string> url) { reqUrl_ = std::move(url); }
  void setReqBody(std::optional<ns::Data> body) { reqBody_ = std::move(body); }
  // A dictionary of header fields; values that are not text are left out.
  void setAllHTTPHeaderFields(const Json& fields);
  // Kept for callers; certificate and host checks stay on whatever it says.
  void setESslActive(bool active) { eSslActive_ = active; }
  bool eSslActive() const { return eSslActive_; }
  // Idle time-out (no byte for this long); 60 seconds unless set.
  void setTimeout(Seconds timeout) { timeout_ = timeout; }
  Seconds timeout() const { return timeout_; }
  // Held weakly.
  void setDelegate(std::weak_ptr<PTNetConnectionDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  const std::optional<std::string>& reqUrl() const { return reqUrl_; }
  const std::string& reqMethod() const { return reqMethod_; }

  // Starts the request; a transfer still running is dropped first.
  void start();
  // Drops the running transfer; nothing more is reported of it.
  void reset();
  bool isRunning() const { return running_; }
  // While the delegate hears of body bytes: no more will follow them.
  bool isReceivingLastData() const { return receivingLastData_; }

 private:
  class Receiver;
  void startFile(const std::string& url);
  void startOffline(const std::string& url);
  void report(std::uint64_t generation, const std::function<void(PTNetConnectionDelegate&)>& call,
              bool last);

  std::optional<std::string> username_;
  std::optional<std::string> password_;
  std::string reqMethod_ = "GET";
  std::optional<std::string> reqUrl_;
  std::optional<ns::Data> reqBody_;
  std::vector<std::pair<std::string, std::string>> headerFields_;
  bool eSslActive_ = false;
  Seconds timeout_{60};
  std::weak_ptr<PTNetConnectionDelegate> delegate_;

  std::shared_ptr<ns::URLSessionTask> task_;
  // Bumped by start and reset: reports of an older transfer are dropped.
  std::uint64_t generation_ = 0;
  bool running_ = false;
  bool receivingLastData_ = false;
};
