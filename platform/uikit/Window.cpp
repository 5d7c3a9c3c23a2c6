/*
 * Hosts the root controller's view and keeps controllers' appearance callbacks in step with the
 * window being shown, hidden or given a new root. Transitions are begun and ended explicitly,
 * while SuppressAppearance stops the view's own move into or out of the window from firing them
 * again.
 */
#include "platform/uikit/Window.h"

#include "platform/dispatch/MainThread.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/ViewController.h"

namespace ui {

Window::Window() : Window(Screen::mainScreen()->bounds()) {}

Window::Window(const cg::Rect& frame) : View(frame) {
  setKitClassName("UIWindow");
  // Only a window made with exactly the screen's bounds follows the screen when it rotates.
  coversScreen_ = frame == Screen::mainScreen()->bounds();
  // Hiding goes straight to the layer rather than through setHidden, so constructing a window runs
  // no appearance callbacks.
  layer()->setHidden(true);
}

Window::~Window() = default;

std::shared_ptr<Screen> Window::screen() const { return Screen::mainScreen(); }

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
  DISPATCH_ASSERT_MAIN_THREAD();
  if (controller == rootViewController_) return;
  // The strong reference keeps the window alive through any callback below that lets go of it.
  auto keep = weak_from_this().lock();
  bool visible = !isHidden();
  if (auto old = rootViewController_) {
    // Callbacks run only while the window is visible. The disappear transition begins before the
    // view leaves and ends after the controller is dropped.
    if (visible) old->beginAppearanceTransition(false, false);
    if (old->view_ && old->view_->rawSuperview() == this) {
      ViewController::SuppressAppearance suppress(*old);
      old->view_->removeFromSuperview();
    }
    rootViewController_.reset();
    if (visible) old->endAppearanceTransition();
  }
  rootViewController_ = controller;
  if (!controller) return;
  auto view = controller->view();
  view->setFrame(bounds());
  view->setAutoresizingMask(kViewAutoresizingFlexibleWidth | kViewAutoresizingFlexibleHeight);
  if (visible) controller->beginAppearanceTransition(true, false);
  {
    ViewController::SuppressAppearance suppress(*controller);
    // Index 0 puts the root view beneath the views of controllers presented over it.
    insertSubview(view, 0);
  }
  if (visible) controller->endAppearanceTransition();
  Application::sharedApplication()->updateStatusBarAppearance();
}

void Window::makeKeyAndVisible() {
  makeKeyWindow();
  setHidden(false);
}

void Window::makeKeyWindow() { Application::sharedApplication()->windowWillBecomeKey(*this); }

bool Window::isKeyWindow() const {
  return Application::sharedApplication()->keyWindow().get() == this;
}

void Window::setHidden(bool hidden) {
  DISPATCH_ASSERT_MAIN_THREAD();
  if (hidden == isHidden()) return;
  auto keep = weak_from_this().lock();
  // The controllers on screen in this window: the root unless a full-screen presentation
  // covers it, and every presented one.
  std::vector<std::shared_ptr<ViewController>> shown;
  for (auto c = rootViewController_; c; c = c->presentedViewController()) {
    if (c->isViewLoaded() && c->viewIfLoaded()->rawWindow() == this) shown.push_back(c);
  }
  if (hidden) {
    for (auto& c : shown) c->beginAppearanceTransition(false, false);
    View::setHidden(true);
    for (auto& c : shown) c->endAppearanceTransition();
    return;
  }
  // The application hears of the window first. Shown controllers then get their appear callbacks
  // around the unhide and layout.
  Application::sharedApplication()->windowDidBecomeVisible(*this);
  for (auto& c : shown) c->beginAppearanceTransition(true, false);
  View::setHidden(false);
  setNeedsLayout();
  for (auto& c : shown) c->endAppearanceTransition();
  Application::sharedApplication()->updateStatusBarAppearance();
}

std::shared_ptr<Responder> Window::nextResponder() const {
  return Application::sharedApplication();
}

EdgeInsets Window::windowSafeAreaInsets() const {
  auto screen = Screen::mainScreen();
  EdgeInsets device = screen->safeAreaInsets();
  cg::Rect s = screen->bounds();
  cg::Rect f = frame();
  EdgeInsets insets;
  // Each inset is the device's inset minus the gap between window and screen edge, never below
  // zero. A top inset of 47 with the window 20 below the screen top gives 27; a window 100 below
  // gives 0.
  insets.top = std::max(0.0, device.top - (f.minY() - s.minY()));
  insets.left = std::max(0.0, device.left - (f.minX() - s.minX()));
  insets.bottom = std::max(0.0, device.bottom - (s.maxY() - f.maxY()));
  insets.right = std::max(0.0, device.right - (s.maxX() - f.maxX()));
  return insets;
}

void Window::interfaceDidRotate() {
  if (coversScreen_) setFrame(Screen::mainScreen()->bounds());
}

}  // namespace ui
