/*
 * One page of an app: it owns a web engine whose web view sits inside the page's view, loads URLs,
 * raw data and sandboxed files into it, and places the view in the window from CSS-like styles.
 * Plug-ins are made on demand by class name, one per class, and get hooks when the page loads, the
 * app starts and the page closes. Answers to page callbacks pass admitAnswer, whose open counts
 * and bounded record of closed ids sit under callbacksMutex_ because answers may come from other
 * threads; they then reach the page observers on the main thread. Engine events return through the
 * webEngine methods as notifications. Use create, not the constructor, so the engine's delegate
 * gets set.
 */
#include "runtime/core/SLXCoreAppFrame.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/base/Log.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Url.h"
#include "platform/objc/Class.h"
#include "platform/objc/Registry.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/View.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/H5MultiDelegate.h"
#include "runtime/core/KeyEventDelegate.h"
#include "runtime/core/Notifications.h"
#include "runtime/core/PGPlugin.h"
#include "runtime/core/PTParse.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/PageObserver.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/Strings.h"
#include "runtime/core/TitleNView.h"
#include "runtime/core/UIColorCSS.h"

namespace {

bool hasScheme(const std::string& url) {
  auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    char c = url[i];
    bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// Runs `work` on the frame on the main thread: now when already there, else later while the frame
// still lives. Observers hear of calls there.
template <class Work>
void onMainWhileAlive(std::weak_ptr<SLXCoreAppFrame> weak, Work work) {
  // The page is held weakly, so work queued from another thread does nothing once the page is
  // gone.
  auto run = [weak = std::move(weak), work = std::move(work)]() mutable {
    if (auto frame = weak.lock()) work(*frame);
  };
  if (dispatch::isMainThread()) {
    run();
  } else {
    dispatch::MainQueue::shared()->async(std::move(run));
  }
}

}  // namespace

std::shared_ptr<SLXCoreAppFrame> SLXCoreAppFrame::create(
    std::string frameID, const std::shared_ptr<omvi::core::CoreApp>& app) {
  auto frame = std::make_shared<SLXCoreAppFrame>(std::move(frameID), app);
  // The engine's delegate is set here, once the shared pointer exists, because shared_from_this
  // cannot be used inside the constructor.
  frame->webEngine_->setDelegate(frame);
  return frame;
}

SLXCoreAppFrame::SLXCoreAppFrame(std::string frameID,
                                 const std::shared_ptr<omvi::core::CoreApp>& app)
    : frameID_(std::move(frameID)),
      app_(app),
      webEngine_(std::make_shared<omvi::core::WebEngine>()),
      view_(std::make_shared<ui::View>()),
      keyEventDelegate_(std::make_shared<H5MultiDelegate>()) {
  view_->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                             ui::kViewAutoresizingFlexibleHeight);
  view_->setAccessibilityIdentifier(frameID_);
  webEngine_->webview()->setFrame(view_->bounds());
  view_->addSubview(webEngine_->webview());
}

SLXCoreAppFrame::~SLXCoreAppFrame() = default;

std::shared_ptr<SLXCoreAppFrame> SLXCoreAppFrame::self() {
  return std::static_pointer_cast<SLXCoreAppFrame>(shared_from_this());
}

std::string SLXCoreAppFrame::baseURL() const {
  return PTPathUtil::getUpOneLevelUrl(currenLocationHref());
}

void SLXCoreAppFrame::loadPage(const std::string& url, const std::optional<std::string>& baseURL,
                               const Json& additionalHttpHeaders) {
  (void)additionalHttpHeaders;
  std::string resolved = url;
  // A URL with a scheme goes to the engine as given; any other URL is treated as a path.
  if (!hasScheme(url)) {
    std::optional<std::string> path;
    if (!url.empty() && url[0] == '/') {
      path = url;
    } else {
      // An explicit base wins; otherwise the page's own parent location serves as the base.
      std::string base = baseURL.value_or(this->baseURL());
      // Only the URL's text: the load opens it through the sandbox's roots.
      path = PTPathUtil::pageText(url, appContext(), base);
    }
    if (path) {
      resolved = ns::Url::fileUrlWithPath(*path, false).absoluteString();
    } else if (baseURL && hasScheme(*baseURL)) {
      resolved = PTPathUtil::getUpOneLevelUrl(*baseURL) + url;
    }
  }
  webEngine_->loadRequest(resolved);
}

void SLXCoreAppFrame::reload() { webEngine_->reload(); }

void SLXCoreAppFrame::loadData(const std::string& data, const std::string& mimeType,
                               const std::string& textEncodingName,
                               const std::optional<std::string>& baseURL) {
  webEngine_->loadData(data, mimeType, textEncodingName, baseURL.value_or(std::string()));
}

void SLXCoreAppFrame::rebulidWebViewWithOptions(const Json&) {
  // The new engine takes the old one's preload scripts, frame and hidden flag and is placed right
  // above the old web view before that view is removed; everLoaded_ is reset because nothing has
  // loaded in the new engine yet.
  auto old = webEngine_;
  old->stopLoading();
  webEngine_ = std::make_shared<omvi::core::WebEngine>();
  webEngine_->setDelegate(self());
  webEngine_->setPreloadScripts(old->preloadScripts());
  webEngine_->webview()->setFrame(old->webview()->frame());
  webEngine_->webview()->setHidden(old->webview()->isHidden());
  view_->insertSubviewAbove(webEngine_->webview(), old->webview().get());
  old->webview()->removeFromSuperview();
  everLoaded_ = false;
}

std::optional<std::string> SLXCoreAppFrame::readablePath(const std::string& path) {
  // The path is resolved for reading against the page's base URL, following a final link and
  // failing when a folder along the way is missing.
  auto place = PTPathUtil::pagePlace(path, PTPathUtil::Access::kRead, appContext(),
                                     ns::LastLink::kFollow, ns::MissingFolders::kFail, baseURL());
  if (!place) return std::nullopt;
  auto file = ns::openPlace(*place, O_RDONLY);
  struct stat st {};
  // Only a regular file is read; a directory or any other kind of file yields nullopt.
  if (!file || ::fstat(file->get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(file->get(), buffer, sizeof buffer);
    // An interrupted read is retried; any other error discards what was read so far.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

void SLXCoreAppFrame::setCssFile(const std::string& path) {
  // An unreadable file leaves the previous text in place; the same holds for the two preload
  // setters below.
  if (auto text = readablePath(path)) cssText_ = *text;
}

void SLXCoreAppFrame::appendPreloadJsFile(const std::string& path) {
  if (auto text = readablePath(path)) webEngine_->appendPreloadScript(*text);
}

void SLXCoreAppFrame::setPreloadJsFile(const std::string& path) {
  if (auto text = readablePath(path)) webEngine_->setPreloadScripts({*text});
}

void SLXCoreAppFrame::setBounce(const Json& style) {
  auto scroll = webEngine_->scrollView();
  scroll->setBounces(style.is_object());
  // Bouncing is on only for an object style, while vertical bounce also stays on whenever
  // pull-to-refresh is enabled.
  scroll->setAlwaysBounceVertical(style.is_object() || webEngine_->isPullToRefreshEnabled());
}

void SLXCoreAppFrame::resetBounce() {
  auto scroll = webEngine_->scrollView();
  scroll->setBounces(true);
  scroll->setAlwaysBounceVertical(webEngine_->isPullToRefreshEnabled());
}

void SLXCoreAppFrame::setPullToRefresh(const Json& options) {
  // Enabled only for an object whose "support" is missing or exactly true: {} enables it, while
  // {"support":false} or a non-object disables it.
  webEngine_->setPullToRefreshEnabled(options.is_object() &&
                                      options.value("support", true) == true);
}

void SLXCoreAppFrame::beginPullToRefresh(const Json&) { webEngine_->beginPullToRefresh(); }

void SLXCoreAppFrame::endPullToRefresh(const Json&) { webEngine_->endPullToRefresh(); }

void SLXCoreAppFrame::fireNViewMessage(const Json& message,
                                       const std::shared_ptr<SLXCoreAppFrame>& from) {
  Json event = {{"data", message}, {"origin", from ? Json(from->frameID()) : Json()}};
  // The payload is {data, origin}, with origin the sender's id or null; the replace handler turns
  // invalid UTF-8 into replacement characters instead of throwing.
  evaluateJavaScript("__nviewMessage(" +
                     event.dump(-1, ' ', false, Json::error_handler_t::replace) + ")");
}

void SLXCoreAppFrame::setStyles(Json styles) {
  styles_ = styles.is_object() ? std::move(styles) : Json::object();
  // The styles replace the window's: one left out goes back to its default, as the placement
  // does.
  auto background = styles_.find("background");
  view_->setBackgroundColor(background != styles_.end() && background->is_string()
                                ? UIColorCSS::colorWithCSS(background->get<std::string>())
                                : std::nullopt);
  auto opacity = styles_.find("opacity");
  // Opacity is clamped to the range 0 to 1, so 1.5 becomes 1; a missing or non-number value gives
  // 1.
  view_->setAlpha(opacity != styles_.end() && opacity->is_number()
                      ? std::clamp(opacity->get<double>(), 0.0, 1.0)
                      : 1.0);
  updateTitleNView();
}

void SLXCoreAppFrame::layoutInWindow(const cg::Rect& bounds) {
  if (preventLayout_) return;
  placeView(rectForStyles(styles_, bounds));
}

cg::Rect SLXCoreAppFrame::rectForStyles(const Json& styles, const cg::Rect& bounds) {
  const double W = bounds.size.width, H = bounds.size.height;
  auto length = [&](const char* key, double reference) {
    if (!styles.is_object()) return -1.0;
    auto it = styles.find(key);
    // A missing key, or styles that are not an object, give -1, which means not given.
    return it == styles.end() ? -1.0 : PT_Parse_GetMeasurement(*it, reference);
  };
  // One axis: start, size and end as given (-1 when not), within `extent`.
  auto place = [](double start, double size, double end, double extent, double& outStart,
                  double& outSize) {
    // Without a size, the insets fill the extent: extent 400 with left 20 and right 30 gives start
    // 20 and size 350. With a size, a given start wins; otherwise the box sits end away from the
    // far edge, so size 100 with right 30 gives start 270; with neither given, start is 0.
    if (size < 0) {
      outStart = start < 0 ? 0 : start;
      outSize = std::max(0.0, extent - outStart - (end < 0 ? 0 : end));
    } else {
      outSize = size;
      outStart = start >= 0 ? start : end >= 0 ? extent - end - size : 0;
    }
  };
  double x = 0, y = 0, w = W, h = H;
  place(length("left", W), length("width", W), length("right", W), W, x, w);
  place(length("top", H), length("height", H), length("bottom", H), H, y, h);
  // The margin is measured against the width for both axes; a positive one insets every side, so
  // 10 on 320 by 480 gives x+10, y+10 and 300 by 460, with sizes never below 0.
  const double margin = length("margin", W);
  if (margin > 0) {
    x += margin;
    y += margin;
    w = std::max(0.0, w - 2 * margin);
    h = std::max(0.0, h - 2 * margin);
  } else if (styles.is_object() && styles.value("margin", Json()) == "auto") {
    // Centred on an axis whose start is not given.
    if (length("left", W) < 0 && length("right", W) < 0) x = (W - w) / 2;
    if (length("top", H) < 0 && length("bottom", H) < 0) y = (H - h) / 2;
  }
  // The result is offset by the bounds' origin.
  return cg::Rect{{bounds.origin.x + x, bounds.origin.y + y}, {w, h}};
}

void SLXCoreAppFrame::placeView(const cg::Rect& frame) {
  // The web view may follow its superview at once; the size it had is the one to compare.
  const cg::Size before = webEngine_->webview()->frame().size;
  view_->setFrame(frame);
  layoutContent();
  // A resize notification goes out only when the web view's size differs from the one captured
  // before the move.
  postResizeIfNeeded(before);
}

void SLXCoreAppFrame::NWindowShowSetOptionAnimationDestLayoutRect(const cg::Rect& bounds) {
  if (preventLayout_) return;
  const cg::Rect destination = rectForStyles(styles_, bounds);
  std::weak_ptr<SLXCoreAppFrame> weak = self();
  // The page is held weakly in the animation block; the move goes through placeView, so any resize
  // notification carries the destination size.
  ui::View::animateWithDuration(duration_, [weak, destination] {
    if (auto frame = weak.lock()) frame->placeView(destination);
  });
}

void SLXCoreAppFrame::postResizeIfNeeded(const cg::Size& before) {
  const cg::Size now = webEngine_->webview()->frame().size;
  // A window being placed for the first time has not resized.
  if (before.width <= 0 || before.height <= 0) return;
  // Example: 320 by 480 to 320 by 400 posts; equal sizes post nothing.
  if (before.width == now.width && before.height == now.height) return;
  ns::NotificationCenter::defaultCenter().post(
      SLXCoreAppFrameResizeNotificationKey, self(),
      Json{{g_slx_string_width, now.width}, {g_slx_string_height, now.height}});
}

void SLXCoreAppFrame::setNeedsDisplay() { view_->setNeedsLayout(); }

void SLXCoreAppFrame::evaluateJavaScript(const std::string& script,
                                         omvi::core::WebEngine::Completion completion) {
  webEngine_->evaluateJavaScript(script, std::move(completion));
}

void SLXCoreAppFrame::evaluatingJavaScriptAndFetchCommand(const std::string& script) {
  webEngine_->evaluateJavaScript(script);
}

void SLXCoreAppFrame::evaluateForCallback(const std::string& callbackId,
                                          const std::string& script) {
  dispatch::assertMainThread();
  webEngine_->evaluateJavaScript(script);
  // Observers hear of the delivery right after the script is handed to the engine.
  for (const auto& observer : SLXCore::pageObservers()) {
    observer->pageDidDeliverToCallback(*this, callbackId);
  }
}

std::shared_ptr<PGPlugin> SLXCoreAppFrame::getPluginInstance(const std::string& className) {
  dispatch::assertMainThread();
  // One instance per class name per page: an existing one is returned even while the page closes,
  // but no new one is made then.
  if (auto existing = existingPluginInstance(className)) return existing;
  if (closing_) return nullptr;
  objc::Class* cls = objc::getClass(className);
  objc::Class* base = objc::getClass("PGPlugin");
  // The class must be registered and must derive from PGPlugin.
  if (!cls || !base || !cls->isSubclassOfClass(base)) return nullptr;
  auto plugin = std::dynamic_pointer_cast<PGPlugin>(cls->alloc());
  if (!plugin) return nullptr;
  auto app = appContext();
  if (!plugin->initWithWebView(self(), app)) return nullptr;
  // Stored before onCreate, so a lookup of the same class from inside onCreate returns this
  // instance rather than making another.
  plugins_.emplace_back(className, plugin);
  plugin->onCreate();
  // A plug-in made after the app started hears onAppStarted here, since the app's own start hook
  // has already run.
  if (app && app->isRunning()) plugin->onAppStarted(app->launchOptions());
  return plugin;
}

std::shared_ptr<PGPlugin> SLXCoreAppFrame::existingPluginInstance(
    const std::string& className) const {
  for (const auto& [name, plugin] : plugins_) {
    if (name == className) return plugin;
  }
  return nullptr;
}

std::vector<std::shared_ptr<PGPlugin>> SLXCoreAppFrame::pluginInstances() const {
  std::vector<std::shared_ptr<PGPlugin>> out;
  out.reserve(plugins_.size());
  for (const auto& entry : plugins_) out.push_back(entry.second);
  return out;
}

void SLXCoreAppFrame::toCallback(const std::string& callbackId, const std::string& result) {
  // With exceptions off, text that is not JSON parses to a discarded value instead of throwing.
  Json parsed = Json::parse(result, nullptr, false);
  // Text that is not JSON still reaches the page, as the text it is.
  toCallback(callbackId, parsed.is_discarded() ? Json(result) : std::move(parsed));
}

void SLXCoreAppFrame::toCallback(const std::string& callbackId, Json result) {
  // On the main thread the answer is delivered at once; from another thread it is queued and
  // dropped if the page has gone.
  if (dispatch::isMainThread()) {
    deliverCallback(callbackId, result);
    return;
  }
  std::weak_ptr<SLXCoreAppFrame> weak = self();
  dispatch::MainQueue::shared()->async([weak, callbackId, result = std::move(result)] {
    if (auto frame = weak.lock()) frame->deliverCallback(callbackId, result);
  });
}

void SLXCoreAppFrame::deliverCallback(const std::string& callbackId, const Json& result) {
  // Only an object result whose keepCallback is exactly true leaves the callback open for more
  // answers.
  const bool keep = result.is_object() && result.value("keepCallback", false) == true;
  if (!admitAnswer(callbackId, keep)) return;
  for (const auto& observer : SLXCore::pageObservers()) {
    observer->pageDidReceiveCallback(*this, callbackId, result);
  }
}

void SLXCoreAppFrame::toCallbackWritten(const std::string& callbackId, bool keepCallback,
                                        std::size_t sizeHint,
                                        const std::function<void(std::string&)>& write) {
  dispatch::assertMainThread();
  if (!admitAnswer(callbackId, keepCallback)) return;
  for (const auto& observer : SLXCore::pageObservers()) {
    observer->pageDidReceiveWrittenCallback(*this, callbackId, keepCallback, sizeHint, write);
  }
}

void SLXCoreAppFrame::toCallbackText(const std::string& callbackId, std::string resultText) {
  // The same deliver body serves both the direct and the queued path, so the admit check always
  // runs on the main thread.
  auto deliver = [callbackId](SLXCoreAppFrame& frame, std::string& text) {
    if (!frame.admitAnswer(callbackId, false)) return;
    const auto& observers = SLXCore::pageObservers();
    for (std::size_t i = 0; i < observers.size(); ++i) {
      // The last observer takes the text itself.
      observers[i]->pageDidReceiveTextCallback(
          frame, callbackId, i + 1 == observers.size() ? std::move(text) : std::string(text));
    }
  };
  if (dispatch::isMainThread()) {
    deliver(*this, resultText);
    return;
  }
  std::weak_ptr<SLXCoreAppFrame> weak = self();
  // The text is moved into a shared pointer so the queued closure can be copied without copying
  // the text.
  auto text = std::make_shared<std::string>(std::move(resultText));
  dispatch::MainQueue::shared()->async([weak, deliver, text] {
    if (auto frame = weak.lock()) deliver(*frame, *text);
  });
}

void omvi::core::PageObserver::pageDidReceiveTextCallback(SLXCoreAppFrame& frame,
                                                          const std::string& callbackId,
                                                          std::string resultText) {
  // The default parses with exceptions off; text that is not JSON arrives as a discarded value.
  pageDidReceiveCallback(frame, callbackId, Json::parse(resultText, nullptr, false));
}

// Decides whether an answer may reach observers. A closing page or an already closed id refuses
// it, and a kept answer passes and leaves the id open. A final answer first uses up extra opens:
// an id opened twice passes its first final answer while staying open, and closes on the second.
// Closing stamps the id with a rising counter and queues it, and at most kMaxClosedCallbacks ids
// are remembered.
bool SLXCoreAppFrame::admitAnswer(const std::string& callbackId, bool keep) {
  if (closing_) return false;
  base::MutexLock lock(callbacksMutex_);
  if (closedCallbacks_.count(callbackId)) {
    base::log(base::LogLevel::kWarning,
              "page " + frameID_ + ": dropped a second answer to callback " + callbackId);
    return false;
  }
  if (!keep) {
    // Another call under this id still waits for its answers.
    if (auto open = openCalls_.find(callbackId); open != openCalls_.end()) {
      if (--open->second > 0) return true;
      openCalls_.erase(open);
    }
    closedCallbacks_[callbackId] = ++closings_;
    closingOrder_.emplace_back(callbackId, closings_);
    while (closingOrder_.size() > kMaxClosedCallbacks) {
      const auto& [oldest, closing] = closingOrder_.front();
      // An old queue entry removes the id only when its stamp matches; an id reopened and closed
      // again has a newer stamp and stays remembered.
      if (auto it = closedCallbacks_.find(oldest);
          it != closedCallbacks_.end() && it->second == closing) {
        closedCallbacks_.erase(it);
      }
      closingOrder_.pop_front();
    }
  }
  return true;
}

void omvi::core::PageObserver::pageDidReceiveWrittenCallback(
    SLXCoreAppFrame& frame, const std::string& callbackId, bool keepCallback, std::size_t sizeHint,
    const std::function<void(std::string&)>& write) {
  (void)keepCallback;
  std::string text;
  // The text is built at its hinted size and then parsed like any other answer; keepCallback plays
  // no part in this default.
  text.reserve(sizeHint);
  write(text);
  pageDidReceiveCallback(frame, callbackId, Json::parse(text, nullptr, false));
}

void SLXCoreAppFrame::openCallback(const std::string& callbackId) {
  if (callbackId.empty()) return;
  {
    base::MutexLock lock(callbacksMutex_);
    // Reopening clears a closed mark, so an id used again can be answered again; each open adds
    // one to its count.
    closedCallbacks_.erase(callbackId);
    ++openCalls_[callbackId];
  }
  // Observers hear it on the main thread, before any answer to the call.
  onMainWhileAlive(self(), [callbackId](SLXCoreAppFrame& frame) {
    for (const auto& observer : SLXCore::pageObservers()) {
      observer->pageDidOpenCallback(frame, callbackId);
    }
  });
}

void SLXCoreAppFrame::callbackCallEnded(const std::string& callbackId) {
  base::MutexLock lock(callbacksMutex_);
  auto open = openCalls_.find(callbackId);
  // An unknown id is ignored, and a count that reaches zero is removed.
  if (open != openCalls_.end() && --open->second == 0) openCalls_.erase(open);
}

void SLXCoreAppFrame::dismissCallback(const std::string& callbackId) {
  if (callbackId.empty()) return;
  callbackCallEnded(callbackId);
  onMainWhileAlive(self(), [callbackId](SLXCoreAppFrame& frame) {
    for (const auto& observer : SLXCore::pageObservers()) {
      observer->pageDidDismissCallback(frame, callbackId);
    }
  });
}

void SLXCoreAppFrame::dropCallback(const std::string& callbackId, const std::string& call) {
  if (callbackId.empty()) return;
  callbackCallEnded(callbackId);
  {
    base::MutexLock lock(callbacksMutex_);
    // An id already closed by an answer is not reported.
    if (closedCallbacks_.count(callbackId)) return;
  }
  reportReplyFault(callbackId, call, " dropped callback " + callbackId + " unanswered",
                   &omvi::core::PageObserver::pageDidDropCallback);
}

void SLXCoreAppFrame::reportSecondAnswer(const std::string& callbackId, const std::string& call) {
  if (callbackId.empty()) return;
  reportReplyFault(callbackId, call,
                   " answered callback " + callbackId + " from both halves of a split reply",
                   &omvi::core::PageObserver::pageDidAnswerTwice);
}

void SLXCoreAppFrame::reportReplyFault(const std::string& callbackId, const std::string& call,
                                       const std::string& what, ReplyFaultHeard heard) {
  onMainWhileAlive(self(), [callbackId, call, what, heard](SLXCoreAppFrame& frame) {
    // A page that has started closing reports nothing.
    if (frame.closing_) return;
    base::log(base::LogLevel::kError,
              "page " + frame.frameID_ + ": " + (call.empty() ? "a call" : call) + what);
    // heard picks which observer method each observer gets, such as pageDidDropCallback or
    // pageDidAnswerTwice.
    for (const auto& observer : SLXCore::pageObservers()) {
      ((*observer).*heard)(frame, callbackId, call);
    }
  });
}

bool SLXCoreAppFrame::isCallbackClosed(const std::string& callbackId) const {
  base::MutexLock lock(callbacksMutex_);
  return closedCallbacks_.count(callbackId) > 0;
}

void SLXCoreAppFrame::close() {
  dispatch::assertMainThread();
  // A second close does nothing; closing_ stays set, which also stops new plug-ins and refuses
  // answers.
  if (closing_) return;
  closing_ = true;
  auto me = self();
  // The list is copied first, and every plug-in hears onAppFrameWillClose before any of them gets
  // onDestroy.
  auto plugins = pluginInstances();
  for (const auto& plugin : plugins) plugin->onAppFrameWillClose(me);
  for (const auto& plugin : plugins) plugin->onDestroy();
  plugins_.clear();
  webEngine_->stopLoading();
  if (auto app = appContext()) app->appWindow()->removeFrame(this);
  ns::NotificationCenter::defaultCenter().post(SLXCoreAppFrameDidCloseNotificationKey, me);
}

void SLXCoreAppFrame::webEngineDidStartLoad(omvi::core::WebEngine&) {
  // A new document (reload or another URL): what the old one started in plug-ins ends.
  for (const auto& plugin : pluginInstances()) plugin->onReset();
  // Plug-ins are reset before the will-load notification goes out.
  ns::NotificationCenter::defaultCenter().post(SLXCoreAppFrameWillLoadNotificationKey, self());
}

void SLXCoreAppFrame::loadEnded() {
  // Runs on both finished and failed loads, so the window hears that the page appeared either way.
  everLoaded_ = true;
  if (auto app = appContext()) app->appWindow()->frameDidAppear(*this);
}

void SLXCoreAppFrame::webEngineDidChangeProgress(omvi::core::WebEngine&, double progress) {
  ns::NotificationCenter::defaultCenter().post(SLXCoreAppFrameProgressChangeNotificationKey, self(),
                                               Json{{"progress", progress}});
}

void SLXCoreAppFrame::webEngineDidInterceptURL(omvi::core::WebEngine&, const std::string& url) {
  ns::NotificationCenter::defaultCenter().post(SLXCoreAppFrameOverrideUrlLoadingNotificationKey,
                                               self(), Json{{"url", url}});
}

void SLXCoreAppFrame::webEngineDidPullToRefresh(omvi::core::WebEngine&) {
  ns::NotificationCenter::defaultCenter().post(SLXCoreAppFrameRefreshTableHeaderEndNotificationKey,
                                               self());
}

void SLXCoreAppFrame::webEngineDidFinishLoad(omvi::core::WebEngine& engine) {
  loadEnded();
  auto& center = ns::NotificationCenter::defaultCenter();
  auto me = self();
  center.post(SLXCoreAppFrameDidLoadNotificationKey, me);
  center.post(SLXCoreAppFrameTitleUpdaedNotificationKey, me, Json{{"title", engine.title()}});
  // The loaded document is drawn once its layout is done.
  center.post(SLXCoreAppFrameRenderingNotificationKey, me);
  center.post(SLXCoreAppFrameRenderedNotificationKey, me);
  // Each key event delegate is told only after all the load notifications have been posted.
  for (const auto& delegate : keyEventDelegate_->each<omvi::core::KeyEventDelegate>()) {
    delegate->handleWebviewLoaded();
  }
}

void SLXCoreAppFrame::webEngineDidFailLoad(omvi::core::WebEngine& engine, const ns::Error&) {
  loadEnded();
  ns::NotificationCenter::defaultCenter().post(SLXCoreAppFrameLoadFailedNotificationKey, self(),
                                               Json{{"url", engine.URL()}});
}

void SLXCoreAppFrame::webEngineDidEvaluateScript(omvi::core::WebEngine&,
                                                 const std::string& script) {
  for (const auto& observer : SLXCore::pageObservers()) {
    observer->pageDidEvaluateScript(*this, script);
  }
}

Json SLXCoreAppFrame::descriptor() const {
  // uuid is the page id; the id field is the view name or null; extras is the user data or an
  // empty object.
  return Json{{"uuid", frameID_},
              {g_slx_string_id, viewName_ ? Json(*viewName_) : Json()},
              {g_slx_string_extras, userData_.is_object() ? userData_ : Json::object()}};
}
