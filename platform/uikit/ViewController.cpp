/*
 * Manages a controller's lifecycle: it loads the view lazily, links child controllers through raw
 * `parent_` pointers, and runs an appearance state machine that forwards begin and end calls to
 * children whose views lie inside its own. Modal presentation links `presented_` and `presenting_`
 * on the root of containment, wraps sheets in a card and popovers in a tap-catching cover, and
 * adds the result to the window. The closing callbacks then run from a `PendingTransition` kept in
 * the presenter's `transition_`. Any running transition is finished before a new presentation or
 * dismissal starts, so each begin call is matched by its end call. Rotation and memory warnings
 * travel down the same trees.
 */
#include "platform/uikit/ViewController.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/Log.h"
#include "platform/dispatch/MainThread.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/DropShadowView.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/PendingTransition.h"
#include "platform/uikit/PopoverPresentationController.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TapGestureRecognizer.h"
#include "platform/uikit/Toolbar.h"
#include "platform/uikit/View.h"
#include "platform/uikit/Window.h"

namespace ui {
namespace {

// Logs at warning level with a class prefix; the calls that refuse to present use it instead of
// failing loudly.
void warn(const char* what) {
  base::log(base::LogLevel::kWarning, std::string("ui::ViewController: ") + what);
}

}  // namespace

ViewController::ViewController() { DISPATCH_ASSERT_MAIN_THREAD(); }

// Each back pointer is cleared only if it still names this controller, so a view or child that has
// since moved to another owner keeps its new link.
ViewController::~ViewController() {
  if (view_ && view_->viewController_ == this) view_->viewController_ = nullptr;
  for (auto& child : children_) {
    if (child->parent_ == this) child->parent_ = nullptr;
  }
  if (presented_ && presented_->presenting_ == this) presented_->presenting_ = nullptr;
}

// Returns the existing view, or loads one: the overridable loadView runs first, and if it set no
// view, a screen-sized flexible view is installed. `viewDidLoad` runs only on this loading path,
// and `keep` makes the call return the loaded view even if `viewDidLoad` swaps `view_` via
// setView.
std::shared_ptr<View> ViewController::view() {
  DISPATCH_ASSERT_MAIN_THREAD();
  if (view_) return view_;
  loadView();
  if (!view_) {
    auto view = std::make_shared<View>(Screen::mainScreen()->bounds());
    view->setAutoresizingMask(kViewAutoresizingFlexibleWidth | kViewAutoresizingFlexibleHeight);
    setView(view);
  }
  auto keep = view_;
  viewDidLoad();
  return keep;
}

// The flexible width and height make the view follow its superview's size through autoresizing.
void ViewController::loadView() {
  auto view = std::make_shared<View>(Screen::mainScreen()->bounds());
  view->setAutoresizingMask(kViewAutoresizingFlexibleWidth | kViewAutoresizingFlexibleHeight);
  setView(view);
}

// Setting the same view does nothing; the old view is unlinked only if its back pointer still
// names this controller.
void ViewController::setView(std::shared_ptr<View> view) {
  if (view_ == view) return;
  if (view_ && view_->viewController_ == this) view_->viewController_ = nullptr;
  view_ = std::move(view);
  if (view_) view_->viewController_ = this;
}

// The title reaches the navigation item only once the item exists; navigationItem() copies the
// title when it creates the item, so either order ends with the same title.
void ViewController::setTitle(std::optional<std::string> title) {
  title_ = std::move(title);
  if (navigationItem_) navigationItem_->setTitle(title_);
}

std::shared_ptr<NavigationItem> ViewController::navigationItem() {
  if (!navigationItem_) {
    navigationItem_ = std::make_shared<NavigationItem>();
    navigationItem_->setTitle(title_);
  }
  return navigationItem_;
}

// The animation flag is ignored, and the toolbar changes only while this controller is the top of
// its navigation controller.
void ViewController::setToolbarItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
  toolbarItems_ = std::move(items);
  if (auto nav = navigationController(); nav && nav->topViewController().get() == this) {
    nav->toolbar()->setItems(toolbarItems_);
  }
}

// Walks the raw parent chain to the nearest NavigationController and turns it into a shared
// pointer through weak_from_this; the result is empty if that controller is not held by a
// shared_ptr.
std::shared_ptr<NavigationController> ViewController::navigationController() const {
  for (ViewController* c = parent_; c; c = c->parent_) {
    if (auto* nav = dynamic_cast<NavigationController*>(c)) {
      return std::static_pointer_cast<NavigationController>(nav->weak_from_this().lock());
    }
  }
  return nullptr;
}

std::shared_ptr<ViewController> ViewController::parentViewController() const {
  if (!parent_) return nullptr;
  return std::static_pointer_cast<ViewController>(parent_->weak_from_this().lock());
}

// Null, self and an existing child are ignored. `keep` holds the child alive while it is erased
// from its old parent, which may hold its last reference, and willMoveToParentViewController runs
// before the child is linked.
void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
  if (!child || child.get() == this || child->parent_ == this) return;
  auto keep = child;
  if (child->parent_) child->removeFromParentViewController();
  child->willMoveToParentViewController(this);
  children_.push_back(child);
  child->parent_ = this;
}

// `keep` holds this controller alive because erasing it from the siblings can drop the last owning
// reference; `parent_` is cleared before didMoveToParentViewController(nullptr) runs.
void ViewController::removeFromParentViewController() {
  if (!parent_) return;
  auto keep = weak_from_this().lock();
  auto& siblings = parent_->children_;
  siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                [&](const auto& c) { return c.get() == this; }),
                 siblings.end());
  parent_ = nullptr;
  didMoveToParentViewController(nullptr);
}

// Returns a copy, so callbacks may change `children_` while the caller loops; children whose views
// sit outside this view get no forwarded calls.
std::vector<std::shared_ptr<ViewController>> ViewController::appearanceChildren() const {
  std::vector<std::shared_ptr<ViewController>> result;
  if (!view_ || !shouldAutomaticallyForwardAppearanceMethods()) return result;
  for (const auto& child : children_) {
    if (child->view_ && child->view_->isDescendantOfView(view_.get())) result.push_back(child);
  }
  return result;
}

// A second call in the same direction returns without forwarding, so repeated begins are harmless.
// Appearing loads the view first, and the animated flag is stored for the end call. For example,
// begin(true) in the Appeared state does nothing.
void ViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
  auto keep = weak_from_this().lock();
  if (isAppearing) {
    if (appearState_ == AppearState::Appeared || appearState_ == AppearState::Appearing) return;
    view();
    appearState_ = AppearState::Appearing;
    appearAnimated_ = animated;
    viewWillAppear(animated);
  } else {
    if (appearState_ == AppearState::Disappeared || appearState_ == AppearState::Disappearing) {
      return;
    }
    appearState_ = AppearState::Disappearing;
    appearAnimated_ = animated;
    viewWillDisappear(animated);
  }
  for (auto& child : appearanceChildren()) child->beginAppearanceTransition(isAppearing, animated);
}

// Completes whichever transition is under way, using the flag stored by the begin call; with none
// under way it returns without touching the children.
void ViewController::endAppearanceTransition() {
  auto keep = weak_from_this().lock();
  if (appearState_ == AppearState::Appearing) {
    appearState_ = AppearState::Appeared;
    viewDidAppear(appearAnimated_);
  } else if (appearState_ == AppearState::Disappearing) {
    appearState_ = AppearState::Disappeared;
    viewDidDisappear(appearAnimated_);
  } else {
    return;
  }
  for (auto& child : appearanceChildren()) child->endAppearanceTransition();
}

// A suppress count on this controller or any ancestor skips the automatic callbacks. A visible
// window starts an unanimated appearance only from a disappearing state, and removal from any
// window starts a disappearance only from an appearing state; a move to a hidden window starts
// neither. `autoAppearance_` marks the transition for viewDidMoveToWindow to end.
void ViewController::viewWillMoveToWindow(Window* window) {
  // A container moving this controller (or one around it) runs the callbacks itself.
  for (ViewController* c = this; c; c = c->parent_) {
    if (c->suppress_ > 0) return;
  }
  bool visible = window && !window->isHidden();
  if (visible &&
      (appearState_ == AppearState::Disappeared || appearState_ == AppearState::Disappearing)) {
    autoAppearance_ = true;
    beginAppearanceTransition(true, false);
  } else if (!window &&
             (appearState_ == AppearState::Appeared || appearState_ == AppearState::Appearing)) {
    autoAppearance_ = true;
    beginAppearanceTransition(false, false);
  }
}

// Ends only the transitions that viewWillMoveToWindow began, so explicit transitions from
// presentation are left to their own completions.
void ViewController::viewDidMoveToWindow() {
  if (!autoAppearance_) return;
  autoAppearance_ = false;
  endAppearanceTransition();
}

// This is the view that goes into the window: the card or cover for sheets and popovers, else the
// view itself.
std::shared_ptr<View> ViewController::screenRoot() const {
  return presentationContainer_ ? presentationContainer_ : view_;
}

// Presentation links are kept on this topmost ancestor, so a child inside a container presents and
// dismisses through the container.
ViewController* ViewController::rootOfContainment() {
  ViewController* c = this;
  while (c->parent_) c = c->parent_;
  return c;
}

// Follows the presented chain upward from the root of containment, stopping below a controller
// that is being dismissed.
std::shared_ptr<ViewController> ViewController::topPresenter() {
  auto top = rootOfContainment()->sharedAs<ViewController>();
  while (top && top->presented_ && !top->presented_->beingDismissed_) {
    top = top->presented_->rootOfContainment()->sharedAs<ViewController>();
  }
  return top;
}

// A child of a presented container has no `presenting_` of its own, so the walk reports the
// container's presenter.
std::shared_ptr<ViewController> ViewController::presentingViewController() const {
  const ViewController* c = this;
  while (c->parent_ && !c->presenting_) c = c->parent_;
  if (!c->presenting_) return nullptr;
  return std::static_pointer_cast<ViewController>(c->presenting_->weak_from_this().lock());
}

// Automatic resolves by the device profile: a major version of 13 or later gives PageSheet,
// earlier gives FullScreen.
ModalPresentationStyle ViewController::modalPresentationStyle() const {
  if (modalPresentationStyle_ != ModalPresentationStyle::Automatic) return modalPresentationStyle_;
  return Device::currentDevice()->profile().majorSystemVersion() >= 13
             ? ModalPresentationStyle::PageSheet
             : ModalPresentationStyle::FullScreen;
}

// On any idiom other than Pad, popovers always become full screen, and so do sheets before version
// 13. For example, FormSheet on a phone at version 12 becomes FullScreen, while a Pad keeps every
// style.
ModalPresentationStyle ViewController::effectivePresentationStyle() const {
  const DeviceProfile& profile = Device::currentDevice()->profile();
  bool phone = profile.idiom != UserInterfaceIdiom::Pad;
  int major = profile.majorSystemVersion();
  ModalPresentationStyle style = modalPresentationStyle();
  if (phone) {
    if ((style == ModalPresentationStyle::PageSheet ||
         style == ModalPresentationStyle::FormSheet) &&
        major < 13) {
      style = ModalPresentationStyle::FullScreen;
    }
    if (style == ModalPresentationStyle::Popover) style = ModalPresentationStyle::FullScreen;
  }
  return style;
}

// The popover is captured weakly so the dismissal does not keep it alive; its delegate is told
// only after the dismissal completes and only if the popover still exists.
void ViewController::popoverTappedOutside() {
  std::weak_ptr<PopoverPresentationController> popover = popover_;
  dismissViewControllerAnimated(true, [popover] {
    auto shown = popover.lock();
    if (!shown) return;
    if (auto delegate = shown->delegate())
      delegate->popoverPresentationControllerDidDismissPopover(*shown);
  });
}

// Only an explicitly set Popover style gets a controller, not one resolved from Automatic; it is
// created once and reused.
std::shared_ptr<PopoverPresentationController> ViewController::popoverPresentationController() {
  if (modalPresentationStyle_ != ModalPresentationStyle::Popover) return nullptr;
  if (!popover_) popover_ = std::make_shared<PopoverPresentationController>();
  return popover_;
}

// Pad sheets are centered. With bounds 1024x768 and a safe top of 24, FormSheet gives 540x620 at
// (242, 74), and PageSheet gives 704x724 at (160, 44). On other idioms a landscape sheet fills the
// bounds, and a portrait sheet starts 10 points below the safe top and runs to the bottom edge.
cg::Rect ViewController::presentationFrame(ModalPresentationStyle style, Window& window) const {
  cg::Rect bounds = window.bounds();
  EdgeInsets safe = window.windowSafeAreaInsets();
  bool pad = Device::currentDevice()->userInterfaceIdiom() == UserInterfaceIdiom::Pad;
  switch (style) {
    case ModalPresentationStyle::PageSheet:
    case ModalPresentationStyle::FormSheet: {
      if (pad) {
        double w =
            style == ModalPresentationStyle::FormSheet ? 540 : std::min(704.0, bounds.width());
        double h =
            style == ModalPresentationStyle::FormSheet ? 620 : bounds.height() - safe.top - 20;
        return {{(bounds.width() - w) / 2, style == ModalPresentationStyle::FormSheet
                                               ? (bounds.height() - h) / 2
                                               : safe.top + 20},
                {w, h}};
      }
      if (isLandscape(Screen::mainScreen()->interfaceOrientation())) return bounds;
      double top = safe.top + 10;
      return {{0, top}, {bounds.width(), bounds.height() - top}};
    }
    case ModalPresentationStyle::Popover: {
      cg::Size size = preferredContentSize_;
      // A non-positive preferred dimension falls back to 320x480. The source defaults to a
      // zero-size rect at the window's center; a source view's rect is used, or its bounds when
      // the rect is empty at the zero origin, converted to window coordinates.
      if (size.width <= 0 || size.height <= 0) size = {320, 480};
      cg::Rect source{{bounds.midX(), bounds.midY()}, {0, 0}};
      if (popover_) {
        if (auto sourceView = popover_->sourceView()) {
          cg::Rect r = popover_->sourceRect();
          if (r.isEmpty() && r.origin == cg::Point{}) r = sourceView->bounds();
          source = sourceView->convertRectToView(r, &window);
        }
      }
      return PopoverPresentationController::popoverFrame(size, source, bounds, safe.top);
    }
    default:
      return bounds;
  }
}

void ViewController::finishPendingTransitions() {
  if (transition_) {
    // The local copy keeps the transition alive while finishNow runs a completion that resets
    // `transition_`.
    auto t = transition_;
    t->finishNow();
  }
}

// Presents from the root of containment. It refuses when that root already presents, when the
// controller is already presented, a child or the presenter itself, or when the presenter's view
// is in no window. Only FullScreen and CurrentContext cover the presenter, which then disappears
// and leaves the window once the transition ends.
void ViewController::presentViewController(const std::shared_ptr<ViewController>& controller,
                                           bool animated, ns::OnceFunction<void()> completion) {
  DISPATCH_ASSERT_MAIN_THREAD();
  if (!controller) return;
  ViewController* presenter = rootOfContainment();
  // A running presentation or dismissal ends first, so the callbacks of the two never mix.
  presenter->finishPendingTransitions();
  if (presenter->presented_) {
    warn("attempt to present a controller on one that is already presenting");
    return;
  }
  if (controller->presenting_ || controller->parent_ || controller.get() == presenter) {
    warn("attempt to present a controller that is already shown");
    return;
  }
  Window* window = presenter->view_ ? presenter->view_->rawWindow() : nullptr;
  if (!window) {
    warn("attempt to present on a controller whose view is not in a window");
    return;
  }
  auto keepPresenter = presenter->sharedAs<ViewController>();
  auto keepWindow = std::static_pointer_cast<Window>(window->shared_from_this());
  ModalPresentationStyle style = controller->effectivePresentationStyle();
  bool covers = style == ModalPresentationStyle::FullScreen ||
                style == ModalPresentationStyle::CurrentContext;
  // The links are set before the view loads, so viewDidLoad already sees its presenting
  // controller.
  presenter->presented_ = controller;
  controller->presenting_ = presenter;
  controller->coversPresenter_ = covers;
  controller->beingPresented_ = true;
  auto view = controller->view();
  cg::Rect frame = controller->presentationFrame(style, *window);
  view->setAutoresizingMask(kViewAutoresizingFlexibleWidth | kViewAutoresizingFlexibleHeight);
  std::shared_ptr<DropShadowView> card;
  if (style == ModalPresentationStyle::PageSheet || style == ModalPresentationStyle::FormSheet) {
    // A sheet sits on a card, as on the device; the card carries the swipe that dismisses it.
    card = std::make_shared<DropShadowView>(frame);
    card->setAutoresizingMask(kViewAutoresizingFlexibleWidth | kViewAutoresizingFlexibleHeight);
    view->setFrame(card->bounds());
    card->addSubview(view);
    controller->presentationContainer_ = card;
  } else if (style == ModalPresentationStyle::Popover) {
    // A clear cover under the popover catches the taps outside it.
    auto cover = std::make_shared<View>(window->bounds());
    cover->setBackgroundColor(Color::clearColor());
    // The popover keeps its computed frame instead of stretching with the window-sized cover.
    view->setAutoresizingMask(0);
    view->setFrame(frame);
    cover->addSubview(view);
    std::weak_ptr<ViewController> weak = controller;
    cover->addGestureRecognizer(
        std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer& g) {
          auto controller = weak.lock();
          if (!controller || !controller->view_ || controller->beingDismissed_) return;
          // Taps inside the popover's frame, measured in the cover's coordinates, are ignored;
          // only taps outside start a dismissal.
          if (controller->view_->frame().contains(g.locationInView(g.rawView()))) return;
          controller->popoverTappedOutside();
        }));
    controller->presentationContainer_ = cover;
  } else {
    view->setFrame(frame);
  }
  bool presenterVisible = presenter->appearState_ == AppearState::Appeared ||
                          presenter->appearState_ == AppearState::Appearing;
  // The presenter gets disappearance callbacks only if it covers and is visible, and the
  // controller gets none when the window is hidden.
  if (covers && presenterVisible) presenter->beginAppearanceTransition(false, animated);
  if (!window->isHidden()) controller->beginAppearanceTransition(true, animated);
  {
    // The transitions were begun explicitly above, so the add runs with the controller's suppress
    // count raised and viewWillMoveToWindow does not begin another.
    SuppressAppearance suppress(*controller);
    window->addSubview(controller->screenRoot());
  }
  // The dismiss gesture is installed only after the card is in the window.
  if (card) card->installDismissGesture(controller);
  std::weak_ptr<ViewController> weakController = controller;
  std::weak_ptr<ViewController> weakPresenter = keepPresenter;
  // The closing callbacks hold the controllers weakly. They end both transitions, take a covered
  // presenter's root out of the window, clear `transition_`, refresh the status bar, and only then
  // run the caller's completion.
  presenter->transition_ = PendingTransition::start(
      kTransitionDuration, animated,
      [weakController, weakPresenter, covers, completion = std::move(completion)]() mutable {
        auto controller = weakController.lock();
        auto presenter = weakPresenter.lock();
        if (controller) {
          controller->beingPresented_ = false;
          controller->endAppearanceTransition();
        }
        if (presenter && covers) {
          presenter->endAppearanceTransition();
          auto root = presenter->screenRoot();
          if (root && root->rawSuperview()) {
            SuppressAppearance suppress(*presenter);
            root->removeFromSuperview();
          }
        }
        if (presenter) presenter->transition_.reset();
        Application::sharedApplication()->updateStatusBarAppearance();
        if (completion) std::move(completion)();
      });
}

// Works when called on the presenter, the presented controller or a child of either, through the
// root of containment. For example, if A presents B and B presents C, A's dismissal targets B with
// the chain [B, C]. Only C gets disappearance callbacks, while B is marked Disappeared without
// them.
void ViewController::dismissViewControllerAnimated(bool animated,
                                                   ns::OnceFunction<void()> completion) {
  DISPATCH_ASSERT_MAIN_THREAD();
  ViewController* root = rootOfContainment();
  ViewController* presenter = nullptr;
  std::shared_ptr<ViewController> target;
  if (root->presented_) {
    presenter = root;
    target = root->presented_;
  } else if (root->presenting_) {
    presenter = root->presenting_;
    target = root->sharedAs<ViewController>();
  } else {
    return;
  }
  presenter->finishPendingTransitions();
  // Finishing the pending transition may already have completed a dismissal of the target, and
  // then there is nothing left to do.
  if (presenter->presented_ != target) return;
  if (target->presented_) target->finishPendingTransitions();
  auto keepPresenter = presenter->sharedAs<ViewController>();
  // Everything presented above the target goes with it; only the top one is seen leaving.
  std::vector<std::shared_ptr<ViewController>> chain{target};
  while (chain.back()->presented_) chain.push_back(chain.back()->presented_);
  auto top = chain.back();
  Window* window = target->view_ ? target->view_->rawWindow() : nullptr;
  bool covers = target->coversPresenter_;
  target->beingDismissed_ = true;
  top->beginAppearanceTransition(false, animated);
  // A covering presentation removed the presenter's root from the window; it returns below the
  // target's root so it shows behind during the animation.
  if (covers && presenter->view_ && window) {
    presenter->beginAppearanceTransition(true, animated);
    auto root = presenter->screenRoot();
    if (!root->rawSuperview()) {
      SuppressAppearance suppress(*presenter);
      window->insertSubviewBelow(root, target->screenRoot().get());
    }
  }
  std::weak_ptr<ViewController> weakPresenter = keepPresenter;
  presenter->transition_ = PendingTransition::start(
      kTransitionDuration, animated,
      [weakPresenter, chain, covers, completion = std::move(completion)]() mutable {
        auto presenter = weakPresenter.lock();
        // Walks from the top of the chain down, so upper controllers leave the window first.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
          auto& c = *it;
          auto root = c->screenRoot();
          if (root && root->rawSuperview()) {
            SuppressAppearance suppress(*c);
            root->removeFromSuperview();
          }
          // A sheet's or popover's view is also pulled out of its container, so a later
          // presentation can wrap it again.
          if (c->presentationContainer_ && c->view_) {
            c->view_->removeFromSuperview();
          }
          c->presentationContainer_.reset();
        }
        auto top = chain.back();
        top->endAppearanceTransition();
        for (auto& c : chain) {
          // Controllers between the target and the top were covered; they
          // end unseen.
          if (c != top) c->appearState_ = AppearState::Disappeared;
          c->beingDismissed_ = false;
          // Each link in the chain is broken both ways, then the target's link to its presenter.
          if (c->presented_) c->presented_->presenting_ = nullptr;
          c->presented_.reset();
        }
        chain.front()->presenting_ = nullptr;
        if (presenter) {
          presenter->presented_.reset();
          if (covers) presenter->endAppearanceTransition();
          presenter->transition_.reset();
        }
        Application::sharedApplication()->updateStatusBarAppearance();
        if (completion) std::move(completion)();
      });
}

void ViewController::setNeedsStatusBarAppearanceUpdate() {
  Application::sharedApplication()->updateStatusBarAppearance();
}

// Does nothing.
void ViewController::setNeedsUpdateOfHomeIndicatorAutoHidden() {}

// Pad allows every orientation; every other idiom allows all but upside down.
InterfaceOrientationMask ViewController::supportedInterfaceOrientations() const {
  if (Device::currentDevice()->userInterfaceIdiom() == UserInterfaceIdiom::Pad) {
    return kInterfaceOrientationMaskAll;
  }
  return kInterfaceOrientationMaskAllButUpsideDown;
}

InterfaceOrientation ViewController::preferredInterfaceOrientationForPresentation() const {
  return Screen::mainScreen()->interfaceOrientation();
}

// Always asks for layout, unlike setSafeAreaAdditions, which skips insets equal to the current
// ones.
void ViewController::setAdditionalSafeAreaInsets(const EdgeInsets& insets) {
  additionalSafeAreaInsets_ = insets;
  if (view_) view_->setNeedsLayout();
}

void ViewController::setSafeAreaAdditions(const EdgeInsets& insets) {
  if (barInsets_ == insets) return;
  barInsets_ = insets;
  if (view_) view_->setNeedsLayout();
}

// The responder chain goes from the view's superview, or, for a view outside any superview, to the
// presenting controller.
std::shared_ptr<Responder> ViewController::nextResponder() const {
  if (view_) {
    if (auto superview = view_->superview()) return superview;
  }
  return presentingViewController();
}

// Children are copied so the callbacks may add or remove children; unloaded children are skipped,
// and `keep` holds this controller alive meanwhile.
void ViewController::notifyWillRotate(InterfaceOrientation to, double duration,
                                      const cg::Size& size) {
  auto keep = weak_from_this().lock();
  willRotateToInterfaceOrientation(to, duration);
  viewWillTransitionToSize(size);
  auto children = children_;
  for (auto& child : children) {
    if (child->isViewLoaded()) child->notifyWillRotate(to, duration, size);
  }
}

void ViewController::notifyWillAnimateRotation(InterfaceOrientation to, double duration) {
  auto keep = weak_from_this().lock();
  willAnimateRotationToInterfaceOrientation(to, duration);
  auto children = children_;
  for (auto& child : children) {
    if (child->isViewLoaded()) child->notifyWillAnimateRotation(to, duration);
  }
}

void ViewController::notifyDidRotate(InterfaceOrientation from) {
  auto keep = weak_from_this().lock();
  didRotateFromInterfaceOrientation(from);
  auto children = children_;
  for (auto& child : children) {
    if (child->isViewLoaded()) child->notifyDidRotate(from);
  }
}

// Every child gets the warning whether or not its view is loaded, and then the presented
// controller does.
void ViewController::notifyMemoryWarning() {
  auto keep = weak_from_this().lock();
  didReceiveMemoryWarning();
  auto children = children_;
  for (auto& child : children) child->notifyMemoryWarning();
  if (presented_) presented_->notifyMemoryWarning();
}

}  // namespace ui
