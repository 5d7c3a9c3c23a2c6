/*
 * Drives the simulated UI the way a test script or finger would. It finds visible views by text,
 * accessibility label, class or tag, and maps their bounds to screen coordinates through each
 * window's layer transform. It turns taps, drags, pinches and rotations into touch sequences sent
 * to the shared EventDispatcher, with time advanced between steps. After each input, pump drains
 * the main loop so its effects land before the next call. Most lookups lay out the windows first
 * so that frames are current. It can also type on the keyboard, choose alert actions, rotate the
 * device, take screenshots and dump the view tree.
 */
#include "platform/uikit/Driver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>

#include "platform/base/Clock.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/UIImage.h"
#include "platform/objc/Class.h"
#include "platform/objc/Registry.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/EventDispatcher.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Renderer.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"

namespace ui {
namespace {

// Windows with alpha below 0.01 count as invisible, as do hidden ones; the application's window
// order is kept.
std::vector<std::shared_ptr<Window>> visibleWindows() {
  std::vector<std::shared_ptr<Window>> result;
  for (auto& w : Application::sharedApplication()->windows()) {
    if (!w->isHidden() && w->alpha() >= 0.01) result.push_back(w);
  }
  return result;
}

void collect(const std::shared_ptr<View>& view, std::vector<std::shared_ptr<View>>& out) {
  // A hidden or nearly transparent view prunes its whole subtree.
  if (view->isHidden() || view->alpha() < 0.01) return;
  out.push_back(view);
  for (auto& sub : view->subviews()) collect(sub, out);
}

// A button's own title label stands for the button, which is what a finger would press.
bool isButtonTitle(const View& view) {
  // Matches only the button's own titleLabel, not other labels placed inside a button.
  auto* button = dynamic_cast<const Button*>(view.rawSuperview());
  return button && button->titleLabel().get() == &view;
}

// What a screen reader says for a view: its label; for a button with neither label nor title, the
// resource name of the image it shows, as the device derives one from the image's name.
std::optional<std::string> spokenLabel(const View& view) {
  // An explicit accessibility label wins, even on a button that has a title.
  if (view.accessibilityLabel()) return view.accessibilityLabel();
  auto* button = dynamic_cast<const Button*>(&view);
  if (!button || button->currentTitle()) return std::nullopt;
  auto image = button->currentImage();
  if (!image || image->resourceName().empty()) return std::nullopt;
  return image->resourceName();
}

std::string className(const View& view) {
  const std::string& name = view.className();
  // A view whose isa is the registry's root class reports its kit class name instead.
  if (view.isa() != objc::Registry::shared().rootClass()) return name;
  return view.kitClassName();
}

bool isKindOf(const View& view, const std::string& name) {
  objc::Class* wanted = objc::getClass(name);
  // An unknown class name matches nothing.
  if (!wanted) return false;
  objc::Class* cls = view.isa();
  if (!cls || cls == objc::Registry::shared().rootClass())
    cls = objc::getClass(view.kitClassName());
  return cls && cls->isSubclassOfClass(wanted);
}

std::string number(double v) {
  char buffer[32];
  // %g keeps up to six significant digits and drops trailing zeros: 12.5 prints "12.5" and 100
  // prints "100".
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}

}  // namespace

std::vector<std::shared_ptr<View>> Driver::visibleViews() const {
  // Layout first, so frames and hit tests reflect the current state.
  Application::sharedApplication()->layoutWindows();
  std::vector<std::shared_ptr<View>> all;
  for (auto& w : visibleWindows()) collect(w, all);
  // Pre-order is reversed so that views drawn later come first: a window W with subviews A and B
  // collects as W, A, B and is returned as B, A, W, which makes the front-most match the first
  // result.
  std::reverse(all.begin(), all.end());
  return all;
}

std::vector<std::shared_ptr<View>> Driver::findWhere(
    const std::function<bool(const View&)>& predicate) const {
  std::vector<std::shared_ptr<View>> result;
  for (auto& v : visibleViews()) {
    if (predicate(*v)) result.push_back(v);
  }
  return result;
}

std::string Driver::textOf(const View& view) {
  // Buttons are checked first, so a button reports its current title.
  if (auto* button = dynamic_cast<const Button*>(&view)) return button->currentTitle().value_or("");
  if (auto* label = dynamic_cast<const Label*>(&view)) return label->text().value_or("");
  if (auto* field = dynamic_cast<const TextField*>(&view)) {
    // An empty text field reports its placeholder, so a script can find a field by its hint.
    return field->text().empty() ? field->placeholder().value_or("") : field->text();
  }
  if (auto* text = dynamic_cast<const TextView*>(&view)) return text->text();
  return "";
}

std::vector<std::shared_ptr<View>> Driver::findAllByText(const std::string& text) const {
  // A button's title label is skipped so that a text match finds the button itself.
  return findWhere([&](const View& v) { return !isButtonTitle(v) && textOf(v) == text; });
}

std::shared_ptr<View> Driver::findByText(const std::string& text) const {
  auto all = findAllByText(text);
  return all.empty() ? nullptr : all.front();
}

std::vector<std::shared_ptr<View>> Driver::findAllByAccessibilityLabel(
    const std::string& label) const {
  return findWhere([&](const View& v) { return spokenLabel(v) == label; });
}

std::shared_ptr<View> Driver::findByAccessibilityLabel(const std::string& label) const {
  auto all = findAllByAccessibilityLabel(label);
  return all.empty() ? nullptr : all.front();
}

std::vector<std::shared_ptr<View>> Driver::findAllByClass(const std::string& name) const {
  return findWhere([&](const View& v) { return isKindOf(v, name); });
}

std::shared_ptr<View> Driver::findByClass(const std::string& name) const {
  auto all = findAllByClass(name);
  return all.empty() ? nullptr : all.front();
}

std::vector<std::shared_ptr<View>> Driver::findAllByTag(long tag) const {
  return findWhere([&](const View& v) { return v.tag() == tag; });
}

std::shared_ptr<View> Driver::findByTag(long tag) const {
  auto all = findAllByTag(tag);
  return all.empty() ? nullptr : all.front();
}

cg::Point Driver::screenCenterOf(const View& view) {
  cg::Rect b = view.bounds();
  // The bounds centre is converted to window coordinates (a null target view), then through the
  // window layer's transform to the screen.
  cg::Point p = view.convertPointToView({b.midX(), b.midY()}, nullptr);
  if (Window* w = view.rawWindow()) p = w->layer()->transformToSuperlayer().apply(p);
  return p;
}

cg::Rect Driver::screenFrameOf(const View& view) {
  cg::Rect b = view.bounds();
  cg::Rect inWindow = view.convertRectToView(b, nullptr);
  Window* w = view.rawWindow();
  if (!w) return inWindow;
  auto toScreen = w->layer()->transformToSuperlayer();
  cg::Point corners[] = {{inWindow.minX(), inWindow.minY()},
                         {inWindow.maxX(), inWindow.minY()},
                         {inWindow.minX(), inWindow.maxY()},
                         {inWindow.maxX(), inWindow.maxY()}};
  // The first corner sets the box and each later one extends it. This keeps the frame right when
  // the window transform rotates or flips the rectangle.
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (int i = 0; i < 4; ++i) {
    cg::Point p = toScreen.apply(corners[i]);
    x0 = i ? std::min(x0, p.x) : p.x;
    y0 = i ? std::min(y0, p.y) : p.y;
    x1 = i ? std::max(x1, p.x) : p.x;
    y1 = i ? std::max(y1, p.y) : p.y;
  }
  return {{x0, y0}, {x1 - x0, y1 - y0}};
}

std::vector<std::shared_ptr<View>> Driver::findInReadingOrder(
    const std::string& textOrClass) const {
  std::vector<std::shared_ptr<View>> views;
  // A known class name takes precedence; only when no visible view of that class exists does the
  // string count as text, spoken label or accessibility identifier.
  if (objc::getClass(textOrClass)) views = findAllByClass(textOrClass);
  if (views.empty()) {
    views = findAllByText(textOrClass);
    auto more = findWhere([&](const View& v) {
      return spokenLabel(v) == textOrClass || v.accessibilityIdentifier() == textOrClass;
    });
    for (auto& v : more) {
      // Views matched both by text and by label are kept once.
      if (std::find(views.begin(), views.end(), v) == views.end()) views.push_back(v);
    }
  }
  sortInReadingOrder(views);
  return views;
}

void Driver::sortInReadingOrder(std::vector<std::shared_ptr<View>>& views) {
  std::vector<std::pair<cg::Rect, std::shared_ptr<View>>> placed;
  for (auto& v : views) placed.push_back({screenFrameOf(*v), v});
  // Sorts top to bottom, then left to right; the stable sort keeps front-most-first order for
  // views at the same origin.
  std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
    if (a.first.minY() != b.first.minY()) return a.first.minY() < b.first.minY();
    return a.first.minX() < b.first.minX();
  });
  views.clear();
  for (auto& [rect, v] : placed) views.push_back(v);
}

std::shared_ptr<Window> Driver::windowAt(const cg::Point& point) const {
  auto windows = visibleWindows();
  // The last window is checked first, so the front-most window containing the point wins.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    cg::Point local = (*it)->layer()->transformToSuperlayer().inverted().apply(point);
    if ((*it)->hitTest(local, nullptr)) return *it;
  }
  return nullptr;
}

std::shared_ptr<View> Driver::viewAt(const cg::Point& point) const {
  Application::sharedApplication()->layoutWindows();
  auto window = windowAt(point);
  if (!window) return nullptr;
  return window->hitTest(window->layer()->transformToSuperlayer().inverted().apply(point), nullptr);
}

std::vector<int> Driver::touchDown(const std::vector<cg::Point>& points) {
  if (points.empty()) return {};
  Application::sharedApplication()->layoutWindows();
  // Every finger goes to the window under the first point, converted into that window's
  // coordinates.
  auto window = windowAt(points.front());
  if (!window) return {};
  activeWindow_ = window;
  auto toWindow = window->layer()->transformToSuperlayer().inverted();
  std::vector<cg::Point> local;
  for (const auto& p : points) local.push_back(toWindow.apply(p));
  auto ids = EventDispatcher::shared().touchesBegan(window, local);
  // Delivers whatever the touches scheduled on the main loop before returning.
  pump();
  return ids;
}

void Driver::touchMove(const std::vector<std::pair<int, cg::Point>>& moves) {
  // Moves with no touch in progress are dropped.
  if (!activeWindow_) return;
  auto toWindow = activeWindow_->layer()->transformToSuperlayer().inverted();
  std::vector<std::pair<int, cg::Point>> local;
  for (const auto& [id, p] : moves) local.push_back({id, toWindow.apply(p)});
  EventDispatcher::shared().touchesMoved(local);
  pump();
}

void Driver::touchUp(const std::vector<int>& ids) {
  EventDispatcher::shared().touchesEnded(ids);
  // The window is released only when the last finger has lifted, so multi-finger gestures keep
  // their window.
  if (!EventDispatcher::shared().hasActiveTouches()) activeWindow_.reset();
  pump();
}

bool Driver::tap(const std::shared_ptr<View>& view, int taps) {
  // A view outside any window cannot be tapped.
  if (!view || !view->rawWindow()) return false;
  Application::sharedApplication()->layoutWindows();
  return tapAt(screenCenterOf(*view), taps);
}

bool Driver::tap(const std::string& textOrLabel) {
  auto view = findByText(textOrLabel);
  // Text is tried before the accessibility label.
  if (!view) view = findByAccessibilityLabel(textOrLabel);
  return tap(view);
}

bool Driver::tapAt(const cg::Point& point, int taps) {
  // Each tap is a separate down and up. A miss stops with false, and any earlier taps have already
  // been delivered.
  for (int i = 0; i < taps; ++i) {
    auto ids = touchDown({point});
    if (ids.empty()) return false;
    touchUp(ids);
  }
  return true;
}

bool Driver::longPress(const std::shared_ptr<View>& view, double seconds) {
  if (!view || !view->rawWindow()) return false;
  Application::sharedApplication()->layoutWindows();
  return longPressAt(screenCenterOf(*view), seconds);
}

bool Driver::longPressAt(const cg::Point& point, double seconds) {
  auto ids = touchDown({point});
  if (ids.empty()) return false;
  // The finger stays down while time advances, which lets long-press recognisers fire.
  advance(seconds);
  touchUp(ids);
  return true;
}

bool Driver::drag(const std::vector<cg::Point>& path, double seconds) {
  if (path.empty()) return false;
  // Small steps, so that recognisers see the movement build up as a finger makes it.
  std::vector<cg::Point> points{path.front()};
  for (std::size_t i = 1; i < path.size(); ++i) {
    cg::Point a = path[i - 1];
    cg::Point b = path[i];
    // Each segment is split into steps of at most 5 points. For example, (0,0) to (12,0) is 12/5 =
    // 2.4, so 3 steps land at 4, 8 and 12; a zero-length segment still takes one step.
    int steps = std::max(1, static_cast<int>(std::ceil(std::hypot(b.x - a.x, b.y - a.y) / 5)));
    for (int s = 1; s <= steps; ++s) {
      double t = static_cast<double>(s) / steps;
      points.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
    }
  }
  auto ids = touchDown({points.front()});
  if (ids.empty()) return false;
  // The duration is spread evenly over the moves: 4 points over 0.3 s gives 0.1 s before each of
  // the 3 moves. A single point gives no moves.
  double step = points.size() > 1 ? seconds / (points.size() - 1) : 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    advance(step);
    touchMove({{ids.front(), points[i]}});
  }
  touchUp(ids);
  return true;
}

bool Driver::dragView(const std::shared_ptr<View>& view, const cg::Point& by, double seconds) {
  if (!view || !view->rawWindow()) return false;
  Application::sharedApplication()->layoutWindows();
  cg::Point start = screenCenterOf(*view);
  return drag({start, {start.x + by.x, start.y + by.y}}, seconds);
}

bool Driver::pinch(const cg::Point& center, double fromDistance, double toDistance,
                   double seconds) {
  auto ids =
      touchDown({{center.x - fromDistance / 2, center.y}, {center.x + fromDistance / 2, center.y}});
  // Both fingers must land for the gesture to count.
  if (ids.size() < 2) return false;
  constexpr int kSteps = 10;
  for (int s = 1; s <= kSteps; ++s) {
    advance(seconds / kSteps);
    // The spread is interpolated linearly: from 100 to 200, step 5 of 10 is 150, with the fingers
    // 75 points either side of the centre.
    double d = fromDistance + (toDistance - fromDistance) * s / kSteps;
    touchMove({{ids[0], {center.x - d / 2, center.y}}, {ids[1], {center.x + d / 2, center.y}}});
  }
  touchUp(ids);
  return true;
}

bool Driver::rotate(const cg::Point& center, double radius, double radians, double seconds) {
  auto ids = touchDown({{center.x - radius, center.y}, {center.x + radius, center.y}});
  if (ids.size() < 2) return false;
  constexpr int kSteps = 10;
  for (int s = 1; s <= kSteps; ++s) {
    advance(seconds / kSteps);
    double a = radians * s / kSteps;
    // The fingers stay opposite each other on a circle of the given radius; at angle 0 this
    // matches where touchDown put them.
    cg::Point offset{radius * std::cos(a), radius * std::sin(a)};
    touchMove({{ids[0], {center.x - offset.x, center.y - offset.y}},
               {ids[1], {center.x + offset.x, center.y + offset.y}}});
  }
  touchUp(ids);
  return true;
}

bool Driver::typeText(const std::string& text) {
  bool typed = Keyboard::shared().type(text);
  pump();
  return typed;
}

bool Driver::pressReturn() {
  bool pressed = Keyboard::shared().pressReturn();
  pump();
  return pressed;
}

bool Driver::deleteBackward(int count) {
  bool deleted = Keyboard::shared().deleteBackward(count);
  pump();
  return deleted;
}

std::shared_ptr<AlertController> Driver::topAlert() const {
  auto windows = visibleWindows();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    std::shared_ptr<AlertController> found;
    // Follows the presentation chain from the root and keeps the last alert found, which is the
    // topmost one in that window; windows are searched from the front.
    for (auto c = (*it)->rootViewController(); c; c = c->presentedViewController()) {
      if (auto alert = std::dynamic_pointer_cast<AlertController>(c)) found = alert;
    }
    if (found) return found;
  }
  return nullptr;
}

bool Driver::chooseAlertAction(const std::string& title) {
  auto alert = topAlert();
  if (!alert) return false;
  auto action = alert->actionWithTitle(title);
  if (!action) return false;
  // Completes the presenter's pending transitions before the button is looked up and tapped.
  if (auto presenter = alert->presentingViewController()) presenter->finishPendingTransitions();
  auto button = alert->buttonForAction(*action);
  tap(button);
  // If the tap did not start a dismissal and the alert is still presented, the action is chosen
  // directly.
  if (!alert->isBeingDismissed() && alert->presentingViewController()) alert->chooseAction(action);
  // Lets the dismissal transition run its course before returning.
  advance(ViewController::kTransitionDuration);
  return true;
}

void Driver::rotateDevice(DeviceOrientation orientation) {
  Device::currentDevice()->setOrientation(orientation);
  pump();
  // Time advances by the rotation duration so that the rotation animation completes.
  advance(Application::kRotationDuration);
}

void Driver::advance(double seconds) {
  auto by =
      std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(seconds));
  // A manual clock jumps forward at once; otherwise the main loop is pumped until the real clock
  // reaches the deadline.
  if (base::Clock::isManual()) {
    dispatch::MainLoopDriver::advanceClock(by);
    return;
  }
  auto deadline = base::Clock::now() + by;
  dispatch::MainLoopDriver::pumpUntil(
      [deadline] { return base::Clock::now() >= deadline; }, by,
      std::chrono::duration_cast<std::chrono::milliseconds>(by) + std::chrono::milliseconds(100));
}

void Driver::pump() { dispatch::MainLoopDriver::drain(); }

std::shared_ptr<Image> Driver::screenshot(double scale) { return Renderer::screenshot(scale); }

bool Driver::screenshotToPNG(const std::filesystem::path& path, double scale) {
  auto image = screenshot(scale);
  // Fails when no screenshot or PNG data comes back, or when the file write does not succeed.
  if (!image) return false;
  auto data = ImagePNGRepresentation(*image);
  if (!data) return false;
  return ns::FileManager::writeData(*data, path, true).ok();
}

std::string Driver::dumpViewTree() const {
  Application::sharedApplication()->layoutWindows();
  std::ostringstream out;
  // Each view prints on one line, indented two spaces per depth, as class name and frame "(x y; w
  // h)", followed by any hidden flag, alpha below 1, non-zero tag, text and spoken label.
  std::function<void(const View&, int)> dump = [&](const View& v, int depth) {
    cg::Rect f = v.frame();
    out << std::string(depth * 2, ' ') << className(v) << " (" << number(f.minX()) << " "
        << number(f.minY()) << "; " << number(f.width()) << " " << number(f.height()) << ")";
    if (v.isHidden()) out << " hidden";
    if (v.alpha() < 1) out << " alpha=" << number(v.alpha());
    if (v.tag() != 0) out << " tag=" << v.tag();
    std::string text = textOf(v);
    // Button title labels are not shown with text, since the button line already shows that text.
    if (!text.empty() && !isButtonTitle(v)) out << " text=\"" << text << "\"";
    if (auto label = spokenLabel(v)) out << " label=\"" << *label << "\"";
    out << "\n";
    // A hidden view is listed, but its subviews are not.
    if (v.isHidden()) return;
    for (auto& sub : v.subviews()) dump(*sub, depth + 1);
  };
  for (auto& w : visibleWindows()) dump(*w, 0);
  return out.str();
}

}  // namespace ui
