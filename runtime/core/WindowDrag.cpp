/*
 * Turns a pan on a window frame's view into a sideways drag of that window. The constructor reads
 * the options and the bound-view description and attaches a pan recognizer whose callback is
 * moved. At Began, moved decides whether this gesture takes the window. After that, place shifts
 * the window and the bound view from the frames captured at the start, and ended puts both frames
 * back and, for a finished drag, sends the actions and answers the page's callback. The frame is
 * held weakly and the bound view is looked up by id on every call, so each step stops quietly when
 * either is gone.
 */
#include "runtime/core/WindowDrag.h"

#include <algorithm>
#include <cmath>

#include "platform/objc/Send.h"
#include "platform/uikit/PanGestureRecognizer.h"
#include "platform/uikit/View.h"
#include "runtime/core/PGNativeView.h"
#include "runtime/core/PGPlugin.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCoreAppFrame.h"

namespace {

// Gives an empty string when dict is not an object, the key is missing or its value is not a
// string; so a missing "moveMode" is not "silent" and the view follows.
std::string textIn(const Json& dict, const char* key) {
  if (!dict.is_object()) return {};
  auto it = dict.find(key);
  return it != dict.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

omvi::core::WindowDrag::WindowDrag(SLXAppWindow& appWindow,
                                   const std::shared_ptr<SLXCoreAppFrame>& frame,
                                   const Json& options, const Json& bindView,
                                   std::string triggerWebview,
                                   std::optional<std::string> callbackId,
                                   const std::shared_ptr<PGPlugin>& context)
    : appWindow_(appWindow),
      frame_(frame),
      frameId_(frame->frameID()),
      triggerWebview_(std::move(triggerWebview)),
      callbackId_(std::move(callbackId)),
      context_(context) {
  const std::string direction = textIn(options, "direction");
  // Any other text, including "left", "rtl" or none, leaves sign_ at -1.
  if (direction == "right" || direction == "ltr") sign_ = 1;
  follows_ = textIn(options, "moveMode") != "silent";
  // Only "close" changes the action; anything else keeps the default 3 (hide).
  if (textIn(options, "action") == "close") windowAction_ = 4;
  // bindView may be a bare id string; then textIn finds no "moveMode" in it and the bound view
  // follows.
  boundId_ = bindView.is_string() ? bindView.get<std::string>() : textIn(bindView, "view");
  boundFollows_ = textIn(bindView, "moveMode") != "silent";
  // The callback captures this; the destructor detaches the recognizer from the frame's view while
  // that frame still exists.
  pan_ = std::make_shared<ui::PanGestureRecognizer>([this](ui::GestureRecognizer& recognizer) {
    moved(static_cast<ui::PanGestureRecognizer&>(recognizer));
  });
  frame->view()->addGestureRecognizer(pan_);
}

omvi::core::WindowDrag::~WindowDrag() {
  if (auto frame = frame_.lock()) frame->view()->removeGestureRecognizer(pan_);
}

// Lookup order is window frame by id, native view by id, then native view by its JS id, and the
// first hit wins; an empty id means there is no bound view.
objc::Id omvi::core::WindowDrag::boundObject() const {
  if (boundId_.empty()) return nullptr;
  if (auto frame = appWindow_.getFrameByID(boundId_)) return frame;
  if (auto view = appWindow_.getNativeViewById(boundId_)) return view;
  return appWindow_.getNativeViewByJSId(boundId_);
}

// Any bound object that is neither a frame nor a native view gives null, so place and ended leave
// it alone.
std::shared_ptr<ui::View> omvi::core::WindowDrag::boundView() const {
  objc::Id bound = boundObject();
  if (auto frame = std::dynamic_pointer_cast<SLXCoreAppFrame>(bound)) return frame->view();
  if (auto view = std::dynamic_pointer_cast<PGNativeView>(bound)) return view->view();
  return nullptr;
}

void omvi::core::WindowDrag::moved(ui::PanGestureRecognizer& pan) {
  auto frame = frame_.lock();
  if (!frame) return;
  // The floor of 1 keeps the half-width test meaningful for a zero-width view.
  const double width = std::max(1.0, frame->view()->frame().size.width);
  // Only the drag's own direction counts, and never past the window's width.
  const cg::Point translation = pan.translationInView(frame->view()->superview().get());
  // along is the travel in the drag's own direction. For a left drag (sign -1) on a 300-wide
  // window, x = -80 gives dx = -80, x = +50 clamps to dx = 0, and x = -400 clamps to dx = -300.
  const double along = translation.x * sign_;
  const double dx = std::clamp(along, 0.0, width) * sign_;
  switch (pan.state()) {
    case ui::GestureRecognizerState::Began: {
      // Only a sideways start the drag's way takes the window; scrolls and the other way don't.
      if (along <= 0 || std::abs(translation.x) < std::abs(translation.y)) break;
      dragging_ = true;
      start_ = frame->view()->frame();
      if (auto bound = boundView()) {
        boundStart_ = bound->frame();
        boundWasHidden_ = bound->isHidden();
        // The hidden state is saved so that a drag that does not finish can restore it; the view
        // is only unhidden when it follows and sits in a view tree.
        if (boundFollows_ && bound->superview()) bound->setHidden(false);
      }
      place(dx);
      break;
    }
    case ui::GestureRecognizerState::Changed:
      if (dragging_) place(dx);
      break;
    case ui::GestureRecognizerState::Ended:
      // The drag finishes at half the width or more: with width 300, dx = -150 finishes and -149
      // does not.
      if (dragging_) ended(dx, std::abs(dx) >= width / 2);
      break;
    case ui::GestureRecognizerState::Cancelled:
      if (dragging_) ended(dx, false);
      break;
    default:
      break;
  }
}

void omvi::core::WindowDrag::place(double dx) {
  auto frame = frame_.lock();
  if (!frame) return;
  // In "silent" mode the window stays put and only the bound view moves.
  if (follows_) {
    cg::Rect moved = start_;
    moved.origin.x += dx;
    frame->view()->setFrame(moved);
  }
  if (auto bound = boundView(); bound && boundFollows_) {
    // It waits just beyond the edge the finger leaves from, and comes in with it.
    cg::Rect moved = boundStart_;
    // For a left drag with a 300-wide bound view at x 0, dx = 0 places it at x 300, just off the
    // right edge, and dx = -300 brings it back to x 0.
    moved.origin.x += dx - sign_ * boundStart_.size.width;
    bound->setFrame(moved);
  }
}

void omvi::core::WindowDrag::ended(double dx, bool finished) {
  // Cleared first, so any later event of this gesture is ignored even when the frame is gone.
  dragging_ = false;
  auto frame = frame_.lock();
  if (!frame) return;
  const double width = std::max(1.0, start_.size.width);
  // Both frames go back to where they started even for a finished drag; the actions sent below
  // decide what becomes of them.
  frame->view()->setFrame(start_);
  objc::Id bound = boundObject();
  if (auto view = boundView()) {
    view->setFrame(boundStart_);
    if (!finished) view->setHidden(boundWasHidden_);
  }
  auto context = context_.lock();
  if (finished) {
    // Action 2 goes to the bound object itself (frame or native view), and the window action (3 or
    // 4) is sent only when the window followed the finger.
    if (bound) sendAction(bound, 2, context);
    if (follows_) sendAction(frame, windowAction_, context);
  }
  // Progress is |dx| over the starting width, e.g. 150 / 300 = 0.5; the answer goes to the
  // triggering webview, else to this frame's id, and the final true keeps the callback.
  if (context && callbackId_ && !callbackId_->empty()) {
    context->toSucessCallback_inWebview_withJSON_keepCallback(
        *callbackId_, triggerWebview_.empty() ? frameId_ : triggerWebview_,
        Json{{"type", "end"},
             {"result", finished},
             {"id", frameId_},
             {"otherId", boundId_},
             {"direction", sign_ < 0 ? "left" : "right"},
             {"progress", std::abs(dx) / width}},
        true);
  }
}

void omvi::core::WindowDrag::sendAction(const objc::Id& view, int action,
                                        const std::shared_ptr<PGPlugin>& context) {
  objc::Id target = context;
  // A native view's actions go to its own jsContext; everything else goes to context, which may be
  // null.
  if (auto native = std::dynamic_pointer_cast<PGNativeView>(view)) target = native->jsContext();
  (void)objc::send(target, objc::Selector("drag_view:doAction:"), view, action);
}
