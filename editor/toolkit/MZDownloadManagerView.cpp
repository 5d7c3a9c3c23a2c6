/*
 * Lets a view follow one download at a time. The view keeps its current request as an associated
 * object, and each new download cancels the old one first. Progress and completion callbacks run
 * only while the view is alive and its stored request is still for the same URL. A finished
 * download clears the stored request before the caller's block runs, so a view that starts a new
 * download inside that block keeps the new request.
 */
#include "editor/toolkit/MZDownloadManagerView.h"

#include "editor/toolkit/MZDownloadInfo.h"
#include "editor/toolkit/MZDownloadManager.h"
#include "platform/foundation/Url.h"
#include "platform/uikit/View.h"

namespace MZDownloadManagerView {
namespace {

// Only this constant's address matters: it is the key under which each view keeps its request.
const char kMZDownloadViewInfoKey = 0;

// Whether the view still waits for `url`.
bool asksFor(const std::weak_ptr<ui::View>& weak, const ns::Url& url) {
  auto view = weak.lock();
  if (!view) return false;
  auto info = mz_downloadInfo(*view);
  // Only the URL text is compared, not the request object itself.
  return info && info->downloadURL().absoluteString() == url.absoluteString();
}

}  // namespace

std::shared_ptr<MZDownloadInfo> mz_downloadInfo(const ui::View& view) {
  return std::dynamic_pointer_cast<MZDownloadInfo>(view.associatedObject(&kMZDownloadViewInfoKey));
}

void setMz_downloadInfo(ui::View& view, const std::shared_ptr<MZDownloadInfo>& info) {
  view.setAssociatedObject(&kMZDownloadViewInfoKey, info, objc::AssociationPolicy::Retain);
}

void mz_downloadImageWithURL(ui::View& view, const ns::Url& url, Progress progress,
                             Completed completed) {
  // Cancelling first removes the old request from the manager and from the view, so only the new
  // request is tracked.
  mz_downloadCancel(view);
  auto info = MZDownloadInfo::mz_downloadInfoWithURL(url);
  setMz_downloadInfo(view, info);
  // The callbacks hold the view weakly, so a pending download does not keep a removed view alive.
  std::weak_ptr<ui::View> weak = std::static_pointer_cast<ui::View>(view.shared_from_this());
  MZDownloadManager::shareMZDownloadManager()->mz_downloadInfo(
      info,
      [weak, progress = std::move(progress)](std::int64_t written, std::int64_t expected,
                                             const ns::Url& from) {
        if (!asksFor(weak, from) || !progress) return;
        // Progress is the fraction written; for example, 512 of 2048 bytes gives 0.25.
        progress(static_cast<float>(written) / static_cast<float>(expected), from);
      },
      [weak, completed = std::move(completed)](std::shared_ptr<const ns::Data> data,
                                               const std::optional<ns::Error>& error,
                                               const ns::Url& from) {
        if (!asksFor(weak, from)) return;
        if (auto view = weak.lock()) setMz_downloadInfo(*view, nullptr);
        if (completed) completed(std::move(data), error, from);
      });
}

void mz_downloadCancel(ui::View& view) {
  MZDownloadManager::shareMZDownloadManager()->mz_downloadCancelInfo(mz_downloadInfo(view));
  setMz_downloadInfo(view, nullptr);
}

std::shared_ptr<const ns::Data> dataFromCacheWithURL(const ns::Url& url) {
  return MZDownloadManager::dataFromSandboxWithURL(url);
}

}  // namespace MZDownloadManagerView
