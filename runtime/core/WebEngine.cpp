/*
 * Keeps a history of URLs and, for the current entry, presents the document's text (through
 * DocumentLook) in a label inside a scroll view, with a spinner header for pull to refresh. Every
 * load goes through startLoad, which bumps generation_ and posts finishLoad to the main queue.
 * finishLoad reads loaded data, or up to 64 KiB of a file reached through the sandbox, then shows
 * it and tells the delegate. Scripts are recorded and answered from setScriptAnswer's answers,
 * else from evaluator_, with completions run on a later main-queue turn. The delegate is held
 * weakly, and each callback skips it once it is gone.
 */
#include "runtime/core/WebEngine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/foundation/Url.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/ScrollViewDelegate.h"
#include "platform/uikit/View.h"
#include "runtime/core/DocumentLook.h"
#include "runtime/core/PTPathUtil.h"

namespace omvi::core {

namespace {

// Enough of a page to find its title.
constexpr std::size_t kTitleScanBytes = 64 * 1024;

// Lowers byte by byte through unsigned char, so the result has the input's length and positions
// found in it index the original.
std::string engineLowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string engineTrimmed(const std::string& text) {
  auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return std::string();
  auto end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

std::optional<std::string> titleElement(const std::string& html) {
  std::string lower = engineLowered(html);
  auto open = lower.find("<title");
  if (open == std::string::npos) return std::nullopt;
  auto start = lower.find('>', open);
  if (start == std::string::npos) return std::nullopt;
  auto close = lower.find("</title", start);
  if (close == std::string::npos) return std::nullopt;
  // Positions come from the lowered copy but the title from the original, keeping its case:
  // "<TITLE> Home </title>" gives "Home".
  return engineTrimmed(html.substr(start + 1, close - start - 1));
}

// "*" matches any run of characters, "?" one.
bool wildcardMatch(std::string_view pattern, std::string_view text) {
  // star and mark remember the last '*' and the text position it started at; on a mismatch the '*'
  // takes one more character and matching resumes after it. With "*.png" and "a.png", '.' first
  // fails against 'a', so the star takes "a" and ".png" then matches.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars match the empty rest of the text.
  return p == pattern.size();
}

constexpr double kHeaderHeight = 50;

}  // namespace

// Starts a refresh when the user lets go of a page pulled down past the threshold.
class WebEngine::ScrollWatcher : public ui::ScrollViewDelegate {
 public:
  explicit ScrollWatcher(WebEngine* engine) : engine_(engine) {}
  void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) override {
    // Pulling down gives a negative offset, so the refresh starts once the page has been pulled
    // kPullToRefreshThreshold or more past the top.
    if (engine_->pullToRefresh_ &&
        scrollView.contentOffset().y <= -WebEngine::kPullToRefreshThreshold) {
      engine_->beginPullToRefresh();
    }
  }

 private:
  WebEngine* engine_;
};

WebEngine::WebEngine()
    : scrollView_(std::make_shared<ui::ScrollView>()),
      textView_(std::make_shared<ui::Label>()),
      spinner_(std::make_shared<ui::ActivityIndicatorView>()),
      watcher_(std::make_shared<ScrollWatcher>(this)) {
  // webview_ is the scroll view itself, held under its general view type.
  webview_ = scrollView_;
  webview_->setBackgroundColor(ui::Color::whiteColor());
  webview_->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                                ui::kViewAutoresizingFlexibleHeight);
  webview_->setAccessibilityIdentifier("webview");
  scrollView_->setDelegate(watcher_);
  textView_->setNumberOfLines(0);
  textView_->setFont(ui::Font::systemFontOfSize(16));
  textView_->setTextColor(ui::Color::blackColor());
  textView_->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth);
  textView_->setHidden(true);
  scrollView_->addSubview(textView_);
  spinner_->setHidesWhenStopped(true);
  spinner_->setAccessibilityIdentifier("pullToRefresh");
  scrollView_->addSubview(spinner_);
}

const std::string& WebEngine::documentText() const {
  static const std::string none;
  // A static empty string lets a reference be returned when the label has no text.
  return textView_->text() ? *textView_->text() : none;
}

void WebEngine::show(const std::string& html) {
  DocumentLook look = DocumentLook::of(html);
  webview_->setBackgroundColor(look.background.value_or(ui::Color::whiteColor()));
  const cg::Rect bounds = webview_->bounds();
  // Empty text clears and hides the label.
  textView_->setText(look.text.empty() ? std::nullopt : std::optional<std::string>(look.text));
  textView_->setHidden(look.text.empty());
  const double margin = 8;
  const double width = std::max(0.0, bounds.size.width - 2 * margin);
  // A height of 1e6 leaves the fit unbounded in height. At a bounds width of 375 the label is 359
  // wide, 8 points in from each edge, and the content is its height plus 16.
  cg::Size fit = textView_->sizeThatFits(cg::Size{width, 1e6});
  textView_->setFrame(cg::Rect{{margin, margin}, {width, fit.height}});
  scrollView_->setContentSize(cg::Size{bounds.size.width, fit.height + 2 * margin});
}

void WebEngine::navigate(const std::string& url) {
  if (overridesURL(url)) {
    // An intercepted URL goes to the delegate only and is not added to history.
    if (auto delegate = delegate_.lock()) delegate->webEngineDidInterceptURL(*this, url);
    return;
  }
  loadRequest(url);
}

void WebEngine::setUrlOverride(const Json& options) {
  // Options are kept only with a string "match", so overridesURL can read it as a string; anything
  // else clears the override.
  urlOverride_ = options.is_object() && options.contains("match") && options["match"].is_string()
                     ? options
                     : Json();
}

bool WebEngine::overridesURL(const std::string& url) const {
  if (!urlOverride_.is_object()) return false;
  const bool matches = wildcardMatch(urlOverride_["match"].get<std::string>(), url);
  const Json mode = urlOverride_.value("mode", Json("reject"));
  // Mode "allow" intercepts URLs that do not match; "reject", the default, and any other mode
  // intercept those that do.
  return mode == "allow" ? !matches : matches;
}

void WebEngine::setPullToRefreshEnabled(bool enabled) {
  pullToRefresh_ = enabled;
  scrollView_->setAlwaysBounceVertical(enabled);
  // Disabling ends a refresh under way, so its header inset is taken back.
  if (!enabled) endPullToRefresh();
}

void WebEngine::beginPullToRefresh() {
  // The guard keeps the inset from growing twice during one refresh.
  if (refreshing_) return;
  refreshing_ = true;
  const cg::Rect bounds = webview_->bounds();
  // The 20-point spinner is centred in the 50-point header above the content, so its top is −25 −
  // 10 = −35.
  spinner_->setFrame(cg::Rect{{bounds.size.width / 2 - 10, -kHeaderHeight / 2 - 10}, {20, 20}});
  spinner_->startAnimating();
  auto insets = scrollView_->contentInset();
  // The extra top inset keeps the header in view while refreshing; endPullToRefresh takes back
  // exactly this amount.
  insets.top += kHeaderHeight;
  scrollView_->setContentInset(insets);
  if (auto delegate = delegate_.lock()) delegate->webEngineDidPullToRefresh(*this);
}

void WebEngine::endPullToRefresh() {
  if (!refreshing_) return;
  refreshing_ = false;
  spinner_->stopAnimating();
  auto insets = scrollView_->contentInset();
  insets.top -= kHeaderHeight;
  scrollView_->setContentInset(insets);
}

void WebEngine::setScriptAnswer(const std::string& script, ScriptAnswer answer) {
  // Replaces any earlier answer for the same script text.
  answers_[script] = std::move(answer);
}

void WebEngine::setProgress(double progress) {
  if (auto delegate = delegate_.lock()) delegate->webEngineDidChangeProgress(*this, progress);
}

WebEngine::~WebEngine() = default;

// Empty before the first load.
std::string WebEngine::URL() const { return history_.empty() ? std::string() : history_[index_]; }

void WebEngine::loadRequest(const std::string& url) {
  dispatch::assertMainThread();
  // Drops entries after the current one: with [a, b, c] at index 0, loading d leaves [a, d] at
  // index 1.
  if (!history_.empty()) history_.resize(index_ + 1);
  history_.push_back(url);
  index_ = history_.size() - 1;
  data_.clear();
  mimeType_.clear();
  startLoad();
}

void WebEngine::loadData(const std::string& data, const std::string& mimeType,
                         const std::string& textEncodingName, const std::string& baseURL) {
  (void)textEncodingName;
  loadRequest(baseURL.empty() ? "about:blank" : baseURL);
  // Set after loadRequest, which clears them. This still works because finishLoad runs on a later
  // main-queue turn and reads them then.
  data_ = data;
  mimeType_ = mimeType;
}

void WebEngine::reload() {
  if (history_.empty()) return;
  // Loads the current entry again, keeping any data given to loadData.
  startLoad();
}

void WebEngine::stopLoading() {
  if (!loading_) return;
  // Bumping generation_ makes the pending finishLoad return without effect, and no delegate
  // callback reports the stop.
  ++generation_;
  loading_ = false;
}

void WebEngine::goBack() {
  if (!canGoBack()) return;
  --index_;
  // An entry reached by going back or forward loads from its URL, not from earlier data.
  data_.clear();
  mimeType_.clear();
  startLoad();
}

void WebEngine::goForward() {
  if (!canGoForward()) return;
  ++index_;
  data_.clear();
  mimeType_.clear();
  startLoad();
}

void WebEngine::startLoad() {
  // Each start outdates any finishLoad still queued from an earlier one.
  const std::uint64_t generation = ++generation_;
  loading_ = true;
  loaded_ = false;
  if (auto delegate = delegate_.lock()) delegate->webEngineDidStartLoad(*this);
  setProgress(0);
  // Preload scripts run again on every load, without completions.
  for (const auto& script : preloadScripts_) evaluateJavaScript(script);
  // Needs the engine to be owned by a shared_ptr; the weak pointer makes a queued task skip an
  // engine destroyed before it runs.
  std::weak_ptr<WebEngine> weak = std::static_pointer_cast<WebEngine>(shared_from_this());
  dispatch::MainQueue::shared()->async([weak, generation] {
    if (auto self = weak.lock()) self->finishLoad(generation);
  });
}

void WebEngine::finishLoad(std::uint64_t generation) {
  // Stale after a newer load or after stopLoading.
  if (generation != generation_ || !loading_) return;
  loading_ = false;
  const std::string url = URL();
  std::optional<ns::Error> failure;
  // A URL that is neither loaded data nor a file gets its URL as title and an empty document.
  std::string title = url;
  std::string document;
  auto parsed = ns::Url::urlWithString(url);
  if (!mimeType_.empty()) {
    // Loaded data takes its title from its <title> element, else an empty title.
    title = titleElement(data_).value_or(std::string());
    document = data_;
  } else if (parsed && parsed->isFileUrl()) {
    const std::filesystem::path path(parsed->path());
    // Opened on the descriptor the walk reached from a root of the sandbox: nothing outside is
    // touched, whatever is renamed while the page loads.
    auto place = PTPathUtil::pagePlace(path.string(), PTPathUtil::Access::kSandbox, nullptr);
    auto file =
        place ? ns::openPlace(*place, O_RDONLY) : ns::Result<ns::FileDescriptor>(place.error());
    struct stat st {};
    // A failed open, a failed fstat or a directory each report a missing file with the path.
    if (!file || ::fstat(file->get(), &st) != 0 || S_ISDIR(st.st_mode)) {
      failure = ns::Error(ns::kCocoaErrorDomain, ns::kFileReadNoSuchFileError,
                          Json{{ns::kFilePathErrorKey, path.string()}});
    } else {
      std::string head(kTitleScanBytes, '\0');
      std::size_t got = 0;
      // Reads until 64 KiB, the end of the file or an error, retrying after a signal interrupts; a
      // larger file shows only its first 64 KiB.
      while (got < head.size()) {
        const ssize_t n = ::read(file->get(), head.data() + got, head.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      head.resize(got);
      // Without a <title>, the file name is the title.
      title = titleElement(head).value_or(path.filename().string());
      document = std::move(head);
    }
  }
  auto delegate = delegate_.lock();
  if (failure) {
    // title_ keeps its value from the last successful load.
    loaded_ = false;
    // What failed to load leaves a blank page, not the last one.
    show(std::string());
    if (delegate) delegate->webEngineDidFailLoad(*this, *failure);
    return;
  }
  title_ = title;
  loaded_ = true;
  show(document);
  setProgress(1);
  if (delegate) delegate->webEngineDidFinishLoad(*this);
}

void WebEngine::evaluateJavaScript(const std::string& script, Completion completion) {
  dispatch::assertMainThread();
  scripts_.push_back(script);
  if (auto delegate = delegate_.lock()) delegate->webEngineDidEvaluateScript(*this, script);
  // Without a completion, the script is only recorded and reported.
  if (!completion) return;
  double delay = 0;
  ns::Result<Json> result = Json();
  // An answer matches the exact script text and wins over evaluator_; with neither, the result is
  // null Json.
  if (auto answer = answers_.find(script); answer != answers_.end()) {
    delay = answer->second.delay;
    if (answer->second.error) {
      // An answer's error text becomes an error with code 1 and that description.
      result = ns::Error(ns::kCocoaErrorDomain, 1,
                         Json{{ns::kLocalizedDescriptionKey, *answer->second.error}});
    } else {
      result = answer->second.value;
    }
  } else if (evaluator_) {
    result = evaluator_(script);
  }
  if (delay > 0) {
    // The delay is in seconds, so 0.25 waits 250 milliseconds.
    dispatch::MainQueue::shared()->after(
        std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(delay)),
        [completion = std::move(completion), result = std::move(result)]() mutable {
          if (result.ok()) {
            std::move(completion)(result.value(), std::nullopt);
          } else {
            std::move(completion)(Json(), result.error());
          }
        });
    return;
  }
  // Even with no delay, the completion runs on a later main-queue turn, never within this call.
  dispatch::MainQueue::shared()->async(
      [completion = std::move(completion), result = std::move(result)]() mutable {
        if (result.ok()) {
          std::move(completion)(result.value(), std::nullopt);
        } else {
          std::move(completion)(Json(), result.error());
        }
      });
}

}  // namespace omvi::core
