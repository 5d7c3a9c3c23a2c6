#pragma once

#include <memory>

#include "platform/uikit/ViewController.h"
#include "runtime/core/SLXCoreDelegate.h"

// The page host: the root of the application's navigation controller. Its view is the runtime's
// page container; it answers the engine's status-bar, home-indicator and full-screen requests
// and the orientation questions of the whole application, and passes memory warnings and
// rotations to the engine. Main thread.
class ViewController : public ui::ViewController, public SLXCoreDelegate {
 public:
  // A controller after init.
  static std::shared_ptr<ViewController> create();

  ViewController();
  ~ViewController() override;

  // Takes the engine settings' status-bar style and full-screen state; false refuses.
  bool init();

  bool showLoadingView() const { return showLoadingView_; }
  void setShowLoadingView(bool value) { showLoadingView_ = value; }
  bool statusBarHiddenNotBecauseOfFullScreen() const {
    return statusBarHiddenNotBecauseOfFullScreen_;
  }
  void setStatusBarHiddenNotBecauseOfFullScreen(bool value) {
    statusBarHiddenNotBecauseOfFullScreen_ = value;
  }
  bool qn_homeIndicatorAutoHidden() const { return homeIndicatorAutoHidden_; }
  void setQn_homeIndicatorAutoHidden(bool value) { homeIndicatorAutoHidden_ = value; }
  bool isFullScreen() const { return fullScreen_; }

  // ui::ViewController
  void viewDidLoad() override;
  bool shouldAutorotate() const override { return true; }
  ui::InterfaceOrientationMask supportedInterfaceOrientations() const override;
  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const override;
  void willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation orientation,
                                                 double duration) override;
  bool prefersStatusBarHidden() const override;
  ui::StatusBarAnimation preferredStatusBarUpdateAnimation() const override {
    return ui::StatusBarAnimation::Fade;
  }
  ui::StatusBarStyle preferredStatusBarStyle() const override { return statusBarStyle_; }
  bool prefersHomeIndicatorAutoHidden() const override { return homeIndicatorAutoHidden_; }
  void didReceiveMemoryWarning() override;

  // SLXCoreDelegate
  bool getStatusBarHidden() override;
  // The page's own request: the bar stays hidden for this reason only while it asks for it.
  void setStatusBarHidden(bool hidden) override;
  ui::StatusBarStyle getStatusBarStyle() override { return statusBarStyle_; }
  void setStatusBarStyle(ui::StatusBarStyle style) override;
  void setHomeIndicatorAutoHidden(bool hidden) override;
  void wantsFullScreen(bool fullScreen) override;

  // Hides or shows the status bar and has the interface follow.
  void qn_setStatusBarHidden(bool hidden);

 private:
  bool fullScreen_ = false;
  ui::StatusBarStyle statusBarStyle_ = ui::StatusBarStyle::Default;
  bool showLoadingView_ = false;
  bool statusBarHiddenNotBecauseOfFullScreen_ = false;
  bool homeIndicatorAutoHidden_ = false;
};
