/*
 * Wraps a URLSession delegate around one request so its whole body is gathered in memory and
 * handed to a single completion. DataLoad collects the response and bytes as the session reports
 * them. Whichever of finish, failure or the size limit comes first takes the completion; later
 * reports find it empty and do nothing.
 */
#include "platform/foundation/URLDataLoad.h"

#include <optional>
#include <utility>

#include "platform/foundation/URLError.h"
#include "platform/foundation/URLSession.h"
#include "platform/foundation/URLSessionDelegate.h"
#include "platform/foundation/URLSessionTask.h"

namespace ns {

namespace {

class DataLoad : public URLSessionDelegate {
 public:
  DataLoad(std::string url, std::uint64_t maxBytes,
           ns::OnceFunction<void(Result<URLLoadedData>)> completion)
      : url_(std::move(url)), maxBytes_(maxBytes), completion_(std::move(completion)) {}

  void didReceiveResponse(URLSessionTask& task, const HTTPURLResponse& response) override {
    loaded_.response = response;
    const auto expected = response.expectedContentLength();
    // Only a positive announced length is tested; an unknown (negative) one waits for the bytes
    // themselves.
    if (expected > 0 && static_cast<std::uint64_t>(expected) > maxBytes_) tooLong(task);
  }
  void didReceiveData(URLSessionTask& task, const Data& data) override {
    if (!completion_) return;
    // Example: with maxBytes 1000 and 600 held, 500 more fail before they are appended.
    if (loaded_.data.size() + data.size() > maxBytes_) return tooLong(task);
    loaded_.data.insert(loaded_.data.end(), data.begin(), data.end());
  }
  void didFinish(URLSessionTask&) override {
    if (auto done = std::exchange(completion_, nullptr)) std::move(done)(std::move(loaded_));
  }
  void didFail(URLSessionTask&, const Error& error) override {
    if (auto done = std::exchange(completion_, nullptr)) std::move(done)(error);
  }

 private:
  void tooLong(URLSessionTask& task) {
    // Taken before cancel, so no report that comes after cancelling can run the completion again.
    auto done = std::exchange(completion_, nullptr);
    task.cancel();
    if (done) {
      std::move(done)(urlError(kURLErrorDataLengthExceedsMaximum,
                               "The resource exceeds the maximum size.", url_));
    }
  }

  std::string url_;
  std::uint64_t maxBytes_;
  ns::OnceFunction<void(Result<URLLoadedData>)> completion_;
  URLLoadedData loaded_;
};

}  // namespace

std::shared_ptr<URLSessionTask> loadData(URLRequest request, std::uint64_t maxBytes,
                                         std::shared_ptr<dispatch::Queue> queue,
                                         ns::OnceFunction<void(Result<URLLoadedData>)> completion) {
  auto load = std::make_shared<DataLoad>(request.url, maxBytes, std::move(completion));
  return URLSession::shared().startTask(std::move(request), load, std::move(queue));
}

}  // namespace ns
