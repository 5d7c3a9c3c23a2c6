/*
 * Keeps a browser's navigation state without rendering: a history vector with a current index, and
 * loads that start at once and finish on a later main-queue turn. A generation counter ties each
 * queued finish to its own start, so a stop or a newer load makes older finishes return early.
 * Finishing picks a title and notifies the weakly held delegate. Scripts are recorded and answered
 * later by an optional evaluator.
 */
#include "runtime/core/SLXWebEngine.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/foundation/Url.h"
#include "platform/uikit/View.h"

namespace {

// Enough of a page to find its title.
constexpr std::size_t kTitleScanBytes = 64 * 1024;

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string trimmed(const std::string& text) {
  auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return std::string();
  auto end = text.find_last_not_of(" \t\r\n");
  // For "  Hi \n", begin is 2 and end is 3, so substr(2, 2) gives "Hi".
  return text.substr(begin, end - begin + 1);
}

std::optional<std::string> titleElement(const std::string& html) {
  // Tags match in any case because the search runs on a lowered copy. Lowering keeps byte offsets,
  // so the title is cut from the original text.
  std::string lower = lowered(html);
  auto open = lower.find("<title");
  if (open == std::string::npos) return std::nullopt;
  auto start = lower.find('>', open);
  if (start == std::string::npos) return std::nullopt;
  auto close = lower.find("</title", start);
  if (close == std::string::npos) return std::nullopt;
  return trimmed(html.substr(start + 1, close - start - 1));
}

}  // namespace

SLXWebEngine::SLXWebEngine() : webview_(std::make_shared<ui::View>()) {
  webview_->setBackgroundColor(ui::Color::whiteColor());
  webview_->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                                ui::kViewAutoresizingFlexibleHeight);
  webview_->setAccessibilityIdentifier("webview");
}

SLXWebEngine::~SLXWebEngine() = default;

std::string SLXWebEngine::URL() const {
  return history_.empty() ? std::string() : history_[index_];
}

void SLXWebEngine::loadRequest(const std::string& url) {
  dispatch::assertMainThread();
  // Forward entries are dropped: with history [a, b, c] at index 0, loading d leaves [a, d] at
  // index 1.
  if (!history_.empty()) history_.resize(index_ + 1);
  history_.push_back(url);
  index_ = history_.size() - 1;
  data_.clear();
  mimeType_.clear();
  startLoad();
}

void SLXWebEngine::loadData(const std::string& data, const std::string& mimeType,
                            const std::string& textEncodingName, const std::string& baseURL) {
  (void)textEncodingName;
  // loadRequest clears data_ and mimeType_, so they are set after it. The finish runs later and
  // still sees them.
  loadRequest(baseURL.empty() ? "about:blank" : baseURL);
  data_ = data;
  mimeType_ = mimeType;
}

void SLXWebEngine::reload() {
  if (history_.empty()) return;
  startLoad();
}

void SLXWebEngine::stopLoading() {
  if (!loading_) return;
  // Bumping the generation makes this load's queued finish return without notifying anyone.
  ++generation_;
  loading_ = false;
}

void SLXWebEngine::goBack() {
  if (!canGoBack()) return;
  --index_;
  data_.clear();
  mimeType_.clear();
  startLoad();
}

void SLXWebEngine::goForward() {
  if (!canGoForward()) return;
  ++index_;
  data_.clear();
  mimeType_.clear();
  startLoad();
}

void SLXWebEngine::startLoad() {
  const std::uint64_t generation = ++generation_;
  loading_ = true;
  loaded_ = false;
  if (auto delegate = delegate_.lock()) delegate->webEngineDidStartLoad(*this);
  // Only a weak pointer is captured, so if the engine is released before the queued turn, the
  // finish is skipped.
  std::weak_ptr<SLXWebEngine> weak = std::static_pointer_cast<SLXWebEngine>(shared_from_this());
  dispatch::MainQueue::shared()->async([weak, generation] {
    if (auto self = weak.lock()) self->finishLoad(generation);
  });
}

void SLXWebEngine::finishLoad(std::uint64_t generation) {
  if (generation != generation_ || !loading_) return;
  loading_ = false;
  const std::string url = URL();
  std::optional<ns::Error> failure;
  std::string title = url;
  auto parsed = ns::Url::urlWithString(url);
  // A data load takes its title from the data's <title>, or empty if there is none. A file URL
  // reads the file. Any other URL keeps itself as the title.
  if (!mimeType_.empty()) {
    title = titleElement(data_).value_or(std::string());
  } else if (parsed && parsed->isFileUrl()) {
    const std::filesystem::path path(parsed->path());
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    if (!in || std::filesystem::is_directory(path, ec)) {
      failure = ns::Error(ns::kCocoaErrorDomain, ns::kFileReadNoSuchFileError,
                          Json{{ns::kFilePathErrorKey, path.string()}});
    } else {
      // At most kTitleScanBytes are read, and gcount shrinks the buffer to what a shorter file
      // gave.
      std::string head(kTitleScanBytes, '\0');
      in.read(head.data(), static_cast<std::streamsize>(head.size()));
      head.resize(static_cast<std::size_t>(in.gcount()));
      title = titleElement(head).value_or(path.filename().string());
    }
  }
  auto delegate = delegate_.lock();
  if (failure) {
    loaded_ = false;
    if (delegate) delegate->webEngineDidFailLoad(*this, *failure);
    return;
  }
  title_ = title;
  loaded_ = true;
  if (delegate) delegate->webEngineDidFinishLoad(*this);
}

void SLXWebEngine::evaluateJavaScript(const std::string& script, Completion completion) {
  dispatch::assertMainThread();
  scripts_.push_back(script);
  if (auto delegate = delegate_.lock()) delegate->webEngineDidEvaluateScript(*this, script);
  if (!completion) return;
  // Without an evaluator every script answers null. The result is computed now but delivered on a
  // later main-queue turn.
  ns::Result<Json> result = evaluator_ ? evaluator_(script) : ns::Result<Json>(Json());
  dispatch::MainQueue::shared()->async(
      [completion = std::move(completion), result = std::move(result)] {
        if (result.ok()) {
          completion(result.value(), std::nullopt);
        } else {
          completion(Json(), result.error());
        }
      });
}
