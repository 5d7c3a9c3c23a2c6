#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/toolkit/MZDownloadInfo.h"
#include "platform/foundation/OnceFunction.h"
#include "platform/foundation/URLSessionDownloadDelegate.h"

namespace ns {
class OperationQueue;
class URLSession;
}  // namespace ns

// The process's sticker downloader. Keeps one file per URL in the caches folder
// "MZDownloadManager" (named by the Base64 text of the URL), answers from it when it can, merges
// requests for one URL into one download, runs at most five at a time, tries a failed download
// again and tells every requester of the URL. Only answers of status 200 to 299 count as
// downloads: any other fails like a lost connection (and is not kept). Main thread; the session
// reports on the main queue.
class MZDownloadManager : public ns::URLSessionDownloadDelegate,
                          public std::enable_shared_from_this<MZDownloadManager> {
 public:
  using RequestCompletion = ns::OnceFunction<void(
      std::optional<ns::Data> data, std::optional<ns::Error> error, const ns::Url& url)>;

  static std::shared_ptr<MZDownloadManager> shareMZDownloadManager();

  // The cache file's name for `url`.
  static std::string sandboxNameWithURL(const ns::Url& url);
  // The cached download, or nullptr (a missing, unreadable or empty file is removed).
  static std::shared_ptr<const ns::Data> dataFromSandboxWithURL(const ns::Url& url);
  // Removes everything kept in the cache folder.
  static void mz_clearCached();

  // A new request for `url`.
  void mz_downloadURL(const ns::Url& url, MZDownloadInfo::Progress progress,
                      MZDownloadInfo::Complete complete);
  void mz_downloadInfo(const std::shared_ptr<MZDownloadInfo>& info,
                       MZDownloadInfo::Progress progress, MZDownloadInfo::Complete complete);
  void downloadInfo(const std::shared_ptr<MZDownloadInfo>& info);
  bool redownloadURL(const ns::Url& url, const ns::Error& error);
  // A GET whose answer goes to `completion` as it is; nothing is kept.
  void mz_requestGetURL(const ns::Url& url, RequestCompletion completion);
  void mz_downloadCancelInfo(const std::shared_ptr<MZDownloadInfo>& info);
  void mz_cancelWithURL(const ns::Url& url);
  void mz_cancel();

  bool cacheData() const { return cacheData_; }
  void setCacheData(bool cache) { cacheData_ = cache; }
  unsigned long repeatCountWhenDownloadFailed() const { return repeatCount_; }
  void setRepeatCountWhenDownloadFailed(unsigned long count) { repeatCount_ = count; }
  long maxConcurrentOperationCount() const;
  void setMaxConcurrentOperationCount(long count);
  const std::shared_ptr<ns::URLSession>& session() const { return session_; }
  const std::shared_ptr<ns::OperationQueue>& queue() const { return queue_; }
  // URL text -> the requests waiting for it, in arrival order.
  const std::map<std::string, std::vector<std::shared_ptr<MZDownloadInfo>>>& downloadDictionary()
      const {
    return downloadDictionary_;
  }

  void URLSession_downloadTask_didWriteData(ns::URLSession& session,
                                            ns::URLSessionDownloadTask& downloadTask,
                                            std::int64_t bytesWritten,
                                            std::int64_t totalBytesWritten,
                                            std::int64_t totalBytesExpectedToWrite) override;
  void URLSession_downloadTask_didFinishDownloadingToURL(
      ns::URLSession& session, ns::URLSessionDownloadTask& downloadTask,
      const std::filesystem::path& location) override;
  void URLSession_task_didCompleteWithError(ns::URLSession& session, ns::URLSessionTask& task,
                                            const std::optional<ns::Error>& error) override;

  static std::filesystem::path cacheFolder();

 private:
  MZDownloadManager() = default;
  void setUp();
  // The requests for the task's URL, when that download is still the one serving them.
  std::vector<std::shared_ptr<MZDownloadInfo>>* requestsServedBy(const ns::URLSessionTask& task);
  void deliver(const std::string& key, const std::shared_ptr<const ns::Data>& data,
               const std::optional<ns::Error>& error);

  bool cacheData_ = true;
  unsigned long repeatCount_ = 2;
  std::shared_ptr<ns::URLSession> session_;
  std::shared_ptr<ns::OperationQueue> queue_;
  std::map<std::string, std::vector<std::shared_ptr<MZDownloadInfo>>> downloadDictionary_;
  // URL text -> the task downloading it for its requests: a report of an older download of the
  // same URL (cancelled, or left by all its requesters) must not serve or end a newer list.
  std::map<std::string, std::uint64_t> servingTask_;
  // Tasks whose answer was an error status, by task identifier.
  std::map<std::uint64_t, ns::Error> badAnswers_;
};
