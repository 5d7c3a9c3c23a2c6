#pragma once

#include <memory>

#include "platform/foundation/JsonFwd.h"
#include "platform/objc/Object.h"
#include "platform/uikit/Orientation.h"
#include "platform/uikit/ViewControllerTypes.h"

namespace omvi::core {

// The engine's settings: what the shell and the plug-ins read about the app's look and start.
// Taken from the main bundle's Info.plist where it says ("UISupportedInterfaceOrientations",
// "UIStatusBarHidden", "UIStatusBarStyle", and the runtime's own "SLXDelayRegisterPush": push
// registration waits until a page asks for the client information); otherwise portrait only, the
// default status bar style, not full screen, no debug playground, push registered at start. Main
// thread.
class CoreSettings : public objc::Object {
 public:
  CoreSettings() = default;
  static std::shared_ptr<CoreSettings> fromInfoDictionary(const Json& info);

  ui::StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
  void setStatusBarStyle(ui::StatusBarStyle style) { statusBarStyle_ = style; }
  bool fullScreen() const { return fullScreen_; }
  void setFullScreen(bool value) { fullScreen_ = value; }
  // The app runs in a debugging playground.
  bool syncDebug() const { return syncDebug_; }
  void setSyncDebug(bool value) { syncDebug_ = value; }
  ui::InterfaceOrientationMask supportedInterfaceOrientations() const { return orientations_; }
  void setSupportedInterfaceOrientations(ui::InterfaceOrientationMask mask) {
    orientations_ = mask;
  }
  bool supportsOrientation(ui::InterfaceOrientation orientation) const;
  bool isDelayRegisterPush() const { return delayRegisterPush_; }
  void setIsDelayRegisterPush(bool value) { delayRegisterPush_ = value; }

 private:
  ui::StatusBarStyle statusBarStyle_ = ui::StatusBarStyle::Default;
  bool fullScreen_ = false;
  bool syncDebug_ = false;
  ui::InterfaceOrientationMask orientations_ = ui::kInterfaceOrientationMaskPortrait;
  bool delayRegisterPush_ = false;
};

}  // namespace omvi::core
