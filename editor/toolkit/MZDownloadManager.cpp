/*
 * Downloads files for many requesters, groups requests by URL, and keeps finished files in a
 * caches subfolder named by the URL's Base64. downloadDictionary_ maps each URL's absolute string
 * to its waiting requests. Only the first request starts an operation, and servingTask_ records
 * that operation's task identifier, so session callbacks from any other task for the URL are
 * ignored. Delegate callbacks arrive on the main queue. didFinishDownloadingToURL caches and
 * delivers the data or records a bad HTTP status in badAnswers_. didCompleteWithError turns that
 * record or a transport error into a retry or a failure for every waiting request.
 */
#include "editor/toolkit/MZDownloadManager.h"

#include <algorithm>
#include <mutex>

#include "editor/toolkit/MZURLSessionOperation.h"
#include "platform/base/Log.h"
#include "platform/base/Mutex.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/URLError.h"
#include "platform/foundation/URLSession.h"
#include "platform/foundation/URLSessionTask.h"

namespace fs = std::filesystem;

namespace {

struct DownloadState {
  base::Mutex mutex;
  std::shared_ptr<MZDownloadManager> manager;
};

DownloadState& downloadState() {
  // The state is allocated once and never freed, so the reset hook's raw pointer stays valid for
  // the process's life.
  static DownloadState* state = [] {
    auto* made = new DownloadState;
    base::ProcessState::addResetHook("MZDownloadManager", [made] {
      std::shared_ptr<MZDownloadManager> dropped;
      {
        base::MutexLock lock(made->mutex);
        // The manager is moved out under the lock and cancelled after the lock is released, so no
        // lock is held while cancelling. The next shareMZDownloadManager then makes a new manager.
        dropped = std::move(made->manager);
      }
      if (dropped) dropped->mz_cancel();
    });
    return made;
  }();
  return *state;
}

void callComplete(const std::shared_ptr<MZDownloadInfo>& info,
                  const std::shared_ptr<const ns::Data>& data,
                  const std::optional<ns::Error>& error) {
  // The block is copied before the stored one is cleared, and both blocks are cleared before the
  // call. A request therefore completes at most once, and a block may register the same info again
  // with new blocks.
  auto complete = info->complete();
  info->setProgress(nullptr);
  info->setComplete(nullptr);
  if (complete) complete(data, error, info->downloadURL());
}

void clearBlocks(const std::shared_ptr<MZDownloadInfo>& info) {
  info->setProgress(nullptr);
  info->setComplete(nullptr);
}

}  // namespace

std::shared_ptr<MZDownloadManager> MZDownloadManager::shareMZDownloadManager() {
  auto& state = downloadState();
  base::MutexLock lock(state.mutex);
  if (!state.manager) {
    state.manager.reset(new MZDownloadManager);
    // setUp runs after the shared pointer owns the manager, because the session's delegate is
    // weak_from_this, which is empty inside the constructor.
    state.manager->setUp();
  }
  return state.manager;
}

void MZDownloadManager::setUp() {
  cacheFolder();
  queue_ = ns::OperationQueue::create();
  // At most five downloads run at once unless setMaxConcurrentOperationCount changes it.
  queue_->setMaxConcurrentOperationCount(5);
  session_ = ns::URLSession::sessionWithConfiguration(
      ns::URLSessionConfiguration::defaultSessionConfiguration(), weak_from_this(),
      dispatch::MainQueue::shared());
}

fs::path MZDownloadManager::cacheFolder() {
  fs::path folder = ns::cachesDirectory() / "MZDownloadManager";
  bool isDirectory = false;
  if (!ns::FileManager::fileExists(folder, &isDirectory) || !isDirectory) {
    // A folder that cannot be made fails the download's own write, which is answered.
    (void)ns::FileManager::createDirectory(folder, true);
  }
  return folder;
}

std::string MZDownloadManager::sandboxNameWithURL(const ns::Url& url) {
  return ns::Base64::encode(url.absoluteString());
}

std::shared_ptr<const ns::Data> MZDownloadManager::dataFromSandboxWithURL(const ns::Url& url) {
  const fs::path path = cacheFolder() / sandboxNameWithURL(url);
  auto data = ns::FileManager::readData(path);
  // An empty or unreadable cache file counts as no cache and is removed, so the next request
  // downloads the file again.
  if (data && !data->empty()) return std::make_shared<const ns::Data>(std::move(*data));
  std::error_code ignored;
  fs::remove(path, ignored);
  return nullptr;
}

void MZDownloadManager::mz_clearCached() {
  const fs::path folder = cacheFolder();
  auto names = ns::FileManager::contentsOfDirectory(folder);
  if (!names) return;
  for (const auto& name : *names) {
    // A failed removal is logged, and the loop goes on with the other entries.
    if (!ns::FileManager::removeItem(folder / name)) {
      base::log(base::LogLevel::kError, "removeItemAtPath Failed!");
    }
  }
}

long MZDownloadManager::maxConcurrentOperationCount() const {
  return queue_->maxConcurrentOperationCount();
}

void MZDownloadManager::setMaxConcurrentOperationCount(long count) {
  queue_->setMaxConcurrentOperationCount(count);
}

void MZDownloadManager::mz_downloadURL(const ns::Url& url, MZDownloadInfo::Progress progress,
                                       MZDownloadInfo::Complete complete) {
  mz_downloadInfo(MZDownloadInfo::mz_downloadInfoWithURL(url), std::move(progress),
                  std::move(complete));
}

void MZDownloadManager::mz_downloadInfo(const std::shared_ptr<MZDownloadInfo>& info,
                                        MZDownloadInfo::Progress progress,
                                        MZDownloadInfo::Complete complete) {
  if (!info) return;
  info->setProgress(std::move(progress));
  info->setComplete(std::move(complete));
  const std::string key = info->downloadURL().absoluteString();
  // A URL already in flight only gains this request, which the running download answers. The
  // blocks are stored first so that the running download can reach them.
  if (auto it = downloadDictionary_.find(key); it != downloadDictionary_.end()) {
    it->second.push_back(info);
    return;
  }
  downloadDictionary_[key] = {info};
  downloadInfo(info);
}

void MZDownloadManager::downloadInfo(const std::shared_ptr<MZDownloadInfo>& info) {
  const ns::Url& url = info->downloadURL();
  const std::string key = url.absoluteString();
  // A cached file answers every waiting request at once, each with one full progress call (length
  // of length) followed by its completion.
  if (auto data = dataFromSandboxWithURL(url)) {
    auto it = downloadDictionary_.find(key);
    std::vector<std::shared_ptr<MZDownloadInfo>> requests;
    if (it != downloadDictionary_.end()) requests = std::move(it->second);
    // The entries are erased before any block runs, so a block that asks for the URL again starts
    // a fresh request.
    downloadDictionary_.erase(key);
    servingTask_.erase(key);
    const auto length = static_cast<std::int64_t>(data->size());
    for (const auto& request : requests) {
      if (auto progress = request->progress()) progress(length, length, request->downloadURL());
      callComplete(request, data, std::nullopt);
    }
    return;
  }
  auto operation = MZURLSessionOperation::initWithDownloadSession(session_, url);
  // Recording the identifier makes this task the one whose callbacks count for the URL; an older
  // task's callbacks are then ignored.
  servingTask_[key] = operation->task()->taskIdentifier();
  // The request that started the download holds the operation, and mz_cancelWithURL cancels
  // through it.
  info->setOperation(operation);
  queue_->addOperation(operation);
}

bool MZDownloadManager::redownloadURL(const ns::Url& url, const ns::Error& error) {
  const std::string key = url.absoluteString();
  auto it = downloadDictionary_.find(key);
  if (it == downloadDictionary_.end()) return false;
  std::vector<std::shared_ptr<MZDownloadInfo>> remaining;
  std::vector<std::shared_ptr<MZDownloadInfo>> exhausted;
  for (const auto& request : it->second) {
    // Negative counts are taken as 0, so the unsigned comparison cannot wrap. With repeatCount_ at
    // 3, a request at 2 goes to 3 and waits for the retry, while a request at 3 is completed with
    // the error.
    if (static_cast<unsigned long>(std::max(0L, request->downloadTimes())) < repeatCount_) {
      request->setDownloadTimes(request->downloadTimes() + 1);
      remaining.push_back(request);
    } else {
      exhausted.push_back(request);
    }
  }
  it->second = remaining;
  for (const auto& request : exhausted) callComplete(request, nullptr, error);
  if (remaining.empty()) return false;
  // The retry goes through downloadInfo, so a file that reached the cache in the meantime answers
  // without a new download.
  downloadInfo(remaining.front());
  return true;
}

void MZDownloadManager::mz_requestGetURL(const ns::Url& url, RequestCompletion completion) {
  // A plain GET outside the grouping and the cache. Each call starts its own operation, and the
  // completion gets the URL copied here.
  const ns::Url copy = url;
  auto operation = MZURLSessionOperation::initWithDataSession_URL_completionHandler(
      session_, url,
      [copy, completion = std::move(completion)](std::optional<ns::Data> data,
                                                 std::optional<ns::HTTPURLResponse>,
                                                 std::optional<ns::Error> error) mutable {
        if (completion) std::move(completion)(std::move(data), std::move(error), copy);
      });
  queue_->addOperation(operation);
}

void MZDownloadManager::mz_downloadCancelInfo(const std::shared_ptr<MZDownloadInfo>& info) {
  if (!info) return;
  const std::string key = info->downloadURL().absoluteString();
  clearBlocks(info);
  auto it = downloadDictionary_.find(key);
  if (it == downloadDictionary_.end()) return;
  // Removes every copy of this info. When it was the last one, the URL's entries go, and the
  // running task's callbacks find no serving entry; the operation itself is not cancelled here.
  std::erase(it->second, info);
  if (it->second.empty()) {
    downloadDictionary_.erase(it);
    servingTask_.erase(key);
  }
}

void MZDownloadManager::mz_cancelWithURL(const ns::Url& url) {
  const std::string key = url.absoluteString();
  auto it = downloadDictionary_.find(key);
  if (it == downloadDictionary_.end()) return;
  auto requests = std::move(it->second);
  downloadDictionary_.erase(it);
  servingTask_.erase(key);
  // The blocks of all requests are cleared before the cancel, so the cancelled task reaches no
  // one.
  for (const auto& request : requests) clearBlocks(request);
  if (!requests.empty()) {
    if (auto operation = requests.front()->operation()) operation->cancel();
  }
}

// Only the queue's operations are cancelled; the request entries stay until a task callback
// removes them.
void MZDownloadManager::mz_cancel() { queue_->cancelAllOperations(); }

std::vector<std::shared_ptr<MZDownloadInfo>>* MZDownloadManager::requestsServedBy(
    const ns::URLSessionTask& task) {
  const std::string& key = task.originalRequest().url;
  auto serving = servingTask_.find(key);
  // Both the URL and the identifier must match. A task whose URL has since been dropped and
  // requested again by a newer task serves no one.
  if (serving == servingTask_.end() || serving->second != task.taskIdentifier()) return nullptr;
  auto it = downloadDictionary_.find(key);
  return it == downloadDictionary_.end() ? nullptr : &it->second;
}

void MZDownloadManager::deliver(const std::string& key, const std::shared_ptr<const ns::Data>& data,
                                const std::optional<ns::Error>& error) {
  auto it = downloadDictionary_.find(key);
  std::vector<std::shared_ptr<MZDownloadInfo>> requests;
  if (it != downloadDictionary_.end()) requests = std::move(it->second);
  downloadDictionary_.erase(key);
  servingTask_.erase(key);
  for (const auto& request : requests) callComplete(request, data, error);
}

void MZDownloadManager::URLSession_downloadTask_didWriteData(
    ns::URLSession&, ns::URLSessionDownloadTask& downloadTask, std::int64_t,
    std::int64_t totalBytesWritten, std::int64_t totalBytesExpectedToWrite) {
  auto* requests = requestsServedBy(downloadTask);
  if (!requests) return;
  // A block may cancel requests of this URL: go over a copy.
  const auto waiting = *requests;
  for (const auto& request : waiting) {
    if (auto progress = request->progress()) {
      progress(totalBytesWritten, totalBytesExpectedToWrite, request->downloadURL());
    }
  }
}

void MZDownloadManager::URLSession_downloadTask_didFinishDownloadingToURL(
    ns::URLSession&, ns::URLSessionDownloadTask& downloadTask, const fs::path& location) {
  if (auto operation = MZURLSessionOperation::mz_operation(downloadTask)) {
    // The operation is marked finished as soon as the file is ready, before the status is checked.
    operation->completeOperation();
  }
  const std::string& key = downloadTask.originalRequest().url;
  const auto response = downloadTask.response();
  const int status = response ? response->statusCode : 0;
  // No response counts as status 0 and fails too. The failure is only recorded here, and
  // didCompleteWithError for the same task delivers it.
  if (status < 200 || status > 299) {
    // An error page is no sticker: fail it like a lost connection, keep nothing.
    badAnswers_[downloadTask.taskIdentifier()] =
        ns::urlError(ns::kURLErrorBadServerResponse,
                     "The server answered with status " + std::to_string(status) + ".", key);
    return;
  }
  auto read = ns::FileManager::readData(location);
  // The data is read before the file is moved into the cache. An unreadable file gives empty data,
  // not null.
  auto data = std::make_shared<const ns::Data>(read ? std::move(*read) : ns::Data());
  if (cacheData_) {
    auto url = ns::Url::urlWithString(key);
    if (url) {
      std::error_code ignored;
      const fs::path target = cacheFolder() / sandboxNameWithURL(*url);
      // The temporary file is moved into the cache. A failed move is ignored and only costs the
      // cache entry.
      fs::rename(location, target, ignored);
    }
  }
  // The file is cached even when no request is waiting for it any more.
  if (!requestsServedBy(downloadTask)) return;
  deliver(key, data, std::nullopt);
}

void MZDownloadManager::URLSession_task_didCompleteWithError(
    ns::URLSession&, ns::URLSessionTask& task, const std::optional<ns::Error>& error) {
  if (auto operation = MZURLSessionOperation::mz_operation(task)) operation->completeOperation();
  std::optional<ns::Error> failure = error;
  if (auto bad = badAnswers_.find(task.taskIdentifier()); bad != badAnswers_.end()) {
    // A transport error wins over a recorded bad status, and the record is dropped either way.
    if (!failure) failure = bad->second;
    badAnswers_.erase(bad);
  }
  // A successful download was already delivered by didFinishDownloadingToURL.
  if (!failure) return;
  auto* requests = requestsServedBy(task);
  if (!requests) return;
  const std::string key = task.originalRequest().url;
  // A cancelled task drops its requests without calling any block.
  if (task.state() == ns::URLSessionTaskState::Canceling) {
    for (const auto& request : *requests) clearBlocks(request);
    downloadDictionary_.erase(key);
    servingTask_.erase(key);
    return;
  }
  auto url = ns::Url::urlWithString(key);
  // When a retry starts, the remaining requests keep waiting; otherwise all of them get the
  // failure.
  if (url && redownloadURL(*url, *failure)) return;
  deliver(key, nullptr, failure);
}
