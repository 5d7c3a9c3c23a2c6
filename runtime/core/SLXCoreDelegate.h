#pragma once

#include "platform/uikit/ViewControllerTypes.h"

// What the engine asks of the application shell: the status bar, the home indicator and full
// screen. Every method is optional. Held weakly by the engine; main thread.
class SLXCoreDelegate {
 public:
  virtual bool getStatusBarHidden() { return false; }
  virtual void setStatusBarHidden(bool hidden) { (void)hidden; }
  virtual ui::StatusBarStyle getStatusBarStyle() { return ui::StatusBarStyle::Default; }
  virtual void setStatusBarStyle(ui::StatusBarStyle style) { (void)style; }
  virtual void setHomeIndicatorAutoHidden(bool hidden) { (void)hidden; }
  virtual void wantsFullScreen(bool fullScreen) { (void)fullScreen; }

 protected:
  ~SLXCoreDelegate() = default;
};
