/*
 * Downloads an image URL to a file and reports either the bytes or an error to a weakly held
 * delegate. loadImage picks the target path and hands a callback to ImageDownload::start. That
 * opens a temporary work file beside the target and starts a task on the shared HTTP client, with
 * the download itself as the task's delegate. The client's data, finish and fail calls each lead
 * to end(). end() closes the file, moves it over the target on success, reads it back and calls
 * the callback at most once.
 */
#include "runtime/kit/SLXImageLoader.h"

#include <filesystem>
#include <utility>

#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileHandle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/HTTPURLResponse.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/URLError.h"
#include "platform/foundation/URLSession.h"
#include "platform/foundation/URLSessionDelegate.h"
#include "platform/foundation/URLSessionTask.h"
#include "platform/foundation/WorkSession.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/SLXCore.h"
#include "runtime/kit/H5CoreImageLoaderDelegate.h"
#include "runtime/kit/ImageFormat.h"

namespace fs = std::filesystem;

namespace {

// Wall-clock bound of a download that stops moving.
constexpr std::chrono::seconds kIdleTimeout{120};

// What end() hands the callback: an error, or on success the target path and the file's bytes as
// read back from disk.
struct Outcome {
  std::optional<ns::Error> error;
  std::string path;
  ns::Data data;
};

// One download through the HTTP client into a temporary file beside the target, which replaces
// the target only when complete. Lives on its own serial queue, where the client reports.
class ImageDownload : public ns::URLSessionDelegate {
 public:
  using Done = std::function<void(Outcome)>;

  ImageDownload(std::string url, fs::path target, Done done)
      : url_(std::move(url)), target_(std::move(target)), done_(std::move(done)) {}

  // The shared pointer given to the client as delegate keeps the download alive while the client
  // holds it. A failed open ends at once and calls the callback on the caller's thread before any
  // task exists.
  static void start(const std::string& url, const fs::path& target, Done done) {
    auto download = std::make_shared<ImageDownload>(url, target, std::move(done));
    if (auto opened = download->open(); !opened) return download->end(opened.error());
    ns::URLRequest request;
    request.url = url;
    request.timeoutInterval = kIdleTimeout;
    download->task_ = ns::URLSession::shared().startTask(
        std::move(request), download, dispatch::SerialQueue::create("SLXImageLoader"));
  }

  void didReceiveResponse(ns::URLSessionTask&, const ns::HTTPURLResponse& response) override {
    // Kept for didFinish. It stays 0 when no response arrives, which passes the status check.
    status_ = response.statusCode;
  }
  void didReceiveData(ns::URLSessionTask& task, const ns::Data& data) override {
    // Chunks can still arrive after a cancel or a write failure; they are dropped here.
    if (ended_) return;
    // The check runs before writing, so the file never grows past the limit. With 268,000,000
    // bytes written, a 500,000-byte chunk gives 268,500,000, which is above the 268,435,456 of 256
    // MiB, so the task is cancelled.
    if (written_ + data.size() > SLXImageLoader::kMaxImageBytes) {
      task.cancel();
      return end(ns::urlError(ns::kURLErrorDataLengthExceedsMaximum,
                              "The resource exceeds the maximum size.", url_));
    }
    if (!file_->writeData(data).ok()) {
      task.cancel();
      return end(
          ns::urlError(ns::kURLErrorCannotWriteToFile, "The file could not be written.", url_));
    }
    written_ += data.size();
  }
  void didFinish(ns::URLSessionTask&) override {
    // Any 4xx or 5xx status fails the load even though the body arrived, so end() removes the
    // temporary file instead of replacing the target.
    if (status_ >= 400) {
      return end(ns::urlError(ns::kURLErrorBadServerResponse,
                              "The server answered HTTP " + std::to_string(status_) + ".", url_));
    }
    end(std::nullopt);
  }
  void didFail(ns::URLSessionTask&, const ns::Error& error) override { end(error); }

 private:
  ns::Result<void> open() {
    auto cannotCreate =
        ns::urlError(ns::kURLErrorCannotCreateFile, "The file could not be created.", url_);
    // The target's folder is created first, so a save path in a new folder works.
    if (!PTPathUtil::ensureDirExist(target_.parent_path().string())) return cannotCreate;
    // Recorded as a work file before it exists: a kill mid-download leaves nothing for good.
    temp_ = ns::WorkSession::workFileBeside(target_, "download");
    tempRecord_ = ns::WorkSession::Record(temp_);
    if (!ns::FileManager::createFile(temp_)) return cannotCreate;
    file_ = ns::FileHandle::fileHandleForWritingAtPath(temp_);
    if (!file_) {
      // Recorded as a work file: one that stays is the next start's to remove.
      (void)ns::FileManager::removeItem(temp_);
      return cannotCreate;
    }
    return {};
  }

  // Runs once, because ended_ shuts out later client calls. The earliest error wins: a close
  // failure or a failed replace sets an error only when none came before.
  void end(std::optional<ns::Error> error) {
    if (ended_) return;
    ended_ = true;
    Outcome outcome;
    outcome.error = std::move(error);
    const auto cannotWrite =
        ns::urlError(ns::kURLErrorCannotWriteToFile, "The file could not be written.", url_);
    if (file_ && !file_->closeFile().ok() && !outcome.error) outcome.error = cannotWrite;
    // The temporary file replaces the target only when there is no error so far, so a failed load
    // leaves any earlier target as it was.
    if (!outcome.error && !ns::FileManager::replaceItem(target_, temp_).ok()) {
      outcome.error = cannotWrite;
    }
    if (outcome.error) {
      // The failure answered is the download's; a work file left is the next start's to remove.
      if (file_) (void)ns::FileManager::removeItem(temp_);
    } else if (auto data = ns::FileManager::readData(target_)) {
      // The image is read back from the target, so the bytes answered are those on disk.
      outcome.path = target_.string();
      outcome.data = std::move(*data);
    } else {
      outcome.error = cannotWrite;
    }
    // The handle and the work record are released only once the answer is settled.
    file_.reset();
    tempRecord_ = {};
    // Moved out before the call, so the callback and the delegate and user info it captures go
    // away with this call.
    auto done = std::move(done_);
    done(std::move(outcome));
  }

  const std::string url_;
  const fs::path target_;
  Done done_;
  fs::path temp_;
  ns::WorkSession::Record tempRecord_;
  std::shared_ptr<ns::FileHandle> file_;
  std::shared_ptr<ns::URLSessionTask> task_;
  int status_ = 0;
  std::uint64_t written_ = 0;
  bool ended_ = false;
};

// Each call names a new unique file in the runtime's temporary folder, so loads without a save
// path never share a target.
fs::path defaultTarget() { return PTPathUtil::uniquePathInPath(PTPathUtil::runtimeTmpPath()); }

}  // namespace

void SLXImageLoader::loadImage(const std::string& url, const std::optional<std::string>& savePath,
                               std::weak_ptr<H5CoreImageLoaderDelegate> delegate,
                               const Json& userInfo) {
  // An empty save path counts as none.
  fs::path target = savePath && !savePath->empty() ? fs::path(*savePath) : defaultTarget();
  ImageDownload::start(url, target, [delegate, userInfo](Outcome outcome) {
    // A delegate that is gone by the time the load ends gets nothing, and the outcome is dropped.
    auto receiver = delegate.lock();
    if (!receiver) return;
    if (outcome.error) {
      receiver->imageloadError(*outcome.error, userInfo);
      return;
    }
    // The format code comes from the bytes, not from the URL or the file name.
    const int type = omvi::kit::ImageFormat::qn_imageFormat(outcome.data);
    receiver->imageLoaded(omvi::kit::LoadedImage(std::move(outcome.data)), outcome.path, type,
                          userInfo);
  });
}

// The same download, always to a new temporary file. The answer carries no path and no format
// code.
void SLXImageLoader::loadImage(const std::string& url,
                               std::weak_ptr<H5CoreImageLoaderDelegate> delegate,
                               const Json& context) {
  const fs::path target = defaultTarget();
  ImageDownload::start(url, target, [delegate, context](Outcome outcome) {
    auto receiver = delegate.lock();
    if (!receiver) return;
    if (outcome.error) {
      receiver->imageloadError(*outcome.error, context);
      return;
    }
    receiver->imageLoaded(omvi::kit::LoadedImage(std::move(outcome.data)), context);
  });
}

// The engine's accessor is defined beside the loader, so that the engine needs no kit.
std::shared_ptr<SLXImageLoader> SLXCore::imageLoader() const {
  // The loader keeps no state between loads, so one serves every engine.
  static const auto loader = std::make_shared<SLXImageLoader>();
  return loader;
}
