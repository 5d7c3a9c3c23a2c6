/*
 * Keeps the app window's page frames, native views and web view groups, and places their views
 * inside one root view. Frames are looked up by ID or name, mostly skipping ones that are closing.
 * Show, hide and close reorder a frame's view among the root's subviews and hand the animation to
 * SLXCoreAnimation. The completion handlers hold the frame only weakly. delayShowFrame queues a
 * show delegate until frameDidAppear reports that frame, and drags are kept one per frame ID.
 */
#include "runtime/core/SLXAppWindow.h"

#include <algorithm>

#include "platform/dispatch/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/View.h"
#include "runtime/core/H5CoreWebviewGroup.h"
#include "runtime/core/Notifications.h"
#include "runtime/core/PGNativeView.h"
#include "runtime/core/SLXCoreAnimation.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/WindowDrag.h"

SLXAppWindow::SLXAppWindow() : view_(std::make_shared<ui::View>()) {
  view_->setBackgroundColor(ui::Color::whiteColor());
  // Flexible width and height let the root follow its superview's size.
  view_->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                             ui::kViewAutoresizingFlexibleHeight);
  view_->setAccessibilityIdentifier("appWindow");
}

SLXAppWindow::~SLXAppWindow() = default;

void SLXAppWindow::dragWebview(const std::shared_ptr<SLXCoreAppFrame>& frame, const Json& options,
                               const Json& bindWebview, const std::string& triggerWebview,
                               const std::optional<std::string>& callbackId,
                               const std::shared_ptr<PGPlugin>& context) {
  if (!frame) return;
  // A window has one drag at a time: a new call replaces it.
  drags_.erase(frame->frameID());
  // The old drag is erased first, so a call whose options are not an object just ends the frame's
  // current drag.
  if (!options.is_object()) return;
  // drags_ owns each drag, which is given a reference to this window. Replacing the entry destroys
  // the old drag.
  drags_[frame->frameID()] = std::make_unique<omvi::core::WindowDrag>(
      *this, frame, options, bindWebview, triggerWebview, callbackId, context);
}

// Closing frames are included here. getFrameByIDWithOutClosing leaves them out.
std::shared_ptr<SLXCoreAppFrame> SLXAppWindow::getFrameByID(const std::string& frameID) const {
  for (const auto& frame : frames_) {
    if (frame->frameID() == frameID) return frame;
  }
  return nullptr;
}

std::shared_ptr<SLXCoreAppFrame> SLXAppWindow::getFrameByIDWithOutClosing(
    const std::string& frameID) const {
  auto frame = getFrameByID(frameID);
  return frame && !frame->isClosing() ? frame : nullptr;
}

std::shared_ptr<SLXCoreAppFrame> SLXAppWindow::getFrameByName(const std::string& name) const {
  for (const auto& frame : frames_) {
    if (!frame->isClosing() && frame->viewName() == name) return frame;
  }
  return nullptr;
}

std::vector<std::shared_ptr<SLXCoreAppFrame>> SLXAppWindow::getDisplayFrames() const {
  std::vector<std::shared_ptr<SLXCoreAppFrame>> shown;
  for (const auto& frame : frames_) {
    const auto& view = frame->view();
    // Shown means not closing, attached to some superview (not necessarily this root) and not
    // hidden.
    if (!frame->isClosing() && view->rawSuperview() && !view->isHidden()) shown.push_back(frame);
  }
  return shown;
}

Json SLXAppWindow::getOpendFrameAllInfo(const std::string& frameID) const {
  Json opened = Json::array();
  for (const auto& frame : frames_) {
    // Collects the descriptors of open frames whose opener is frameID. The result is an empty
    // array when there are none.
    if (!frame->isClosing() && frame->opener() == frameID) opened.push_back(frame->descriptor());
  }
  return opened;
}

std::vector<std::shared_ptr<SLXCoreAppFrame>> SLXAppWindow::children(
    const std::string& frameID) const {
  std::vector<std::shared_ptr<SLXCoreAppFrame>> found;
  for (const auto& frame : frames_) {
    if (!frame->isClosing() && frame->parent() == frameID) found.push_back(frame);
  }
  return found;
}

void SLXAppWindow::addFrame(const std::shared_ptr<SLXCoreAppFrame>& frame) {
  dispatch::assertMainThread();
  // Removing first keeps one entry per frame. Re-adding moves the frame to the end of the list and
  // its view to the top of the root's subviews, before keepChromeOnTop runs.
  removeFrame(frame.get());
  frames_.push_back(frame);
  frame->view()->setFrame(view_->bounds());
  view_->addSubview(frame->view());
  keepChromeOnTop();
}

void SLXAppWindow::removeFrame(const SLXCoreAppFrame* frame) {
  auto it = std::find_if(frames_.begin(), frames_.end(),
                         [frame](const auto& item) { return item.get() == frame; });
  if (it == frames_.end()) return;
  auto removed = *it;
  frames_.erase(it);
  // The view is detached only when it sits in this root. A view placed elsewhere stays where it
  // is.
  if (removed->view()->rawSuperview() == view_.get()) removed->view()->removeFromSuperview();
}

// Unlike addFrame, this tracks the frame without adding or sizing its view.
void SLXAppWindow::registerFrame(const std::shared_ptr<SLXCoreAppFrame>& frame) {
  dispatch::assertMainThread();
  removeFrame(frame.get());
  frames_.push_back(frame);
}

void SLXAppWindow::showFrame(const std::shared_ptr<SLXCoreAppFrame>& frame) {
  showFrame(frame, std::string(), 0, nullptr, nullptr, {}, std::string());
}

void SLXAppWindow::showFrame(const std::shared_ptr<SLXCoreAppFrame>& frame,
                             const std::string& anitype, double duration,
                             const std::shared_ptr<SLXCoreAppFrame>& assignFrame,
                             const std::shared_ptr<SLXCoreAppFrame>& behindFrame,
                             std::weak_ptr<SLXCoreAnimationDelegate> delegate,
                             const std::string& context) {
  dispatch::assertMainThread();
  if (!frame || frame->isClosing()) return;
  const auto& view = frame->view();
  // A view in another superview is moved here. One already in the root keeps its place until the
  // ordering below.
  if (view->rawSuperview() != view_.get()) view->removeFromSuperview();
  if (view->rawSuperview() == nullptr) view_->addSubview(view);
  // behindFrame takes precedence over assignFrame. Each is used only when its view is in this
  // root, and otherwise the frame goes to the front.
  if (behindFrame && behindFrame->view()->rawSuperview() == view_.get()) {
    view_->insertSubviewBelow(view, behindFrame->view().get());
  } else if (assignFrame && assignFrame->view()->rawSuperview() == view_.get() &&
             assignFrame != frame) {
    view_->insertSubviewAbove(view, assignFrame->view().get());
  } else {
    view_->bringSubviewToFront(view.get());
  }
  keepChromeOnTop();
  view->setHidden(false);
  frame->layoutInWindow(view_->bounds());
  ns::NotificationCenter::defaultCenter().post(SLXCoreAppFrameShowNotificationKey, frame);
  // Without a delegate nobody waits for the end.
  if (delegate.expired()) return;
  SLXCoreAnimation::Instance().animate(view, anitype, duration, true, std::move(delegate), context,
                                       nullptr);
}

bool SLXAppWindow::delayShowFrame(const std::shared_ptr<SLXCoreAppFrame>& frame,
                                  std::weak_ptr<SLXCoreAnimationDelegate> delegate,
                                  const std::string& context) {
  // Only a frame still on its first load can wait. Otherwise the call returns false and queues
  // nothing.
  if (!frame || !frame->isFirstLoading()) return false;
  SLXCoreAnimation::Instance().trackDelegate(delegate);
  delayedShows_.push_back(DelayedShow{frame->frameID(), std::move(delegate), context});
  return true;
}

void SLXAppWindow::frameDidAppear(const SLXCoreAppFrame& frame) {
  std::vector<DelayedShow> due;
  // stable_partition moves this frame's entries to the end in queue order. With a queue of A, B, A
  // and frame A, B stays and both A delegates are told, in order.
  auto it =
      std::stable_partition(delayedShows_.begin(), delayedShows_.end(),
                            [&](const DelayedShow& d) { return d.frameID != frame.frameID(); });
  due.assign(it, delayedShows_.end());
  // Entries are copied out and erased before any delegate runs, so a delegate that changes the
  // queue does not disturb this loop.
  delayedShows_.erase(it, delayedShows_.end());
  for (const auto& show : due) SLXCoreAnimation::Instance().tell(show.delegate, true, show.context);
}

void SLXAppWindow::hideFrame(const std::shared_ptr<SLXCoreAppFrame>& frame,
                             const std::string& anitype, double duration) {
  dispatch::assertMainThread();
  if (!frame) return;
  std::weak_ptr<SLXCoreAppFrame> weak = frame;
  // On finish the view leaves its superview and the hide notification is posted. If the frame is
  // gone by then, neither happens.
  SLXCoreAnimation::Instance().animate(
      frame->view(), anitype, duration, false, {}, std::string(), [weak](bool) {
        auto frame = weak.lock();
        if (!frame) return;
        frame->view()->removeFromSuperview();
        ns::NotificationCenter::defaultCenter().post(SLXCoreAppFrameHideNotificationKey, frame);
      });
}

void SLXAppWindow::closeFrame(const std::shared_ptr<SLXCoreAppFrame>& frame,
                              const std::string& anitype, double duration) {
  dispatch::assertMainThread();
  if (!frame) return;
  std::weak_ptr<SLXCoreAppFrame> weak = frame;
  SLXCoreAnimation::Instance().animate(frame->view(), anitype, duration, false, {}, std::string(),
                                       [weak](bool) {
                                         // The frame closes only once the animation has ended, and
                                         // not at all if it is gone by then.
                                         if (auto frame = weak.lock()) frame->close();
                                       });
}

void SLXAppWindow::animationWithWebview(const Json& webviewOptions,
                                        const Json& followWebviewOptions,
                                        std::weak_ptr<SLXCoreAnimationDelegate> delegate,
                                        const std::string& context) {
  dispatch::assertMainThread();
  SLXCoreAnimation::Instance().trackDelegate(delegate);
  for (const Json* options : {&webviewOptions, &followWebviewOptions}) {
    if (!options->is_object()) continue;
    // Both option sets are handled alike. One without a string id naming a frame that is not
    // closing is skipped.
    const Json id = options->value("id", Json());
    auto frame = id.is_string() ? getFrameByIDWithOutClosing(id.get<std::string>()) : nullptr;
    if (!frame) continue;
    const Json type = options->value("type", Json());
    const Json duration = options->value("duration", Json());
    const Json uuid = options->value("uuid", Json());
    const std::string name = type.is_string() ? type.get<std::string>() : std::string();
    // Without a string uuid, the frame's own ID is reported.
    const std::string viewUUID = uuid.is_string() ? uuid.get<std::string>() : frame->frameID();
    // Any type containing "-out" animates the view away, and any other shows it. Duration is in
    // milliseconds, so 300 becomes 0.3 seconds, and a missing duration gives 0.
    const bool showing = name.find("-out") == std::string::npos;
    SLXCoreAnimation::Instance().animate(
        frame->view(), name, duration.is_number() ? duration.get<double>() / 1000 : 0, showing, {},
        std::string(), [delegate, frameID = frame->frameID(), viewUUID, context](bool finished) {
          // An end is reported only while the delegate is still tracked and still alive.
          if (!SLXCoreAnimation::Instance().isTracked(delegate)) return;
          if (auto target = delegate.lock()) {
            target->webViewAnimationDidEnd(frameID, viewUUID, finished, context);
          }
        });
  }
}

void SLXAppWindow::setFrameVisiable(const std::shared_ptr<SLXCoreAppFrame>& frame, bool visible) {
  if (frame) frame->view()->setHidden(!visible);
}

void SLXAppWindow::removeFrameFromParent(const std::shared_ptr<SLXCoreAppFrame>& frame) {
  if (frame) frame->view()->removeFromSuperview();
}

// Walks the subviews from the top down and returns the first visible one that belongs to a frame
// that is not closing. Other subviews are passed over.
std::shared_ptr<SLXCoreAppFrame> SLXAppWindow::getTopWebview() const {
  const auto& views = view_->subviews();
  for (auto it = views.rbegin(); it != views.rend(); ++it) {
    if ((*it)->isHidden()) continue;
    for (const auto& frame : frames_) {
      if (frame->view() == *it && !frame->isClosing()) return frame;
    }
  }
  return nullptr;
}

void SLXAppWindow::addNativeView(const std::shared_ptr<PGNativeView>& view) {
  if (!view) return;
  // Removing first keeps one entry per view and moves it to the end.
  removeNativeView(view.get());
  nativeViews_.push_back(view);
}

void SLXAppWindow::removeNativeView(const PGNativeView* view) {
  std::erase_if(nativeViews_, [view](const auto& each) { return each.get() == view; });
}

std::shared_ptr<PGNativeView> SLXAppWindow::getNativeViewById(const std::string& nativeId) const {
  for (const auto& view : nativeViews_) {
    if (view->nativeId() == nativeId) return view;
  }
  return nullptr;
}

std::shared_ptr<PGNativeView> SLXAppWindow::getNativeViewByJSId(const std::string& jsId) const {
  for (const auto& view : nativeViews_) {
    // An empty jsId never matches, not even a view whose jsId is empty.
    if (!jsId.empty() && view->jsId() == jsId) return view;
  }
  return nullptr;
}

std::shared_ptr<PGNativeView> SLXAppWindow::createNativeViewById(
    const std::string& nativeId, const std::optional<std::string>& jsId, const Json& styles,
    const std::optional<std::string>& viewType) {
  auto view = PGNativeView::makeViewOfType(viewType, styles);
  view->setNativeId(nativeId);
  if (jsId) view->setJsId(*jsId);
  if (viewType) view->setIdentity(*viewType);
  // The styles used to make the view are also kept as its options.
  view->setOptions(styles);
  addNativeView(view);
  return view;
}

std::shared_ptr<PGNativeView> SLXAppWindow::createNavigationbarById(
    const std::string& nativeId, const Json& styles, const std::string& frameID,
    const std::shared_ptr<PGPlugin>& jsContext) {
  auto bar = std::make_shared<PGNativeNavigationbar>();
  bar->setNativeId(nativeId);
  // Non-object styles become an empty object. A missing height defaults to "44px", and a given
  // height is kept.
  Json options = styles.is_object() ? styles : Json::object();
  if (!options.contains("height")) options["height"] = "44px";
  bar->setOptions(options);
  bar->setBelongTo(3);
  bar->setParent(frameID);
  bar->setJsContext(jsContext);
  // The bar gets its frame as context only when that ID names a known frame.
  if (auto frame = getFrameByID(frameID)) bar->setContext(frame);
  addNativeView(bar);
  return bar;
}

void SLXAppWindow::showNView(const std::shared_ptr<PGNativeView>& view) {
  showNView(view, nullptr);
}

void SLXAppWindow::showNView(const std::shared_ptr<PGNativeView>& view,
                             const std::shared_ptr<PGNativeView>& below) {
  if (!view) return;
  auto native = view->view();
  // Placement happens only for a detached view. An attached view is just unhidden.
  if (!native->rawSuperview()) {
    // The view goes beneath `below` in below's superview and takes on its belongTo and parent.
    // Without an attached `below`, it is added to the root.
    if (below && below->view()->rawSuperview()) {
      below->view()->rawSuperview()->insertSubviewBelow(native, below->view().get());
      view->setBelongTo(below->belongTo());
      view->setParent(below->parent());
    } else {
      view_->addSubview(native);
      view->setBelongTo(2);
    }
    // Layout uses the bounds of wherever the view was just placed.
    view->layoutInBounds(native->rawSuperview()->bounds());
  }
  native->setHidden(false);
}

void SLXAppWindow::hiddenNView(const std::shared_ptr<PGNativeView>& view) {
  if (view) view->view()->setHidden(true);
}

void SLXAppWindow::closeNView(const std::shared_ptr<PGNativeView>& view) {
  if (!view) return;
  // A local copy keeps the view alive while the frames and the list let go of it.
  const auto kept = view;
  // The parent frame is told first, and then every frame in the list is told as well.
  if (kept->parent()) {
    if (auto frame = getFrameByID(*kept->parent())) frame->removedNView(kept);
  }
  for (const auto& frame : frames_) frame->removedNView(kept);
  kept->view()->removeFromSuperview();
  removeNativeView(kept.get());
}

void SLXAppWindow::layoutNView(const std::shared_ptr<PGNativeView>& view) {
  if (!view) return;
  if (auto superview = view->view()->rawSuperview()) view->layoutInBounds(superview->bounds());
}

std::shared_ptr<H5CoreWebviewGroup> SLXAppWindow::createWebviewGroup(
    const Json& options, const std::string& groupID,
    std::vector<std::shared_ptr<SLXCoreAppFrame>> members) {
  dispatch::assertMainThread();
  // Any group with the same ID is replaced.
  std::erase_if(groups_, [&](const auto& group) { return group->groupID() == groupID; });
  auto group = std::make_shared<H5CoreWebviewGroup>(groupID, options, std::move(members));
  groups_.push_back(group);
  return group;
}

std::shared_ptr<H5CoreWebviewGroup> SLXAppWindow::getWebviewGroupByID(
    const std::string& groupID) const {
  for (const auto& group : groups_) {
    if (group->groupID() == groupID) return group;
  }
  return nullptr;
}

void SLXAppWindow::appendWebviewGroup(const std::string& groupID, const std::string& webviewID) {
  auto group = getWebviewGroupByID(groupID);
  auto frame = getFrameByIDWithOutClosing(webviewID);
  if (!group || !frame) return;
  // Nothing happens unless both the group and a frame that is not closing are found.
  frame->appendNView(group, groupID);
  frame->setNeedsLayout();
}
