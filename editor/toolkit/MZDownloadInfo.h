/*
 * Holds one download request's state for a downloader that groups requests by URL: the URL, the
 * progress and completion blocks, a try count and a non-owning link to the operation serving it.
 * The manager clears both blocks before calling completion, so a stored block runs its completion
 * once.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"
#include "platform/objc/Object.h"

namespace ns {
class Operation;
}

// One requester of a sticker download: its URL, its blocks and how often it was tried. Main
// thread.
class MZDownloadInfo : public objc::Object {
 public:
  using Progress =
      std::function<void(std::int64_t written, std::int64_t expected, const ns::Url& url)>;
  // The data is nullptr when the download failed.
  using Complete = std::function<void(std::shared_ptr<const ns::Data> data,
                                      const std::optional<ns::Error>& error, const ns::Url& url)>;

  static std::shared_ptr<MZDownloadInfo> mz_downloadInfoWithURL(const ns::Url& url);
  explicit MZDownloadInfo(ns::Url url) : downloadURL_(std::move(url)) {}

  long downloadTimes() const { return downloadTimes_; }
  void setDownloadTimes(long times) { downloadTimes_ = times; }
  const ns::Url& downloadURL() const { return downloadURL_; }
  void setDownloadURL(ns::Url url) { downloadURL_ = std::move(url); }
  const Progress& progress() const { return progress_; }
  void setProgress(Progress progress) { progress_ = std::move(progress); }
  const Complete& complete() const { return complete_; }
  void setComplete(Complete complete) { complete_ = std::move(complete); }
  std::shared_ptr<ns::Operation> operation() const { return operation_.lock(); }
  void setOperation(std::weak_ptr<ns::Operation> operation) { operation_ = std::move(operation); }
  // Tried more than once.
  bool reDownload() const { return downloadTimes_ > 1; }

 private:
  // Starts at 1 for the first try, so reDownload is false until a retry raises it by one.
  long downloadTimes_ = 1;
  ns::Url downloadURL_;
  Progress progress_;
  Complete complete_;
  // Only a weak reference is kept, so operation() is null once no other owner holds the operation.
  std::weak_ptr<ns::Operation> operation_;
};
