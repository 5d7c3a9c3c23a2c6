#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/OnceFunction.h"
#include "platform/graphics/EdgeInsets.h"
#include "platform/graphics/Rect.h"
#include "platform/graphics/Size.h"
#include "platform/uikit/Orientation.h"
#include "platform/uikit/Responder.h"
#include "platform/uikit/TraitCollection.h"
#include "platform/uikit/ViewControllerTypes.h"

namespace ui {

class BarButtonItem;
class NavigationController;
class NavigationItem;
class PendingTransition;
class PopoverPresentationController;
class View;
class Window;

// Manages one screen of the interface: loads its view on first use, hears when it appears and
// disappears (in the device's order), contains child controllers, presents controllers modally,
// and answers orientation and status-bar questions. A controller owns its view; a parent owns
// its children and a presenting controller the one it presents. Main thread.
class ViewController : public Responder {
 public:
  // Seconds an animated presentation or dismissal takes.
  static constexpr double kTransitionDuration = 0.35;

  enum class AppearState { Disappeared, Appearing, Appeared, Disappearing };

  ViewController();
  ~ViewController() override;

  // The view, loaded (loadView, then viewDidLoad) on first use.
  std::shared_ptr<View> view();
  std::shared_ptr<View> viewIfLoaded() const { return view_; }
  bool isViewLoaded() const { return view_ != nullptr; }
  void setView(std::shared_ptr<View> view);
  void loadViewIfNeeded() { view(); }

  // Life cycle.
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool animated) { (void)animated; }
  virtual void viewDidAppear(bool animated) { (void)animated; }
  virtual void viewWillDisappear(bool animated) { (void)animated; }
  virtual void viewDidDisappear(bool animated) { (void)animated; }
  virtual void viewWillLayoutSubviews() {}
  virtual void viewDidLayoutSubviews() {}
  virtual void didReceiveMemoryWarning() {}
  virtual void traitCollectionDidChange(const TraitCollection& previous) { (void)previous; }
  // Rotation, in the device's order: willRotate, willAnimateRotation (inside the rotation's
  // animation), viewWillTransitionToSize, then didRotate once the rotation has ended.
  virtual void willRotateToInterfaceOrientation(InterfaceOrientation orientation, double duration) {
    (void)orientation;
    (void)duration;
  }
  virtual void willAnimateRotationToInterfaceOrientation(InterfaceOrientation orientation,
                                                         double duration) {
    (void)orientation;
    (void)duration;
  }
  virtual void didRotateFromInterfaceOrientation(InterfaceOrientation from) { (void)from; }
  virtual void viewWillTransitionToSize(const cg::Size& size) { (void)size; }

  AppearState appearState() const { return appearState_; }
  bool isBeingPresented() const { return beingPresented_; }
  bool isBeingDismissed() const { return beingDismissed_; }
  bool isMovingToParentViewController() const { return movingToParent_; }
  bool isMovingFromParentViewController() const { return movingFromParent_; }
  // Containers drive their children's appearance with these.
  void beginAppearanceTransition(bool isAppearing, bool animated);
  void endAppearanceTransition();
  virtual bool shouldAutomaticallyForwardAppearanceMethods() const { return true; }

  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> title);
  std::shared_ptr<NavigationItem> navigationItem();
  std::shared_ptr<NavigationController> navigationController() const;
  // What a navigation controller's toolbar shows while this controller is on top.
  const std::vector<std::shared_ptr<BarButtonItem>>& toolbarItems() const { return toolbarItems_; }
  void setToolbarItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);

  // Containment.
  std::shared_ptr<ViewController> parentViewController() const;
  ViewController* rawParent() const { return parent_; }
  const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const {
    return children_;
  }
  // Calls willMoveToParentViewController on the child; the container calls
  // didMoveToParentViewController when it has placed the child's view.
  void addChildViewController(const std::shared_ptr<ViewController>& child);
  // Calls didMoveToParentViewController(nullptr); the container calls
  // willMoveToParentViewController(nullptr) first.
  void removeFromParentViewController();
  virtual void willMoveToParentViewController(ViewController* parent) { (void)parent; }
  virtual void didMoveToParentViewController(ViewController* parent) { (void)parent; }

  // Modal presentation. The presenting controller is the root of this one's containment. A
  // full-screen presentation makes the presenter disappear; sheets, popovers and over-full-screen
  // ones leave it on screen. Completions run after the appearance callbacks.
  void presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                             ns::OnceFunction<void()> completion = nullptr);
  // Dismisses what this controller presents, or this controller (or the presented container it
  // is in) when it presents nothing.
  void dismissViewControllerAnimated(bool animated, ns::OnceFunction<void()> completion = nullptr);
  std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
  std::shared_ptr<ViewController> presentingViewController() const;
  // The controller a new presentation from this one's chain goes on: the root of this one's
  // containment or the topmost controller it presents, stopping below one that is leaving
  // (presenting there lets the leaving one finish leaving first).
  std::shared_ptr<ViewController> topPresenter();
  // The automatic style reads as what the system makes of it: a page sheet from system 13 on,
  // full screen before.
  ModalPresentationStyle modalPresentationStyle() const;
  void setModalPresentationStyle(ModalPresentationStyle style) { modalPresentationStyle_ = style; }
  ModalTransitionStyle modalTransitionStyle() const { return modalTransitionStyle_; }
  void setModalTransitionStyle(ModalTransitionStyle style) { modalTransitionStyle_ = style; }
  bool isModalInPresentation() const { return modalInPresentation_; }
  void setModalInPresentation(bool value) { modalInPresentation_ = value; }
  // The style the presentation really uses on this device (automatic resolved, sheets adapted
  // on phones).
  ModalPresentationStyle effectivePresentationStyle() const;
  // Set up only for the popover style.
  std::shared_ptr<PopoverPresentationController> popoverPresentationController();
  // A tap outside this controller shown as a popover: dismisses it, then tells the popover's
  // delegate.
  virtual void popoverTappedOutside();
  cg::Size preferredContentSize() const { return preferredContentSize_; }
  void setPreferredContentSize(const cg::Size& size) { preferredContentSize_ = size; }

  // Status bar, home indicator, screen edges.
  virtual bool prefersStatusBarHidden() const { return false; }
  virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
  virtual StatusBarAnimation preferredStatusBarUpdateAnimation() const {
    return StatusBarAnimation::Fade;
  }
  virtual ViewController* childViewControllerForStatusBarHidden() const { return nullptr; }
  virtual ViewController* childViewControllerForStatusBarStyle() const { return nullptr; }
  // Asks the application to read the status-bar preferences again.
  void setNeedsStatusBarAppearanceUpdate();
  virtual bool prefersHomeIndicatorAutoHidden() const { return false; }
  void setNeedsUpdateOfHomeIndicatorAutoHidden();
  virtual RectEdge preferredScreenEdgesDeferringSystemGestures() const { return kRectEdgeNone; }

  // Orientation.
  virtual bool shouldAutorotate() const { return true; }
  virtual InterfaceOrientationMask supportedInterfaceOrientations() const;
  virtual InterfaceOrientation preferredInterfaceOrientationForPresentation() const;
  // The old form, asked by nothing here; kept for controllers that answer it.
  virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) const {
    return orientation == InterfaceOrientation::Portrait;
  }

  // Layout settings.
  bool automaticallyAdjustsScrollViewInsets() const { return automaticallyAdjustsInsets_; }
  void setAutomaticallyAdjustsScrollViewInsets(bool value) { automaticallyAdjustsInsets_ = value; }
  EdgeInsets additionalSafeAreaInsets() const { return additionalSafeAreaInsets_; }
  void setAdditionalSafeAreaInsets(const EdgeInsets& insets);
  bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
  void setHidesBottomBarWhenPushed(bool value) { hidesBottomBarWhenPushed_ = value; }

  std::shared_ptr<Responder> nextResponder() const override;

  // For views and containers.
  void viewWillMoveToWindow(Window* window);
  void viewDidMoveToWindow();
  // Insets the containers around this controller add to its view's safe area (bars).
  EdgeInsets safeAreaAdditions() const { return barInsets_; }
  void setSafeAreaAdditions(const EdgeInsets& insets);
  // Finishes a running presentation or dismissal at once.
  void finishPendingTransitions();
  // Rotation callbacks for this controller and its children.
  void notifyWillRotate(InterfaceOrientation to, double duration, const cg::Size& size);
  void notifyWillAnimateRotation(InterfaceOrientation to, double duration);
  void notifyDidRotate(InterfaceOrientation from);
  void notifyMemoryWarning();
  void setMovingToParent(bool value) { movingToParent_ = value; }
  void setMovingFromParent(bool value) { movingFromParent_ = value; }

 protected:
  // The children whose appearance follows this controller's (default: those whose views are
  // inside this controller's view).
  virtual std::vector<std::shared_ptr<ViewController>> appearanceChildren() const;
  // Counts nested moves during which a view entering or leaving a window changes nothing.
  struct SuppressAppearance {
    explicit SuppressAppearance(ViewController& c) : controller(c) { ++controller.suppress_; }
    ~SuppressAppearance() { --controller.suppress_; }
    ViewController& controller;
  };

 private:
  friend class Window;

  ViewController* rootOfContainment();
  // What this controller puts on screen when presented: its view, or the sheet holding it.
  std::shared_ptr<View> screenRoot() const;
  cg::Rect presentationFrame(ModalPresentationStyle style, Window& window) const;

  std::shared_ptr<View> view_;
  std::optional<std::string> title_;
  std::shared_ptr<NavigationItem> navigationItem_;
  std::vector<std::shared_ptr<BarButtonItem>> toolbarItems_;
  // A parent owns its children and clears this when it lets go or dies.
  ViewController* parent_ = nullptr;
  std::vector<std::shared_ptr<ViewController>> children_;
  std::shared_ptr<ViewController> presented_;
  // The presenting controller owns this one and clears this when it lets go or dies.
  ViewController* presenting_ = nullptr;
  std::shared_ptr<PendingTransition> transition_;
  // The sheet card around the view while presented as a sheet.
  std::shared_ptr<View> presentationContainer_;
  std::shared_ptr<PopoverPresentationController> popover_;
  AppearState appearState_ = AppearState::Disappeared;
  bool appearAnimated_ = false;
  bool autoAppearance_ = false;
  int suppress_ = 0;
  bool beingPresented_ = false;
  bool beingDismissed_ = false;
  bool movingToParent_ = false;
  bool movingFromParent_ = false;
  bool coversPresenter_ = false;
  ModalPresentationStyle modalPresentationStyle_ = ModalPresentationStyle::Automatic;
  ModalTransitionStyle modalTransitionStyle_ = ModalTransitionStyle::CoverVertical;
  bool modalInPresentation_ = false;
  cg::Size preferredContentSize_;
  bool automaticallyAdjustsInsets_ = true;
  bool hidesBottomBarWhenPushed_ = false;
  EdgeInsets additionalSafeAreaInsets_;
  EdgeInsets barInsets_;
};

}  // namespace ui
