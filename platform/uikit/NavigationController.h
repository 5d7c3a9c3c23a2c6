#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/uikit/NavigationControllerDelegate.h"
#include "platform/uikit/ViewController.h"

namespace ui {

class NavigationBar;
class PendingTransition;
class Toolbar;

// A stack of controllers: the top one's view fills the container (under the bars, which
// translucent bars leave visible), the navigation bar shows its item, and pushing or popping
// runs the appearance callbacks of the leaving and the arriving controller in the device's
// order: willDisappear, willAppear, the delegate's willShow, (the animation), didDisappear,
// didAppear, the delegate's didShow. Main thread.
class NavigationController : public ViewController {
 public:
  // One orientation rule for every navigation controller of the process that does not answer
  // by itself (a subclass that overrides the methods keeps its own answers).
  struct OrientationRule {
    std::function<bool(const NavigationController&)> shouldAutorotate;
    std::function<InterfaceOrientationMask(const NavigationController&)> supportedOrientations;
  };
  static void setOrientationRule(OrientationRule rule);
  static void clearOrientationRule();

  NavigationController();
  explicit NavigationController(std::shared_ptr<ViewController> rootViewController);
  ~NavigationController() override;

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                          bool animated = false);
  std::shared_ptr<ViewController> topViewController() const;
  // The top controller, or what it presents.
  std::shared_ptr<ViewController> visibleViewController() const;

  void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
  // nullptr when only the root is left.
  std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
  // The controllers popped; empty when `controller` is not on the stack or is the top.
  std::vector<std::shared_ptr<ViewController>> popToViewController(
      const std::shared_ptr<ViewController>& controller, bool animated);
  std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);

  std::shared_ptr<NavigationBar> navigationBar();
  bool isNavigationBarHidden() const { return navigationBarHidden_; }
  void setNavigationBarHidden(bool hidden, bool animated = false);
  std::shared_ptr<Toolbar> toolbar();
  bool isToolbarHidden() const { return toolbarHidden_; }
  void setToolbarHidden(bool hidden, bool animated = false);

  std::shared_ptr<NavigationControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<NavigationControllerDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // Ends a running push or pop at once.
  void finishTransition();
  // The frame the top controller's view gets.
  cg::Rect contentFrame();
  // Places the bars and the top controller's view in the container.
  void layoutContainer();

  bool shouldAutorotate() const override;
  InterfaceOrientationMask supportedInterfaceOrientations() const override;
  ViewController* childViewControllerForStatusBarHidden() const override;
  ViewController* childViewControllerForStatusBarStyle() const override;

  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

 protected:
  std::vector<std::shared_ptr<ViewController>> appearanceChildren() const override;

 private:
  bool isOnScreen() const;
  void syncBarItems();
  void layoutBars();
  void placeTopView();
  // Replaces `from` by `to` as the visible controller; `removed` leave the stack at the end.
  void transition(const std::shared_ptr<ViewController>& from,
                  const std::shared_ptr<ViewController>& to, bool pushing, bool animated,
                  std::vector<std::shared_ptr<ViewController>> removed,
                  std::vector<std::shared_ptr<ViewController>> added);

  std::vector<std::shared_ptr<ViewController>> stack_;
  std::shared_ptr<NavigationBar> navigationBar_;
  std::shared_ptr<Toolbar> toolbar_;
  bool navigationBarHidden_ = false;
  bool toolbarHidden_ = true;
  std::weak_ptr<NavigationControllerDelegate> delegate_;
  std::shared_ptr<PendingTransition> navTransition_;
  bool shownOnce_ = false;
};

}  // namespace ui
