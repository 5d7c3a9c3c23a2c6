/*
 * Implements the view tree on top of ca::Layer: each View owns a layer that points back to it, and
 * keeps subviews_ in the same order as its layer's sublayers. Adding, moving and removing subviews
 * send will and did notifications to the view, its old and new superview and, when the window
 * changes, to the whole moved subtree. Size changes autoresize subviews and mark layout, and
 * setNeedsLayout on a view inside a window is coalesced into one main-queue pass that asks the
 * application to lay out its windows. Hit testing, coordinate conversion, drawing and block
 * animations are forwarded to the layer, Renderer and AnimationContext, all on the main thread.
 */
#include "platform/uikit/View.h"

#include <algorithm>
#include <mutex>

#include "platform/base/ProcessState.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/graphics/ImageContext.h"
#include "platform/objc/Class.h"
#include "platform/objc/Method.h"
#include "platform/objc/Registry.h"
#include "platform/uikit/AnimationContext.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/Renderer.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/SystemColors.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"

namespace ui {

namespace {

// The timing of a block animation; the spring fields keep their defaults.
AnimationContext::Settings timing(double duration, double delay = 0,
                                  ViewAnimationOptions options = 0) {
  AnimationContext::Settings settings;
  settings.duration = duration;
  settings.delay = delay;
  settings.options = options;
  return settings;
}

// The flag is a function-local static; the first call also registers a process reset hook that
// sets it back to false.
bool& layoutPassScheduled() {
  static bool scheduled = false;
  static std::once_flag once;
  std::call_once(once, [] {
    base::ProcessState::addResetHook("ui.LayoutPass", [] { layoutPassScheduled() = false; });
  });
  return scheduled;
}

// One layout pass per turn of the main loop for every window, as the device lays out before it
// draws.
void scheduleLayoutPass() {
  if (layoutPassScheduled()) return;
  layoutPassScheduled() = true;
  // The flag is cleared before the windows are laid out, so a setNeedsLayout made during the pass
  // queues another one instead of being dropped.
  dispatch::MainQueue::shared()->async([] {
    layoutPassScheduled() = false;
    Application::sharedApplication()->layoutWindows();
  });
}

// How a view's frame follows its superview along one axis.
void resizeAxis(double oldSize, double newSize, bool flexStart, bool flexLength, bool flexEnd,
                double& start, double& length) {
  // Flexible parts share the change in proportion to their current sizes. Example: old 100, new
  // 200, start 10, length 50 (end 40), start and length flexible: sum 60, start grows by 100*10/60
  // ≈ 16.7, length by ≈ 83.3, and the fixed end margin stays 40.
  double delta = newSize - oldSize;
  if (delta == 0) return;
  // end is never written back; it follows from start, length and the new size.
  double end = oldSize - start - length;
  int count = int(flexStart) + int(flexLength) + int(flexEnd);
  if (count == 0) return;
  double sum = (flexStart ? start : 0) + (flexLength ? length : 0) + (flexEnd ? end : 0);
  double dStart = 0;
  double dLength = 0;
  if (sum > 0) {
    if (flexStart) dStart = delta * start / sum;
    if (flexLength) dLength = delta * length / sum;
  } else {
    if (flexStart) dStart = delta / count;
    if (flexLength) dLength = delta / count;
  }
  start += dStart;
  length += dLength;
}

}  // namespace

View::View(const cg::Rect& frame) : layer_(std::make_shared<ca::Layer>()) { init(frame); }

View::View(const cg::Rect& frame, std::shared_ptr<ca::Layer> layer)
    : layer_(layer ? std::move(layer) : std::make_shared<ca::Layer>()) {
  init(frame);
}

void View::init(const cg::Rect& frame) {
  DISPATCH_ASSERT_MAIN_THREAD();
  // A view made inside an animation block starts where it is put, without animating there.
  AnimationContext::runWithoutAnimation([&] {
    layer_->view_ = this;
    layer_->setFrame(frame);
  });
}

// Subviews, recognizers and the layer hold raw pointers back to this view, so they are cleared
// here to leave none pointing at a destroyed view.
View::~View() {
  for (auto& subview : subviews_) subview->superview_ = nullptr;
  for (auto& recognizer : gestureRecognizers_) recognizer->view_ = nullptr;
  layer_->view_ = nullptr;
}

void View::setFrame(const cg::Rect& frame) {
  DISPATCH_ASSERT_MAIN_THREAD();
  // sizeChanged runs only when the bounds size changes; moving the origin alone autoresizes and
  // relayouts nothing.
  cg::Size oldSize = layer_->bounds().size;
  layer_->setFrame(frame);
  if (layer_->bounds().size != oldSize) sizeChanged(oldSize);
}

void View::setBounds(const cg::Rect& bounds) {
  DISPATCH_ASSERT_MAIN_THREAD();
  cg::Size oldSize = layer_->bounds().size;
  layer_->setBounds(bounds);
  if (layer_->bounds().size != oldSize) sizeChanged(oldSize);
}

void View::setCenter(const cg::Point& center) {
  DISPATCH_ASSERT_MAIN_THREAD();
  layer_->setPosition(center);
}

void View::setTransform(const cg::AffineTransform& transform) {
  DISPATCH_ASSERT_MAIN_THREAD();
  layer_->setAffineTransform(transform);
}

void View::sizeChanged(const cg::Size& oldSize) {
  if (autoresizesSubviews_) {
    // Iterates a copy because resizing a subview can run hooks that change subviews_.
    auto subviews = subviews_;
    for (auto& subview : subviews) subview->resizeWithOldSuperviewSize(oldSize);
  }
  setNeedsLayout();
  if (superview_) superview_->setNeedsLayout();
  boundsSizeDidChange(oldSize);
}

void View::resizeWithOldSuperviewSize(const cg::Size& oldSize) {
  // The new size is the superview's current bounds size, set against the old size passed in; a
  // mask of none or a missing superview leaves the frame alone.
  if (autoresizingMask_ == kViewAutoresizingNone || !superview_) return;
  cg::Size newSize = superview_->bounds().size;
  cg::Rect f = frame();
  resizeAxis(oldSize.width, newSize.width, autoresizingMask_ & kViewAutoresizingFlexibleLeftMargin,
             autoresizingMask_ & kViewAutoresizingFlexibleWidth,
             autoresizingMask_ & kViewAutoresizingFlexibleRightMargin, f.origin.x, f.size.width);
  resizeAxis(oldSize.height, newSize.height, autoresizingMask_ & kViewAutoresizingFlexibleTopMargin,
             autoresizingMask_ & kViewAutoresizingFlexibleHeight,
             autoresizingMask_ & kViewAutoresizingFlexibleBottomMargin, f.origin.y, f.size.height);
  if (f != frame()) setFrame(f);
}

void View::setAlpha(double alpha) {
  DISPATCH_ASSERT_MAIN_THREAD();
  layer_->setOpacity(alpha);
}

void View::setHidden(bool hidden) {
  DISPATCH_ASSERT_MAIN_THREAD();
  layer_->setHidden(hidden);
}

void View::setBackgroundColor(std::optional<Color> color) {
  DISPATCH_ASSERT_MAIN_THREAD();
  layer_->setBackgroundColor(color);
}

Color View::tintColor() const {
  // The nearest view in the superview chain with its own tint decides; with none, the fixed
  // default below is returned.
  for (const View* v = this; v; v = v->superview_) {
    if (v->tintColor_) return *v->tintColor_;
  }
  return Color::colorWithRed(0, 122.0 / 255, 1, 1);
}

void View::setTintColor(std::optional<Color> color) {
  tintColor_ = color;
  // Notifies this view and, recursively, each subview that inherits its tint; a subview with its
  // own tint is skipped together with its subtree, since what they resolve to does not change.
  std::function<void(View&)> notify = [&](View& v) {
    v.tintColorDidChange();
    for (auto& sub : v.subviews_) {
      if (!sub->tintColor_) notify(*sub);
    }
  };
  notify(*this);
}

void View::setContentMode(ViewContentMode mode) { contentMode_ = mode; }

std::shared_ptr<View> View::superview() const {
  if (!superview_) return nullptr;
  // superview_ is a raw pointer; this returns null when the superview has no shared owner.
  return std::static_pointer_cast<View>(superview_->weak_from_this().lock());
}

// Walks to the root of the tree; the result is null unless that root is a Window.
Window* View::rawWindow() const {
  const View* root = this;
  while (root->superview_) root = root->superview_;
  return dynamic_cast<Window*>(const_cast<View*>(root));
}

std::shared_ptr<Window> View::window() const {
  Window* w = rawWindow();
  if (!w) return nullptr;
  return std::static_pointer_cast<Window>(w->weak_from_this().lock());
}

void View::addSubview(const std::shared_ptr<View>& view) {
  insertSubviewAt(view, subviews_.size());
}

void View::insertSubview(const std::shared_ptr<View>& view, std::size_t index) {
  insertSubviewAt(view, index);
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(),
                         [&](const auto& v) { return v.get() == sibling; });
  // A sibling that is not a subview here makes the view go on top, at the end of the list.
  if (it == subviews_.end()) {
    addSubview(view);
    return;
  }
  insertSubviewAt(view, static_cast<std::size_t>(it - subviews_.begin()));
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(),
                         [&](const auto& v) { return v.get() == sibling; });
  if (it == subviews_.end()) {
    addSubview(view);
    return;
  }
  insertSubviewAt(view, static_cast<std::size_t>(it - subviews_.begin()) + 1);
}

// Puts view's layer so layer order follows subviews_: below the layer of the first later subview
// that is still a sublayer here, or on top when there is none.
void View::placeLayerOf(const View* view) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(),
                         [&](const auto& v) { return v.get() == view; });
  if (it == subviews_.end()) return;
  for (auto next = it + 1; next != subviews_.end(); ++next) {
    if ((*next)->layer_->rawSuperlayer() == layer_.get()) {
      layer_->insertSublayerBelow(view->layer_, (*next)->layer_.get());
      return;
    }
  }
  layer_->addSublayer(view->layer_);
}

void View::insertSubviewAt(const std::shared_ptr<View>& viewRef, std::size_t index) {
  DISPATCH_ASSERT_MAIN_THREAD();
  // A copy: the caller's pointer may live in the very list this changes.
  std::shared_ptr<View> view = viewRef;
  // Rejects null, this view itself, and any view this view lies inside, which would make a cycle.
  if (!view || view.get() == this || isDescendantOfView(view.get())) return;
  if (view->superview_ == this) {
    // Only the order changes.
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    // Example: subviews [A, B, C], moving A to index 3: old is 0, erasing gives [B, C], index
    // drops to 2, and the insert gives [B, C, A].
    std::size_t old = static_cast<std::size_t>(it - subviews_.begin());
    subviews_.erase(it);
    if (index > old) --index;
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    placeLayerOf(view.get());
    return;
  }
  // Both windows are read before the move, so window notifications fire only when the view really
  // changes window.
  Window* oldWindow = view->rawWindow();
  Window* newWindow = rawWindow();
  // The old superview and the view hear the will hooks before anything changes; detach, insert and
  // layer placement follow, and only then the did hooks and layout marks, so each hook sees a
  // consistent tree.
  if (view->superview_) view->superview_->willRemoveSubview(view.get());
  view->willMoveToSuperview(this);
  if (oldWindow != newWindow) view->notifyWillMoveToWindow(newWindow);
  view->detachFromSuperview();
  index = std::min(index, subviews_.size());
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
  view->superview_ = this;
  placeLayerOf(view.get());
  if (oldWindow != newWindow) view->notifyDidMoveToWindow(oldWindow, newWindow);
  view->didMoveToSuperview();
  didAddSubview(view.get());
  setNeedsLayout();
  view->setNeedsLayout();
}

// Unlinks without any notification; callers send them. Erasing the entry can drop the last owning
// reference to this view, so callers hold their own.
void View::detachFromSuperview() {
  if (!superview_) return;
  auto& siblings = superview_->subviews_;
  auto it = std::find_if(siblings.begin(), siblings.end(),
                         [&](const auto& v) { return v.get() == this; });
  superview_ = nullptr;
  layer_->removeFromSuperlayer();
  if (it != siblings.end()) siblings.erase(it);
}

namespace {

void stopAnimationsInTree(ca::Layer& layer) {
  layer.removeAllAnimations();
  auto sublayers = layer.sublayers();
  for (const auto& sublayer : sublayers) stopAnimationsInTree(*sublayer);
}

}  // namespace

void View::removeFromSuperview() {
  DISPATCH_ASSERT_MAIN_THREAD();
  if (!superview_) return;
  // keep holds the view alive through detach, where the superview's list may be its only owner.
  auto keep = weak_from_this().lock();
  Window* oldWindow = rawWindow();
  superview_->willRemoveSubview(this);
  willMoveToSuperview(nullptr);
  if (oldWindow) {
    // A view that leaves the screen takes the keyboard with it.
    auto first = std::dynamic_pointer_cast<View>(Responder::currentFirstResponder());
    if (first && first->isDescendantOfView(this)) first->forceResignFirstResponder();
    notifyWillMoveToWindow(nullptr);
  }
  View* oldSuperview = superview_;
  detachFromSuperview();
  // As on the device, a view taken off its superview stops what it was animating: completions
  // hear finished NO.
  stopAnimationsInTree(*layer_);
  if (oldSuperview) oldSuperview->setNeedsLayout();
  if (oldWindow) notifyDidMoveToWindow(oldWindow, nullptr);
  didMoveToSuperview();
}

void View::bringSubviewToFront(const View* view) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(),
                         [&](const auto& v) { return v.get() == view; });
  if (it == subviews_.end()) return;
  // Reordering through insertSubviewAt to the end puts the view in front without sending move
  // notifications.
  insertSubviewAt(*it, subviews_.size());
}

void View::sendSubviewToBack(const View* view) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(),
                         [&](const auto& v) { return v.get() == view; });
  if (it == subviews_.end()) return;
  insertSubviewAt(*it, 0);
}

void View::exchangeSubviewAtIndex(std::size_t index1, std::size_t index2) {
  // Out-of-range or equal indices do nothing; the swap sends no notifications, and both layers are
  // re-placed to match the new order.
  if (index1 >= subviews_.size() || index2 >= subviews_.size() || index1 == index2) return;
  std::swap(subviews_[index1], subviews_[index2]);
  placeLayerOf(subviews_[index1].get());
  placeLayerOf(subviews_[index2].get());
}

bool View::isDescendantOfView(const View* view) const {
  if (!view) return false;
  // A view counts as a descendant of itself.
  for (const View* v = this; v; v = v->superview_) {
    if (v == view) return true;
  }
  return false;
}

std::shared_ptr<View> View::viewWithTag(long tag) {
  // Depth-first, checking this view before its subviews in list order; the first match wins.
  if (tag_ == tag) return std::static_pointer_cast<View>(weak_from_this().lock());
  for (auto& subview : subviews_) {
    if (auto found = subview->viewWithTag(tag)) return found;
  }
  return nullptr;
}

// Notifies this view, then its controller, then each subview over a copy of the list, so the whole
// subtree hears it top-down.
void View::notifyWillMoveToWindow(Window* window) {
  willMoveToWindow(window);
  if (viewController_) viewController_->viewWillMoveToWindow(window);
  auto subviews = subviews_;
  for (auto& subview : subviews) subview->notifyWillMoveToWindow(window);
}

void View::notifyDidMoveToWindow(Window* oldWindow, Window* newWindow) {
  didMoveToWindow();
  if (viewController_) viewController_->viewDidMoveToWindow();
  auto subviews = subviews_;
  for (auto& subview : subviews) subview->notifyDidMoveToWindow(oldWindow, newWindow);
}

// A view outside any window only keeps the flag; insertSubviewAt marks it again after it joins
// one, which schedules the pass.
void View::setNeedsLayout() {
  needsLayout_ = true;
  if (rawWindow()) scheduleLayoutPass();
}

void View::layoutIfNeeded() {
  DISPATCH_ASSERT_MAIN_THREAD();
  // Climbs while the superview also waits for layout, so the highest pending ancestor lays out
  // first; with parent and grandparent both pending, layout starts at the grandparent.
  View* top = this;
  while (top->superview_ && top->superview_->needsLayout_) top = top->superview_;
  top->layoutBelow();
}

void View::layoutBelow() {
  auto keep = weak_from_this().lock();
  // The flag is cleared before layout runs, so a setNeedsLayout made inside layoutSubviews stays
  // set for a later pass; every subview is visited either way.
  if (needsLayout_) {
    needsLayout_ = false;
    layer_->layoutSublayers();
  }
  auto subviews = subviews_;
  for (auto& subview : subviews) subview->layoutBelow();
}

void View::layoutSublayersOfLayer(ca::Layer& layer) {
  // Only this view's own layer triggers the layout hooks.
  if (&layer != layer_.get()) return;
  ViewController* controller = viewController_;
  if (controller) controller->viewWillLayoutSubviews();
  layoutSubviews();
  // viewDidLayoutSubviews is skipped when layoutSubviews changed which controller owns the view.
  if (controller && controller == viewController_) controller->viewDidLayoutSubviews();
}

void View::layoutSubviews() {}

// By default a view fits its current size, so sizeToFit changes nothing unless a subclass
// overrides this; sizeToFit always keeps the origin.
cg::Size View::sizeThatFits(const cg::Size&) const { return bounds().size; }

void View::sizeToFit() {
  cg::Size size = sizeThatFits(bounds().size);
  setFrame({frame().origin, size});
}

EdgeInsets View::safeAreaInsets() const {
  EdgeInsets insets;
  // A window takes its own insets; another view takes its superview's, reduced by how far its
  // frame sits from each superview edge and clamped at 0. Example: superview top inset 44 and
  // frame top 20 below the superview's top give top 24. A view with no superview gets zero and
  // ignores its controller.
  if (const Window* w = dynamic_cast<const Window*>(this)) {
    insets = w->windowSafeAreaInsets();
  } else if (superview_) {
    EdgeInsets outer = superview_->safeAreaInsets();
    cg::Rect sb = superview_->bounds();
    cg::Rect r = frame();
    insets.top = std::max(0.0, outer.top - (r.minY() - sb.minY()));
    insets.left = std::max(0.0, outer.left - (r.minX() - sb.minX()));
    insets.bottom = std::max(0.0, outer.bottom - (sb.maxY() - r.maxY()));
    insets.right = std::max(0.0, outer.right - (sb.maxX() - r.maxX()));
  } else {
    return insets;
  }
  // The controller's additions act as a floor on each edge; additionalSafeAreaInsets is then added
  // on top.
  if (viewController_) {
    EdgeInsets extra = viewController_->safeAreaAdditions();
    insets.top = std::max(insets.top, extra.top);
    insets.left = std::max(insets.left, extra.left);
    insets.bottom = std::max(insets.bottom, extra.bottom);
    insets.right = std::max(insets.right, extra.right);
    EdgeInsets more = viewController_->additionalSafeAreaInsets();
    insets.top += more.top;
    insets.left += more.left;
    insets.bottom += more.bottom;
    insets.right += more.right;
  }
  return insets;
}

TraitCollection View::traitCollection() const {
  TraitCollection traits = Screen::mainScreen()->traitCollection();
  // Only the style can be overridden, by the nearest view in the chain that sets one; every other
  // trait comes from the main screen.
  for (const View* v = this; v; v = v->superview_) {
    if (v->overrideStyle_ != UserInterfaceStyle::Unspecified) {
      traits.userInterfaceStyle = v->overrideStyle_;
      break;
    }
  }
  return traits;
}

void View::setOverrideUserInterfaceStyle(UserInterfaceStyle style) {
  TraitCollection previous = traitCollection();
  overrideStyle_ = style;
  // Hooks run only when the resolved traits actually change.
  if (traitCollection() != previous) traitsDidChange(previous);
}

void View::traitsDidChange(const TraitCollection& previous) {
  auto keep = weak_from_this().lock();
  // What the hooks resolve takes the new appearance.
  Color::AppearanceScope appearance(appearanceOf(traitCollection()));
  if (viewController_) viewController_->traitCollectionDidChange(previous);
  traitCollectionDidChange(previous);
  auto subviews = subviews_;
  // Every subview receives the same previous traits.
  for (auto& subview : subviews) subview->traitsDidChange(previous);
}

std::shared_ptr<View> View::hitTest(const cg::Point& point, const Event* event) {
  // Non-interactive, hidden or nearly transparent views (alpha under 0.01) and everything under
  // them are never hit.
  if (!userInteractionEnabled_ || isHidden() || alpha() < 0.01) return nullptr;
  if (!pointInside(point, event)) return nullptr;
  auto subviews = subviews_;
  // Front-most subviews, at the end of the list, are tried first; the point is mapped into each by
  // inverting that layer's transform to its superlayer.
  for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
    cg::Point local = (*it)->layer_->transformToSuperlayer().inverted().apply(point);
    if (auto hit = (*it)->hitTest(local, event)) return hit;
  }
  return std::static_pointer_cast<View>(weak_from_this().lock());
}

bool View::pointInside(const cg::Point& point, const Event*) const {
  return bounds().contains(point);
}

namespace {

// A null view means this view's window; outside any window the target is null.
const ca::Layer* targetLayer(const View* self, const View* view) {
  if (view) return view->layer().get();
  if (Window* w = self->rawWindow()) return w->layer().get();
  return nullptr;
}

}  // namespace

cg::Point View::convertPointToView(const cg::Point& point, const View* view) const {
  return layer_->convertPointToLayer(point, targetLayer(this, view));
}

cg::Point View::convertPointFromView(const cg::Point& point, const View* view) const {
  return layer_->convertPointFromLayer(point, targetLayer(this, view));
}

cg::Rect View::convertRectToView(const cg::Rect& rect, const View* view) const {
  return layer_->convertRectToLayer(rect, targetLayer(this, view));
}

cg::Rect View::convertRectFromView(const cg::Rect& rect, const View* view) const {
  return layer_->convertRectFromLayer(rect, targetLayer(this, view));
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
  DISPATCH_ASSERT_MAIN_THREAD();
  if (!recognizer) return;
  static const objc::Selector selector("addGestureRecognizer:");
  // The selector is looked up on the runtime class, or on the class named by kitClassName_ when
  // there is none or only the root class; with no such method the recognizer is attached directly.
  objc::Class* cls = isa();
  if (!cls || cls == objc::Registry::shared().rootClass()) cls = objc::getClass(kitClassName_);
  objc::Method* method = cls ? cls->instanceMethod(selector) : nullptr;
  if (!method) {
    attachGestureRecognizer(recognizer);
    return;
  }
  // Views often add their recognisers while they are being made, before anything owns them;
  // the call then goes out with a pointer that does not own the view.
  objc::Id self = weak_from_this().lock();
  if (!self) self = objc::Id(objc::Id(), this);
  objc::Selector cmd = selector;
  objc::Id argument = recognizer;
  void* args[] = {&self, &cmd, &argument};
  // Scratch space for the return value, which is ignored.
  alignas(16) unsigned char ret[32] = {};
  method->invoke(ret, args);
}

void View::attachGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
  if (!recognizer) return;
  // A recognizer already on this view is left alone; one on another view is taken off it first,
  // with keep holding it alive across that removal.
  if (View* old = recognizer->view_) {
    if (old == this) return;
    auto keep = recognizer;
    old->removeGestureRecognizer(recognizer);
  }
  gestureRecognizers_.push_back(recognizer);
  recognizer->view_ = this;
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
  auto it = std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer);
  if (it == gestureRecognizers_.end()) return;
  auto keep = *it;
  gestureRecognizers_.erase(it);
  // The view pointer is cleared before viewDidDetach runs.
  keep->view_ = nullptr;
  keep->viewDidDetach();
}

bool View::endEditing(bool force) {
  auto first = std::dynamic_pointer_cast<View>(Responder::currentFirstResponder());
  // Returns true when nothing inside is first responder or it resigns; false only when it refuses
  // and force is off; with force it is made to resign.
  if (!first || !first->isDescendantOfView(this)) return true;
  if (first->resignFirstResponder()) return true;
  if (!force) return false;
  first->forceResignFirstResponder();
  return true;
}

std::shared_ptr<Responder> View::nextResponder() const {
  // The controller comes before the superview in the responder chain.
  if (viewController_) {
    return std::static_pointer_cast<Responder>(viewController_->weak_from_this().lock());
  }
  return superview();
}

bool View::drawViewHierarchyInRect(const cg::Rect& rect, bool afterScreenUpdates) {
  auto context = GraphicsGetCurrentContext();
  // Without a current context nothing is drawn and false is returned; empty bounds draw nothing
  // but still return true.
  if (!context) return false;
  if (afterScreenUpdates) layoutIfNeeded();
  cg::Rect b = bounds();
  if (b.width() <= 0 || b.height() <= 0) return true;
  context->saveGState();
  // These steps map bounds onto rect: bounds 100x50 at origin 0 drawn into a 200x100 rect at (10,
  // 10) scale by 2 on both axes and shift by 10.
  context->translateCTM(rect.minX(), rect.minY());
  context->scaleCTM(rect.width() / b.width(), rect.height() / b.height());
  context->translateCTM(-b.minX(), -b.minY());
  Renderer::renderLayerInContext(*layer_, context);
  context->restoreGState();
  return true;
}

void View::drawLayer(ca::Layer& layer, cg::Context& context) {
  (void)context;  // the renderer has made it the current context
  // Draws only for its own layer, passing the whole bounds to drawRect.
  if (&layer != layer_.get()) return;
  drawRect(bounds());
}

std::shared_ptr<ca::Animation> View::actionForLayer(ca::Layer& layer, const std::string& key) {
  if (&layer != layer_.get()) return nullptr;
  return AnimationContext::actionForKey(layer, key);
}

void View::animateWithDuration(double duration, Animations animations, Completion completion) {
  AnimationContext::run(timing(duration), animations, std::move(completion));
}

void View::animateWithDuration(double duration, double delay, ViewAnimationOptions options,
                               Animations animations, Completion completion) {
  AnimationContext::run(timing(duration, delay, options), animations, std::move(completion));
}

void View::animateWithDuration(double duration, double delay, double dampingRatio,
                               double initialVelocity, ViewAnimationOptions options,
                               Animations animations, Completion completion) {
  // A spring changes the curve, not the timing: it ends after the duration like the others.
  AnimationContext::run({duration, delay, options, dampingRatio, initialVelocity}, animations,
                        std::move(completion));
}

void View::transitionWithView(const std::shared_ptr<View>& view, double duration,
                              ViewAnimationOptions options, Animations animations,
                              Completion completion) {
  AnimationContext::run(
      timing(duration, 0, options | kViewAnimationOptionOverrideInheritedDuration),
      [&] {
        if (view) {
          // A transition animation goes on the view's layer; the changes themselves run without
          // implicit animations unless AllowAnimatedContent is set.
          if (auto t = AnimationContext::makeAnimation("transition")) {
            view->layer()->addAnimation(t, "transition");
          }
        }
        if (options & kViewAnimationOptionAllowAnimatedContent) {
          if (animations) animations();
        } else {
          AnimationContext::runWithoutAnimation(animations);
        }
      },
      std::move(completion));
}

void View::transitionFromView(const std::shared_ptr<View>& fromView,
                              const std::shared_ptr<View>& toView, double duration,
                              ViewAnimationOptions options, Completion completion) {
  // The transition animation goes on fromView's superview; with no fromView or superview none is
  // added.
  std::shared_ptr<View> container = fromView ? fromView->superview() : nullptr;
  AnimationContext::run(
      timing(duration, 0, options | kViewAnimationOptionOverrideInheritedDuration),
      [&] {
        if (container) {
          if (auto t = AnimationContext::makeAnimation("transition")) {
            container->layer()->addAnimation(t, "transition");
          }
        }
        AnimationContext::runWithoutAnimation([&] {
          // With ShowHideTransitionViews the two views swap visibility in place; otherwise toView
          // is inserted just above fromView and fromView removed, which needs both a container and
          // toView.
          if (options & kViewAnimationOptionShowHideTransitionViews) {
            if (fromView) fromView->setHidden(true);
            if (toView) toView->setHidden(false);
          } else if (container && toView) {
            container->insertSubviewAbove(toView, fromView.get());
            fromView->removeFromSuperview();
          }
        });
      },
      std::move(completion));
}

void View::performWithoutAnimation(const Animations& actions) {
  AnimationContext::runWithoutAnimation(actions);
}

bool View::areAnimationsEnabled() { return AnimationContext::animationsEnabled(); }

void View::setAnimationsEnabled(bool enabled) { AnimationContext::setAnimationsEnabled(enabled); }

void View::beginAnimations() { AnimationContext::begin(); }

void View::setAnimationDuration(double duration) { AnimationContext::setDuration(duration); }

void View::setAnimationDelay(double delay) { AnimationContext::setDelay(delay); }

void View::commitAnimations() { AnimationContext::commit(); }

}  // namespace ui
