#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Point.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Orientation.h"

namespace ui {

class AlertController;
class View;
class Window;

// Plays a user of the simulated device, for tests and for hostapp's page scripts: finds views
// on screen, touches them (taps, long presses, drags, pinches, rotations, with the time they
// take passing on the process clock), types, chooses alert actions, turns the device, lets time
// pass, takes screenshots and describes the view tree. Points are in screen coordinates. Only
// what is on screen counts: views in visible windows, not hidden, not transparent. Main thread.
class Driver {
 public:
  // Finding, front-most first. A view's text: a label's text, a button's current title, a text
  // field's text or else its placeholder, a text view's text.
  std::vector<std::shared_ptr<View>> findAllByText(const std::string& text) const;
  std::shared_ptr<View> findByText(const std::string& text) const;
  std::vector<std::shared_ptr<View>> findAllByAccessibilityLabel(const std::string& label) const;
  std::shared_ptr<View> findByAccessibilityLabel(const std::string& label) const;
  // By the name of a registered class, its subclasses included ("UIButton").
  std::vector<std::shared_ptr<View>> findAllByClass(const std::string& className) const;
  std::shared_ptr<View> findByClass(const std::string& className) const;
  std::vector<std::shared_ptr<View>> findAllByTag(long tag) const;
  std::shared_ptr<View> findByTag(long tag) const;
  template <class T>
  std::vector<std::shared_ptr<T>> findAll() const {
    std::vector<std::shared_ptr<T>> result;
    for (auto& v : visibleViews()) {
      if (auto t = std::dynamic_pointer_cast<T>(v)) result.push_back(t);
    }
    return result;
  }
  // Every view on screen, front-most first.
  std::vector<std::shared_ptr<View>> visibleViews() const;
  static std::string textOf(const View& view);

  // Where a view's centre is on screen.
  static cg::Point screenCenterOf(const View& view);
  // Where a view's bounds are on screen (their bounding box under a transform).
  static cg::Rect screenFrameOf(const View& view);
  // The views on screen of a registered class (subclasses included) when `textOrClass` names
  // one, else those showing the text or carrying it as accessibility label or identifier; in
  // reading order (top to bottom, then left to right).
  std::vector<std::shared_ptr<View>> findInReadingOrder(const std::string& textOrClass) const;
  // Top to bottom by their top edges on screen, then left to right.
  static void sortInReadingOrder(std::vector<std::shared_ptr<View>>& views);

  // The view a touch at the point goes to (the hit test of the front-most window there), or
  // nullptr.
  std::shared_ptr<View> viewAt(const cg::Point& point) const;

  // Touching. Each returns false when there is nothing on screen to touch there.
  bool tap(const std::shared_ptr<View>& view, int taps = 1);
  // The view with this text, else with this accessibility label.
  bool tap(const std::string& textOrLabel);
  bool tapAt(const cg::Point& point, int taps = 1);
  bool longPress(const std::shared_ptr<View>& view, double seconds = 1.0);
  bool longPressAt(const cg::Point& point, double seconds = 1.0);
  // One finger along the points, the whole path taking `seconds`.
  bool drag(const std::vector<cg::Point>& path, double seconds = 0.3);
  bool dragView(const std::shared_ptr<View>& view, const cg::Point& by, double seconds = 0.3);
  // Two fingers on a horizontal line through `center`, moving from one distance apart to another.
  bool pinch(const cg::Point& center, double fromDistance, double toDistance, double seconds = 0.3);
  // Two fingers `2 * radius` apart turning around `center` by `radians` (clockwise on screen for
  // positive angles).
  bool rotate(const cg::Point& center, double radius, double radians, double seconds = 0.3);
  // Raw touches for what the gestures above do not cover.
  std::vector<int> touchDown(const std::vector<cg::Point>& points);
  void touchMove(const std::vector<std::pair<int, cg::Point>>& moves);
  void touchUp(const std::vector<int>& ids);

  // Typing into the first responder; false when none takes text. "\n" presses return.
  bool typeText(const std::string& text);
  bool pressReturn();
  bool deleteBackward(int count = 1);

  // The front-most alert or action sheet on screen, or nullptr.
  std::shared_ptr<AlertController> topAlert() const;
  // Taps the action's button and waits for the dismissal, after which its handler has run.
  bool chooseAlertAction(const std::string& title);

  // Turns the device and lets the rotation finish.
  void rotateDevice(DeviceOrientation orientation);
  // Lets time pass (on the manual clock at once, else in real time), running what falls due.
  void advance(double seconds);
  // Runs what is runnable now without letting time pass.
  void pump();

  std::shared_ptr<Image> screenshot(double scale = 0);
  bool screenshotToPNG(const std::filesystem::path& path, double scale = 0);
  // One line per view on screen: indentation by depth, class, frame and what identifies it.
  std::string dumpViewTree() const;

 private:
  std::vector<std::shared_ptr<View>> findWhere(
      const std::function<bool(const View&)>& predicate) const;
  std::shared_ptr<Window> windowAt(const cg::Point& point) const;
  // Touches on one window, in its coordinates.
  std::shared_ptr<Window> activeWindow_;
};

}  // namespace ui
