/*
 * Keeps a stack of controllers and shows the top one's view in a container, with the navigation
 * bar above it and the toolbar below. Push, pop, popTo and setViewControllers edit the stack
 * first, then give transition the leaving and arriving controllers plus the children removed and
 * added. transition either swaps views silently when off screen, or runs appearance and delegate
 * calls around a PendingTransition whose completion drops the old view and finishes the parent
 * moves. Each mutation first finishes any running transition, so at most one is pending. Layout
 * runs from the container's layoutSubviews into layoutContainer.
 */
#include "platform/uikit/NavigationController.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/base/Log.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/MainThread.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/PendingTransition.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Toolbar.h"
#include "platform/uikit/View.h"

namespace ui {
namespace {

// One rule for the whole process, built on first use; the reset hook is registered exactly once,
// so a process state reset also clears the rule.
std::optional<NavigationController::OrientationRule>& rule() {
  static std::optional<NavigationController::OrientationRule> r;
  static std::once_flag once;
  std::call_once(once, [] {
    base::ProcessState::addResetHook("ui.NavigationOrientationRule", [] { rule().reset(); });
  });
  return r;
}

// Matches by raw pointer, so a controller is found whichever shared_ptr holds it; an empty list
// gives false.
bool containsController(const std::vector<std::shared_ptr<ViewController>>& list,
                        const ViewController* c) {
  return std::any_of(list.begin(), list.end(), [&](const auto& x) { return x.get() == c; });
}

// The container view of a navigation controller: lays out the bars and the top view whenever
// its own layout runs.
class NavigationContainerView : public View {
 public:
  NavigationContainerView(const cg::Rect& frame, NavigationController* owner)
      : View(frame), owner_(owner) {
    setKitClassName("UILayoutContainerView");
  }
  void layoutSubviews() override {
    // After detach the owner is null and layout does nothing.
    if (owner_) owner_->layoutContainer();
  }
  void detach() { owner_ = nullptr; }

 private:
  // The controller owns this view and detaches it before it goes.
  NavigationController* owner_;
};

}  // namespace

void NavigationController::setOrientationRule(OrientationRule r) { rule() = std::move(r); }

void NavigationController::clearOrientationRule() { rule().reset(); }

NavigationController::NavigationController() = default;

NavigationController::NavigationController(std::shared_ptr<ViewController> rootViewController) {
  // A null root leaves the stack empty; otherwise the child is added before the push and told
  // didMove after it.
  if (!rootViewController) return;
  addChildViewController(rootViewController);
  stack_.push_back(rootViewController);
  rootViewController->didMoveToParentViewController(this);
}

NavigationController::~NavigationController() {
  // The container keeps a raw pointer back to this controller; detaching it stops a container that
  // outlives the controller from calling layoutContainer on a destroyed object.
  if (auto* container = dynamic_cast<NavigationContainerView*>(viewIfLoaded().get())) {
    container->detach();
  }
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
  return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
  if (auto presented = presentedViewController()) return presented;
  return topViewController();
}

std::shared_ptr<NavigationBar> NavigationController::navigationBar() {
  // Built lazily at screen width and bar height, taking the hidden flag that may have been set
  // before the bar existed.
  if (!navigationBar_) {
    navigationBar_ = std::make_shared<NavigationBar>(
        cg::Rect{{0, 0}, {Screen::mainScreen()->bounds().width(), NavigationBar::kHeight}});
    navigationBar_->setHidden(navigationBarHidden_);
  }
  // The back action is bound only once this controller is owned by a shared_ptr, and again on
  // every call; it holds the controller weakly so the bar does not keep it alive.
  if (auto self = weak_from_this().lock()) {
    std::weak_ptr<NavigationController> weak = std::static_pointer_cast<NavigationController>(self);
    navigationBar_->setBackAction([weak] {
      if (auto nav = weak.lock()) nav->popViewControllerAnimated(true);
    });
  }
  return navigationBar_;
}

std::shared_ptr<Toolbar> NavigationController::toolbar() {
  if (!toolbar_) {
    toolbar_ = std::make_shared<Toolbar>(
        cg::Rect{{0, 0}, {Screen::mainScreen()->bounds().width(), Toolbar::kHeight}});
    toolbar_->setHidden(toolbarHidden_);
  }
  return toolbar_;
}

// The animated flag is ignored: a loaded view is laid out at once as well as marked for layout.
void NavigationController::setNavigationBarHidden(bool hidden, bool) {
  navigationBarHidden_ = hidden;
  if (navigationBar_) navigationBar_->setHidden(hidden);
  if (auto view = viewIfLoaded()) view->setNeedsLayout();
  if (isViewLoaded()) layoutContainer();
}

void NavigationController::setToolbarHidden(bool hidden, bool) {
  toolbarHidden_ = hidden;
  if (toolbar_) toolbar_->setHidden(hidden);
  if (auto view = viewIfLoaded()) view->setNeedsLayout();
  if (isViewLoaded()) layoutContainer();
}

// syncBarItems needs the bars to exist, and placeTopView inserts the top view at index 0, so it
// starts beneath both bars.
void NavigationController::loadView() {
  auto container = std::make_shared<NavigationContainerView>(Screen::mainScreen()->bounds(), this);
  container->setAutoresizingMask(kViewAutoresizingFlexibleWidth | kViewAutoresizingFlexibleHeight);
  setView(container);
  container->addSubview(navigationBar());
  container->addSubview(toolbar());
  syncBarItems();
  placeTopView();
}

cg::Rect NavigationController::contentFrame() {
  auto view = this->view();
  cg::Rect b = view->bounds();
  // Bars are laid out first so their frames are current. Hidden or translucent bars let the
  // content run under them. Example: bounds 0..800, opaque bar ending at 91, opaque toolbar
  // starting at 751: frame y 91, height 660; the height is clamped to 0 if the bars overlap.
  layoutBars();
  double top = b.minY();
  double bottom = b.maxY();
  if (!navigationBarHidden_ && navigationBar_ && !navigationBar_->isTranslucent()) {
    top = navigationBar_->frame().maxY();
  }
  if (!toolbarHidden_ && toolbar_ && !toolbar_->isTranslucent()) {
    bottom = toolbar_->frame().minY();
  }
  return {{b.minX(), top}, {b.width(), std::max(0.0, bottom - top)}};
}

void NavigationController::layoutBars() {
  auto view = viewIfLoaded();
  if (!view) return;
  cg::Rect b = view->bounds();
  EdgeInsets safe;
  // Only a view in a window takes insets from its superview. The top inset is what the superview's
  // inset leaves after the view's own offset: outer top 47 with the view at 0 gives 47, at 20
  // gives 27, at 60 gives 0.
  if (view->rawWindow()) {
    // The window's insets where this view sits, without what the bars add themselves.
    View* superview = view->rawSuperview();
    if (superview) {
      EdgeInsets outer = superview->safeAreaInsets();
      cg::Rect f = view->frame();
      cg::Rect sb = superview->bounds();
      safe.top = std::max(0.0, outer.top - (f.minY() - sb.minY()));
      safe.bottom = std::max(0.0, outer.bottom - (sb.maxY() - f.maxY()));
    }
  }
  if (navigationBar_) {
    navigationBar_->setFrame(
        {{b.minX(), b.minY() + safe.top}, {b.width(), NavigationBar::kHeight}});
    // Its background goes on up under the status bar, as the device draws it.
    navigationBar_->setBackgroundExtension(safe.top);
  }
  if (toolbar_) {
    // The toolbar's bottom edge sits safe.bottom above the container's bottom.
    toolbar_->setFrame(
        {{b.minX(), b.maxY() - safe.bottom - Toolbar::kHeight}, {b.width(), Toolbar::kHeight}});
  }
}

void NavigationController::layoutContainer() {
  auto view = viewIfLoaded();
  if (!view) return;
  cg::Rect content = contentFrame();
  auto top = topViewController();
  // Only a top view that is a direct subview of the container is resized, so a view moved
  // elsewhere is left alone.
  if (top && top->isViewLoaded() && top->viewIfLoaded()->rawSuperview() == view.get()) {
    top->viewIfLoaded()->setFrame(content);
    EdgeInsets bars;
    if (!navigationBarHidden_ && navigationBar_) {
      // How far a visible bar reaches into the content: 0 for an opaque bar, since the content
      // starts at its bottom; 91 for a translucent bar ending at 91 over content starting at 0.
      bars.top = std::max(0.0, navigationBar_->frame().maxY() - content.minY());
    }
    if (!toolbarHidden_ && toolbar_) {
      bars.bottom = std::max(0.0, content.maxY() - toolbar_->frame().minY());
    }
    top->setSafeAreaAdditions(bars);
  }
  // Bars go to the front on every layout, so a top view inserted at index 0 or above the old view
  // never covers them; the toolbar ends topmost.
  if (navigationBar_) view->bringSubviewToFront(navigationBar_.get());
  if (toolbar_) view->bringSubviewToFront(toolbar_.get());
}

void NavigationController::syncBarItems() {
  std::vector<std::shared_ptr<NavigationItem>> items;
  // The bar gets an item for every controller in stack order, so it can title the back button
  // after the one below the top; the toolbar shows only the top's items, or none for an empty
  // stack.
  for (auto& c : stack_) items.push_back(c->navigationItem());
  navigationBar()->setItems(std::move(items));
  auto top = topViewController();
  toolbar()->setItems(top ? top->toolbarItems() : std::vector<std::shared_ptr<BarButtonItem>>{});
}

void NavigationController::placeTopView() {
  auto view = viewIfLoaded();
  if (!view) return;
  auto top = topViewController();
  // Views of controllers below the top are taken out with their appearance calls suppressed, as
  // this path runs at load or off screen.
  for (auto& c : stack_) {
    if (c == top) continue;
    auto v = c->viewIfLoaded();
    if (v && v->rawSuperview() == view.get()) {
      SuppressAppearance suppress(*c);
      v->removeFromSuperview();
    }
  }
  if (!top) return;
  // view() loads the top view if needed; it is sized before insertion at the bottom, beneath the
  // bars.
  auto topView = top->view();
  if (topView->rawSuperview() != view.get()) {
    topView->setFrame(contentFrame());
    SuppressAppearance suppress(*top);
    view->insertSubview(topView, 0);
  }
  layoutContainer();
}

bool NavigationController::isOnScreen() const {
  // A controller still appearing or disappearing counts as off screen.
  return isViewLoaded() && appearState() == AppearState::Appeared;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::appearanceChildren() const {
  std::vector<std::shared_ptr<ViewController>> result;
  auto top = topViewController();
  auto view = viewIfLoaded();
  // Only the top controller, and only once its view is inside the container, is reported.
  if (top && view && top->isViewLoaded() && top->viewIfLoaded()->isDescendantOfView(view.get())) {
    result.push_back(top);
  }
  return result;
}

void NavigationController::viewWillAppear(bool animated) {
  // The delegate hears about the first controller when the stack first comes on screen; later
  // it hears about pushes and pops.
  if (shownOnce_) return;
  if (auto top = topViewController()) {
    if (auto d = delegate())
      d->navigationController_willShowViewController_animated(*this, *top, animated);
  }
}

void NavigationController::viewDidAppear(bool animated) {
  if (shownOnce_) return;
  shownOnce_ = true;
  if (auto top = topViewController()) {
    if (auto d = delegate())
      d->navigationController_didShowViewController_animated(*this, *top, animated);
  }
}

void NavigationController::finishTransition() {
  if (navTransition_) {
    // The local copy keeps the transition alive through finishNow even if its completion resets
    // navTransition_.
    auto t = navTransition_;
    t->finishNow();
  }
}

void NavigationController::transition(const std::shared_ptr<ViewController>& from,
                                      const std::shared_ptr<ViewController>& to, bool pushing,
                                      bool animated,
                                      std::vector<std::shared_ptr<ViewController>> removed,
                                      std::vector<std::shared_ptr<ViewController>> added) {
  auto self = sharedAs<NavigationController>();
  // Removed controllers hear willMove(nullptr) before anything else, on both paths.
  for (auto& r : removed) r->willMoveToParentViewController(nullptr);
  if (!isOnScreen()) {
    // Nothing is seen: the stack and the views change without appearance callbacks.
    placeTopView();
    for (auto& r : removed) {
      // A controller already moved to another parent is left there.
      if (r->rawParent() == this) r->removeFromParentViewController();
    }
    for (auto& a : added) a->didMoveToParentViewController(this);
    syncBarItems();
    return;
  }
  auto container = view();
  if (to) {
    // The arriving view is loaded and framed before any appearance call, and it is marked as
    // moving to this parent only when newly added.
    to->setMovingToParent(containsController(added, to.get()));
    auto toView = to->view();
    toView->setFrame(contentFrame());
  }
  if (from) from->setMovingFromParent(containsController(removed, from.get()));
  if (from && from != to) from->beginAppearanceTransition(false, animated);
  if (to) {
    to->beginAppearanceTransition(true, animated);
    if (auto d = delegate())
      d->navigationController_willShowViewController_animated(*this, *to, animated);
    auto toView = to->viewIfLoaded();
    // The appearance calls are made explicitly here, so inserting the view is kept from adding its
    // own.
    SuppressAppearance suppress(*to);
    auto fromView = from ? from->viewIfLoaded() : nullptr;
    if (fromView && fromView->rawSuperview() == container.get()) {
      // A push puts the new view above the old one, a pop below it, so the leaving view stays on
      // top during a pop.
      if (pushing) {
        container->insertSubviewAbove(toView, fromView.get());
      } else {
        container->insertSubviewBelow(toView, fromView.get());
      }
    } else if (toView->rawSuperview() != container.get()) {
      container->insertSubview(toView, 0);
    }
  }
  // Items are synced before layout so layoutContainer positions the arriving view against current
  // bars.
  syncBarItems();
  layoutContainer();
  std::weak_ptr<NavigationController> weak = self;
  // The completion holds the controller weakly and does nothing once it is gone. It removes the
  // old view, ends both appearance transitions, finishes the parent moves and clears the flags;
  // navTransition_ is reset before didShow, so a delegate that pushes there does not finish this
  // transition again.
  navTransition_ = PendingTransition::start(
      kTransitionDuration, animated, [weak, from, to, removed, added, animated] {
        auto nav = weak.lock();
        if (!nav) return;
        auto container = nav->viewIfLoaded();
        if (from && from != to) {
          auto fromView = from->viewIfLoaded();
          if (fromView && container && fromView->rawSuperview() == container.get()) {
            SuppressAppearance suppress(*from);
            fromView->removeFromSuperview();
          }
          from->endAppearanceTransition();
        }
        if (to) to->endAppearanceTransition();
        for (auto& r : removed) {
          if (r->rawParent() == nav.get()) r->removeFromParentViewController();
        }
        for (auto& a : added) a->didMoveToParentViewController(nav.get());
        if (from) from->setMovingFromParent(false);
        if (to) to->setMovingToParent(false);
        nav->navTransition_.reset();
        if (to) {
          if (auto d = nav->delegate()) {
            d->navigationController_didShowViewController_animated(*nav, *to, animated);
          }
        }
      });
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller,
                                              bool animated) {
  DISPATCH_ASSERT_MAIN_THREAD();
  // Refuses null, a controller already on the stack or with any parent, and this controller
  // itself.
  if (!controller || containsController(stack_, controller.get()) || controller->rawParent() ||
      controller.get() == this) {
    base::log(base::LogLevel::kWarning,
              "ui::NavigationController: refusing to push a controller twice");
    return;
  }
  // A running transition is finished first so from is the settled top.
  finishTransition();
  auto from = topViewController();
  addChildViewController(controller);
  stack_.push_back(controller);
  transition(from, controller, true, animated, {}, {controller});
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
  DISPATCH_ASSERT_MAIN_THREAD();
  finishTransition();
  // The root, or an empty stack, is never popped.
  if (stack_.size() <= 1) return nullptr;
  auto popped = stack_.back();
  stack_.pop_back();
  transition(popped, stack_.back(), false, animated, {popped}, {});
  return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& controller, bool animated) {
  DISPATCH_ASSERT_MAIN_THREAD();
  finishTransition();
  // Example: stack A,B,C,D popped to B returns C,D, transitions from D to B, and leaves A,B.
  auto it = std::find(stack_.begin(), stack_.end(), controller);
  if (it == stack_.end() || it + 1 == stack_.end()) return {};
  std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
  auto from = stack_.back();
  stack_.erase(it + 1, stack_.end());
  transition(from, controller, false, animated, popped, {});
  return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(
    bool animated) {
  // If only the root is left, popToViewController sees it as the top and returns empty.
  if (stack_.empty()) return {};
  return popToViewController(stack_.front(), animated);
}

void NavigationController::setViewControllers(
    std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
  DISPATCH_ASSERT_MAIN_THREAD();
  finishTransition();
  std::vector<std::shared_ptr<ViewController>> unique;
  // Drops nulls, this controller and repeats, keeping the first: A,B,A,null becomes A,B.
  for (auto& c : controllers) {
    if (c && !containsController(unique, c.get()) && c.get() != this) unique.push_back(c);
  }
  auto oldStack = stack_;
  auto oldTop = topViewController();
  std::vector<std::shared_ptr<ViewController>> removed;
  std::vector<std::shared_ptr<ViewController>> added;
  for (auto& c : oldStack) {
    if (!containsController(unique, c.get())) removed.push_back(c);
  }
  for (auto& c : unique) {
    if (containsController(oldStack, c.get())) continue;
    // A new controller is taken from any other parent before it becomes a child here.
    if (c->rawParent()) c->removeFromParentViewController();
    addChildViewController(c);
    added.push_back(c);
  }
  stack_ = unique;
  auto newTop = topViewController();
  if (newTop != oldTop) {
    // A new top that was not on the old stack animates as a push: old A,B to new A,C removes B and
    // adds C and pushes from B to C; new A pops from B to A.
    transition(oldTop, newTop, !containsController(oldStack, newTop.get()), animated, removed,
               added);
    return;
  }
  // The top did not change, so no transition runs and the parent moves finish at once.
  for (auto& r : removed) {
    r->willMoveToParentViewController(nullptr);
    r->removeFromParentViewController();
  }
  for (auto& a : added) a->didMoveToParentViewController(this);
  syncBarItems();
}

bool NavigationController::shouldAutorotate() const {
  // The rule wins only for the functions it sets; otherwise the base answer stands.
  if (rule() && rule()->shouldAutorotate) return rule()->shouldAutorotate(*this);
  return ViewController::shouldAutorotate();
}

InterfaceOrientationMask NavigationController::supportedInterfaceOrientations() const {
  // Order of precedence: the rule, then a delegate that answers, then the base class; the cast is
  // there because the delegate takes a non-const reference.
  if (rule() && rule()->supportedOrientations) return rule()->supportedOrientations(*this);
  if (auto d = delegate()) {
    auto self = std::const_pointer_cast<NavigationController>(
        std::static_pointer_cast<const NavigationController>(shared_from_this()));
    if (auto mask = d->navigationControllerSupportedInterfaceOrientations(*self)) return *mask;
  }
  return ViewController::supportedInterfaceOrientations();
}

ViewController* NavigationController::childViewControllerForStatusBarHidden() const {
  return topViewController().get();
}

ViewController* NavigationController::childViewControllerForStatusBarStyle() const {
  // With the bar visible this controller decides the status bar style itself; with it hidden the
  // top controller does.
  return navigationBarHidden_ ? topViewController().get() : nullptr;
}

}  // namespace ui
