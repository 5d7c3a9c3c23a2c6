#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/objc/Object.h"
#include "runtime/core/PGPlugin.h"

class PGMethod;

// The "Navigator" feature: pages read and change the app's environment (safe-area insets,
// cookies, a home-screen shortcut, the splash screen, full screen, the status bar, the interface
// style, the user agent, the orientation) and ask for permission states, which come from other
// plug-in classes asked by name. No state of its own. Main thread.
class PGNavigator : public PGPlugin {
 public:
  static void registerClass();

  // Synchronous operations answer script text (nil for none); the others answer nothing.
  objc::Id getSafeAreaInsets(const std::shared_ptr<PGMethod>& command);
  void setCookie(const std::shared_ptr<PGMethod>& command);
  void removeCookie(const std::shared_ptr<PGMethod>& command);
  void removeSessionCookie(const std::shared_ptr<PGMethod>& command);
  void removeAllCookie(const std::shared_ptr<PGMethod>& command);
  objc::Id getCookie(const std::shared_ptr<PGMethod>& command);
  void createShortcut(const std::shared_ptr<PGMethod>& command);
  void closeSplashscreen(const std::shared_ptr<PGMethod>& command);
  void setFullscreen(const std::shared_ptr<PGMethod>& command);
  objc::Id isFullScreen(const std::shared_ptr<PGMethod>& command);
  objc::Id isBackground(const std::shared_ptr<PGMethod>& command);
  objc::Id hasSplashscreen(const std::shared_ptr<PGMethod>& command);
  void setStatusBarStyle(const std::shared_ptr<PGMethod>& command);
  objc::Id getStatusBarStyle(const std::shared_ptr<PGMethod>& command);
  objc::Id getUiStyle(const std::shared_ptr<PGMethod>& command);
  void setStatusBarBackground(const std::shared_ptr<PGMethod>& command);
  objc::Id getStatusBarBackground(const std::shared_ptr<PGMethod>& command);
  objc::Id getStatusbarHeight(const std::shared_ptr<PGMethod>& command);
  objc::Id isImmersedStatusbar(const std::shared_ptr<PGMethod>& command);
  objc::Id hasNotchInScreen(const std::shared_ptr<PGMethod>& command);
  objc::Id setUserAgent(const std::shared_ptr<PGMethod>& command);
  objc::Id getUserAgent(const std::shared_ptr<PGMethod>& command);
  objc::Id checkPermission(const std::shared_ptr<PGMethod>& command);
  void requestPermission(const std::shared_ptr<PGMethod>& command);
  objc::Id getOrientation(const std::shared_ptr<PGMethod>& command);
  objc::Id isSimulator(const std::shared_ptr<PGMethod>& command);

  // 0 authorised, 1 denied, 2 undetermined, 3 unknown, from a class method's status text.
  static int getStatusWithAuthStr(const std::string& status);

  void onAppFrameWillClose(const std::shared_ptr<SLXCoreAppFrame>& frame) override;
  // createShortcut: and requestPermission: name their callback in argument 1; the others none.
  std::optional<std::size_t> callbackArgumentIndex(const std::string& operation) const override;
};
