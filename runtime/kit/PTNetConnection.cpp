/*
 * Runs one request at a time along one of three paths chosen in start: a file URL read on a
 * background queue and answered as a status 200 response, an offline failure posted to the main
 * queue, or a URLSession task whose Receiver forwards the client's callbacks. Every report goes
 * through report(), which drops it unless its generation matches the connection's current one, so
 * reset() or a later start() silences older transfers. Receivers and queued blocks hold the
 * connection by shared pointer until they have run. A last report clears the running flag and the
 * task.
 */
#include "runtime/kit/PTNetConnection.h"

#include <fcntl.h>

#include <utility>

#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/HTTPURLResponse.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/URLError.h"
#include "platform/foundation/URLSession.h"
#include "platform/foundation/URLSessionDelegate.h"
#include "platform/foundation/URLSessionTask.h"
#include "platform/foundation/Url.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/SLXCore.h"
#include "runtime/kit/PTNetConnectionDelegate.h"

// Passes the client's reports of one transfer on to the connection, which it keeps alive.
class PTNetConnection::Receiver : public ns::URLSessionDelegate {
 public:
  // The generation is captured when the transfer starts; once start or reset bumps the
  // connection's generation, report() drops everything this receiver passes on.
  Receiver(std::shared_ptr<PTNetConnection> connection, std::uint64_t generation)
      : connection_(std::move(connection)), generation_(generation) {}

  void didReceiveResponse(ns::URLSessionTask&, const ns::HTTPURLResponse& response) override {
    auto& connection = *connection_;
    connection.report(
        generation_, [&](PTNetConnectionDelegate& d) { d.netConnection(connection, response); },
        false);
  }
  void didReceiveData(ns::URLSessionTask& task, const ns::Data& data) override {
    auto& connection = *connection_;
    // The flag is set only for the length of this delegate call, so isReceivingLastData gives the
    // task's answer while the bytes are heard and false again afterwards.
    connection.receivingLastData_ = task.isReportingLastBytes();
    connection.report(
        generation_, [&](PTNetConnectionDelegate& d) { d.netConnection(connection, data); }, false);
    connection.receivingLastData_ = false;
  }
  // Finishing and failing pass last=true, which ends the running state and releases the task
  // before the delegate is told.
  void didFinish(ns::URLSessionTask&) override {
    auto& connection = *connection_;
    connection.report(
        generation_, [&](PTNetConnectionDelegate& d) { d.netConnectionFinished(connection); },
        true);
  }
  void didFail(ns::URLSessionTask&, const ns::Error& error) override {
    auto& connection = *connection_;
    connection.report(
        generation_, [&](PTNetConnectionDelegate& d) { d.netConnection(connection, error); }, true);
  }

 private:
  std::shared_ptr<PTNetConnection> connection_;
  const std::uint64_t generation_;
};

PTNetConnection::PTNetConnection() = default;

PTNetConnection::~PTNetConnection() {
  if (task_) task_->cancel();
}

// Replaces the whole set, and anything but an object leaves it empty; {"A":"x","B":2} keeps only
// A: x.
void PTNetConnection::setAllHTTPHeaderFields(const Json& fields) {
  headerFields_.clear();
  if (!fields.is_object()) return;
  for (const auto& [name, value] : fields.items()) {
    if (value.is_string()) headerFields_.emplace_back(name, value.get<std::string>());
  }
}

void PTNetConnection::start() {
  dispatch::assertMainThread();
  // reset bumps the generation and cancels any running task, so the old transfer goes quiet;
  // running_ is set after it because reset clears it.
  reset();
  running_ = true;
  // An unset URL becomes the empty string, which goes to the client as it is when it does not
  // parse as a file URL.
  const std::string url = reqUrl_.value_or("");
  auto parsed = ns::Url::urlWithString(url);
  // File URLs are tested before the network state, so they are still read while offline.
  if (parsed && parsed->isFileUrl()) return startFile(url);
  if (SLXCore::netInfo().netType() == SLXCore::NetInfo::kNetTypeNone) return startOffline(url);

  ns::URLRequest request;
  request.url = url;
  request.httpMethod = reqMethod_;
  request.headerFields = headerFields_;
  if (reqBody_) {
    request.httpBody = std::make_shared<const std::string>(reqBody_->begin(), reqBody_->end());
  }
  request.timeoutInterval = timeout_;
  request.user = username_;
  request.password = password_;
  auto self = std::static_pointer_cast<PTNetConnection>(shared_from_this());
  // Callbacks are delivered on the main queue, so the Receiver's calls into report run on the main
  // thread like everything else here.
  task_ = ns::URLSession::shared().startTask(std::move(request),
                                             std::make_shared<Receiver>(self, generation_),
                                             dispatch::MainQueue::shared());
}

void PTNetConnection::reset() {
  dispatch::assertMainThread();
  // Reports already queued for the old transfer carry the old generation, so they are dropped even
  // if they arrive after the cancel.
  ++generation_;
  running_ = false;
  if (task_) {
    task_->cancel();
    task_.reset();
  }
}

// Without a connection the request fails as the device's does, after the caller has returned.
void PTNetConnection::startOffline(const std::string& url) {
  auto self = std::static_pointer_cast<PTNetConnection>(shared_from_this());
  const std::uint64_t generation = generation_;
  // Posting asynchronously makes the failure arrive only after start has returned.
  dispatch::MainQueue::shared()->async([self, generation, url] {
    const auto error = ns::urlError(ns::kURLErrorNotConnectedToInternet,
                                    "The Internet connection appears to be offline.", url);
    auto& connection = *self;
    connection.report(
        generation, [&](PTNetConnectionDelegate& d) { d.netConnection(connection, error); }, true);
  });
}

// A file of the app's sandbox, read as a response of status 200; never one outside it.
void PTNetConnection::startFile(const std::string& url) {
  auto self = std::static_pointer_cast<PTNetConnection>(shared_from_this());
  const std::uint64_t generation = generation_;
  // Opened here, through the sandbox's roots; the read on the queue uses this descriptor.
  auto place = PTPathUtil::pagePlace(url, PTPathUtil::Access::kSandbox, nullptr);
  // Only a refusal in the place checker's own error domain counts as not allowed; any other
  // failure to resolve is later reported as a missing file.
  const bool allowed = place || place.error().domain != ns::kPlaceErrorDomain;
  std::optional<std::string> path;
  std::shared_ptr<const ns::FileDescriptor> file;
  if (place) {
    path = place->displayPath();
    if (auto opened = ns::openPlace(*place, O_RDONLY)) {
      file = std::make_shared<const ns::FileDescriptor>(std::move(*opened));
    }
  }
  dispatch::globalQueue()->async([self, generation, url, path, file, allowed] {
    std::optional<ns::Data> data;
    if (file) {
      if (auto read = ns::FileManager::readData(file->procPath())) data = std::move(*read);
    }
    dispatch::MainQueue::shared()->async([self, generation, url, path, allowed,
                                          data = std::move(data)] {
      auto& connection = *self;
      // No data means the file could not be resolved, opened or read; allowed chooses between the
      // missing-file and no-permission errors.
      if (!data) {
        const auto error =
            allowed ? ns::urlError(ns::kURLErrorFileDoesNotExist, "The file does not exist.", url)
                    : ns::urlError(ns::kURLErrorNoPermissionsToReadFile,
                                   "The file may not be read.", url);
        connection.report(
            generation, [&](PTNetConnectionDelegate& d) { d.netConnection(connection, error); },
            true);
        return;
      }
      ns::HTTPURLResponse response;
      response.url = url;
      response.statusCode = 200;
      // path is always set here, because data exists only for an opened file, and a file is opened
      // only for a resolved place; an unknown type falls back to application/octet-stream.
      response.headerFields = {{"Content-Type", PTPathUtil::getMimeTypeFromPath(*path).value_or(
                                                    "application/octet-stream")},
                               {"Content-Length", std::to_string(data->size())}};
      connection.report(
          generation, [&](PTNetConnectionDelegate& d) { d.netConnection(connection, response); },
          false);
      // An empty file gets no data call: the delegate hears the response and then finished.
      if (!data->empty()) {
        connection.receivingLastData_ = true;
        connection.report(
            generation, [&](PTNetConnectionDelegate& d) { d.netConnection(connection, *data); },
            false);
        connection.receivingLastData_ = false;
      }
      connection.report(
          generation, [&](PTNetConnectionDelegate& d) { d.netConnectionFinished(connection); },
          true);
    });
  });
}

void PTNetConnection::report(std::uint64_t generation,
                             const std::function<void(PTNetConnectionDelegate&)>& call, bool last) {
  // A report from before the latest start or reset is dropped whole, its last-step cleanup
  // included.
  if (generation != generation_) return;
  // Cleanup comes before the delegate call, so the delegate sees isRunning false and may call
  // start from inside the callback.
  if (last) {
    running_ = false;
    task_.reset();
  }
  // With the delegate gone, the state still changes but nobody is told.
  auto delegate = delegate_.lock();
  if (delegate) call(*delegate);
}
