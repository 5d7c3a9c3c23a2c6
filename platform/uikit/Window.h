#pragma once

#include <memory>

#include "platform/uikit/View.h"

namespace ui {

class Screen;
class ViewController;

inline constexpr double kWindowLevelNormal = 0;
inline constexpr double kWindowLevelStatusBar = 1000;
inline constexpr double kWindowLevelAlert = 2000;

// The root of a view tree on the screen. Windows start hidden; makeKeyAndVisible shows one and
// makes it the key window (the one that gets typed text). A window hosts its root controller's
// view and the views of the controllers presented over it, and receives touches (see
// EventDispatcher). Main thread.
class Window : public View {
 public:
  // A window the size of the screen.
  Window();
  explicit Window(const cg::Rect& frame);
  ~Window() override;

  std::shared_ptr<ViewController> rootViewController() const { return rootViewController_; }
  // Replaces the root controller: its view fills the window and follows its size.
  void setRootViewController(std::shared_ptr<ViewController> controller);

  void makeKeyAndVisible();
  void makeKeyWindow();
  bool isKeyWindow() const;
  virtual void becomeKeyWindow() {}
  virtual void resignKeyWindow() {}

  double windowLevel() const { return windowLevel_; }
  void setWindowLevel(double level) { windowLevel_ = level; }
  std::shared_ptr<Screen> screen() const;

  void setHidden(bool hidden) override;
  std::shared_ptr<Responder> nextResponder() const override;

  // The device's safe-area insets where this window covers them.
  EdgeInsets windowSafeAreaInsets() const;

  // Whether the window follows the screen's size as the interface rotates.
  bool coversScreen() const { return coversScreen_; }

 private:
  friend class Application;
  friend class ViewController;

  // The interface rotated: a window that covered the screen takes its new bounds.
  void interfaceDidRotate();

  std::shared_ptr<ViewController> rootViewController_;
  double windowLevel_ = kWindowLevelNormal;
  bool coversScreen_ = true;
};

}  // namespace ui
